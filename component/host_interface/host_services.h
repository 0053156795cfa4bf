// The host's two services, messages and queries, as one call of UDMMain64 uses them: the
// callbacks stored by UDMInit and the call's own exchange arrays.
#ifndef TRELVO1_HOST_SERVICES_H
#define TRELVO1_HOST_SERVICES_H

#include <cstdint>

#include "host_interface/instance_record.h"
#include "trelvo1.h"

namespace trelvo1 {

// Message texts; "%s" is the instance name, "%.18g" the time of the evaluation.
namespace messages {
constexpr const char* kBacklashNotHit =
    "Trelvo1 - %s : Backlash range not hit due to hmin at t = %.18g s!";
constexpr const char* kSecondStepInvalid =
    "Trelvo1 - %s : Second c-step parameters became invalid at t = %.18g s!";
constexpr const char* kSecondStepNotHit =
    "Trelvo1 - %s : Second c-step range not hit due to hmin at t = %.18g s!";
constexpr const char* kInstanceNameFailed = "Trelvo1 - %s : Error retrieving model instance name !";
constexpr const char* kTooManyParameters = "Trelvo1: Too many parameters in model definition!";
constexpr const char* kCannotAllocate = "Trelvo1: Cannot allocate memory !\n Please check the UDC !";
}  // namespace messages

// Stores the host's callbacks for every later call (UDMInit).
void storeHostCallbacks(MessageCallback message, QueryCallback query);

// Truncates toward zero; a value with no 32-bit integer value (NaN, infinite, out of range)
// gives INT32_MIN.
int32_t truncateToInt32(double v);

// One call's view of the host. Without stored callbacks nothing is sent and every query
// answers 0. The exchange arrays start at 0 in every call.
class HostSession {
 public:
  explicit HostSession(const InstanceRecord& record);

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
  double in_[3] = {0, 0, 0};
  double out_[2] = {0, 0};
};

}  // namespace trelvo1

#endif
