// The component as the host sees it: a shared library loaded by path, of which only the five
// protocol entry points are used.
#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

#include "trelvo1.h"

namespace trelvo::sim {

// The component could not be loaded or broke the protocol; the message says which and where.
class ComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A call of UDMMain64 that answered another code than TRELVO1_OK.
class CallError : public ComponentError {
 public:
  CallError(const std::string& what, const char* call, int32_t code)
      : ComponentError(what), call_(call), code_(code) {}
  const char* call() const { return call_; }  // "Evaluate", as the protocol names the calls
  int32_t code() const { return code_; }

 private:
  const char* call_;
  int32_t code_;
};

class ComponentLibrary {
 public:
  // Loads the library and resolves the five entry points; throws ComponentError when the library
  // cannot be loaded or lacks one of them.
  explicit ComponentLibrary(const std::string& path);
  // The component linked into this binary (an FMU that carries the element inside): its entry
  // points as they are, nothing to load. `name` stands for the path in messages.
  struct Linked {
    GetVersionNumberFn getVersionNumber;
    UDCmodelOptFn modelOption;
    UDMInitFn init;
    ListNodeInfo2Fn listNodeInfo;
    UDMMain64Fn main;
  };
  ComponentLibrary(const Linked& entries, std::string name);
  // The five exports of the component linked into the binary that calls this, by address.
  static Linked linkedIn() {
    return {&GetVersionNumber, &UDCmodelOpt, &UDMInit, &ListNodeInfo2, &UDMMain64};
  }
  ~ComponentLibrary();
  ComponentLibrary(const ComponentLibrary&) = delete;
  ComponentLibrary& operator=(const ComponentLibrary&) = delete;

  const std::string& path() const { return path_; }

  GetVersionNumberFn getVersionNumber = nullptr;
  UDCmodelOptFn modelOption = nullptr;
  UDMInitFn init = nullptr;
  ListNodeInfo2Fn listNodeInfo = nullptr;
  UDMMain64Fn main = nullptr;

 private:
  std::string path_;
  void* module_ = nullptr;
};

// UDMInit, ListNodeInfo2 and ParseParameters work on state that the component keeps once for the
// whole process (the callbacks, the catalogue record, the number parser's result), so calls of
// them must not overlap, even for different instances; every such call holds this lock.
std::mutex& componentStateMutex();

// The component that comes with the running program (trelvo1.dll, or libtrelvo1.so natively):
// beside it as the build leaves it, else in the library folder of its installation.
std::string defaultComponentPath();

// The folder of the running program, with a trailing separator.
std::string programDirectory();

// A file or folder that comes with the running program, given relative to the program's folder:
// where the build leaves it (besideProgram), else where an installation puts it (installed, such
// as "../share/trelvo1/fmu/trelvo1.fmu"); the first when neither exists, for the messages.
std::string programFile(const std::string& besideProgram, const std::string& installed);

}  // namespace trelvo::sim
