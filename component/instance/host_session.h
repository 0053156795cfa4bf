// The host's two services, messages and queries, as one call of UDMMain64 uses them: the
// callbacks stored by UDMInit and the call's own exchange arrays.
#ifndef TRELVO1_HOST_SESSION_H
#define TRELVO1_HOST_SESSION_H

#include <cstdint>

#include "instance/instance_record.h"
#include "trelvo1.h"

namespace trelvo1 {

// Stores the host's callbacks for every later call (UDMInit).
void storeHostCallbacks(MessageCallback message, QueryCallback query);

// One call's view of the host. Without stored callbacks nothing is sent and every query
// answers 0. The exchange arrays start at 0 in every call.
class HostSession {
 public:
  // Uses the callbacks stored by UDMInit.
  explicit HostSession(const InstanceRecord& record);
  // A session of our own tools, which run the component's code with no host behind it: it never
  // touches the callbacks that a loaded instance uses, sends nothing, and every query answers 0.
  struct NoHost {};
  HostSession(const InstanceRecord& record, NoHost);

  void send(int32_t code, const char* text) const;
  // Formats a message that names the instance (and gives the time) into 255 bytes and sends it.
  void sendAboutInstance(int32_t code, const char* format) const;
  void sendAboutInstance(int32_t code, const char* format, double time) const;

  // Mode 0: the two host handles of a named quantity (name may be null).
  void resolveName(char* name, int32_t* handleA, int32_t* handleB);
  // Mode 1: the current value of a resolved quantity.
  double readValue(int32_t handleA, int32_t handleB);
  // Mode 2: a resolved characteristic evaluated at x.
  double evaluateCharacteristic(int32_t handleA, int32_t handleB, double x);
  // Mode 4: asks the host to write the instance name into its 260-byte field; true on success.
  bool fetchInstanceName(char* instanceName, Trelvo1Handle recordHandle);

 private:
  int32_t query(int32_t mode, char* text);
  const InstanceRecord& record_;
  MessageCallback message_;
  QueryCallback query_;
  double in_[3] = {0, 0, 0};
  double out_[2] = {0, 0};
};

}  // namespace trelvo1

#endif
