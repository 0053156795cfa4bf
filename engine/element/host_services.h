// The host's two services to the component: its messages, and its queries for named quantities,
// characteristic curves and instance names, served from what the host names (named_values.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "element/component_library.h"
#include "element/named_values.h"
#include "trelvo1_globalmem.h"

namespace trelvo::sim {

struct HostMessage {
  int code = 0;  // TRELVO1_MESSAGE_WARNING, _ERROR or _ALLOCATION_FAILURE
  std::string text;
};

// A query the host could not answer, and the host name it was about (empty when none was), so
// that the run can point at the parameter that gave the name.
struct HostProblem {
  std::string text;
  std::string name;
};

// "warning", "error", "allocation failure" or "code N".
std::string severityName(int code);

// The callbacks are plain C functions without a context argument and the component keeps one pair
// for the whole process, so each thread has one active HostServices, to which the callbacks of the
// component calls made on that thread go: install() makes it so and hands the callbacks to UDMInit;
// activate() makes it so, and every call of an ElementInstance does it for its own services, so
// that instances of several hosts may take turns on one thread; the destructor ends it.
class HostServices {
 public:
  // Handles given out for names: the first says what the name is, the second which one.
  static constexpr int kQuantityHandle = 1;
  static constexpr int kCurveHandle = 2;

  // The values must outlive the services.
  explicit HostServices(const NamedValues& values);
  ~HostServices();
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  // Calls UDMInit with this object's callbacks and returns what the component announced.
  ModelInfo install(const ComponentLibrary& component);
  // UDMInit without any active services yet: for several runs at once, each of which activates
  // its own services on its own thread.
  static ModelInfo installShared(const ComponentLibrary& component);
  void activate() { active_ = this; }

  // The time at which quantities are read: that of the component call being made.
  void setTime(double t) { time_ = t; }
  // The instance on whose behalf the component is being called (null between calls); names it in
  // problem reports. The name must outlive the call.
  void setCurrentInstance(const std::string* name) { currentInstance_ = name; }
  void registerInstance(HGLOBAL record, const std::string& name) { instanceNames_[record] = name; }
  void unregisterInstance(HGLOBAL record) { instanceNames_.erase(record); }

  // Called for every message as it arrives (for printing), besides keeping it.
  void onMessage(std::function<void(const HostMessage&)> sink) { sink_ = std::move(sink); }
  // Whether messages() keeps every message; a host that only passes them on says no.
  void keepMessages(bool keep) { keepMessages_ = keep; }
  // While quiet, messages and problems are dropped: for calls the host makes for itself beside
  // the run, which must not repeat what the run's own calls report.
  void setQuiet(bool quiet) { quiet_ = quiet; }
  const std::vector<HostMessage>& messages() const { return messages_; }

  // Queries the host could not answer (an unknown name, a curve read as a value ...). The
  // component does not look at query results, so the run checks these after each call.
  const std::vector<HostProblem>& problems() const { return problems_; }

 private:
  static void messageCallback(int32_t code, const char* text);
  static int32_t queryCallback(int32_t mode, char* text, const double* in, intptr_t fourth);
  int32_t answer(int32_t mode, char* text, const double* in, intptr_t fourth);
  // The three queries: a name's handles into out[0] and out[1]; a quantity's value or a curve's y
  // at in[2] into out[0]; the name of the instance whose record handle in[1] carries into text.
  int32_t resolveName(const std::string& name, double* out);
  int32_t readNamed(bool characteristic, const double* in, double* out);
  int32_t writeInstanceName(char* text, const double* in, std::size_t capacity);
  void problem(const std::string& what, const std::string& name = "");

  static thread_local HostServices* active_;

  const NamedValues& values_;
  double time_ = 0.0;
  const std::string* currentInstance_ = nullptr;
  std::map<HGLOBAL, std::string> instanceNames_;
  std::function<void(const HostMessage&)> sink_;
  std::vector<HostMessage> messages_;
  std::vector<HostProblem> problems_;
  bool quiet_ = false;
  bool keepMessages_ = true;
};

}  // namespace trelvo::sim
