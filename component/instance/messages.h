// The texts of every message the element sends to the host; "%s" is the instance name,
// "%.18g" the time of the evaluation.
#ifndef TRELVO1_MESSAGES_H
#define TRELVO1_MESSAGES_H

namespace trelvo1 {

namespace messages {
constexpr const char* kBacklashNotHit =
    "Trelvo1 - %s : Backlash range not hit due to hmin at t = %.18g s!";
constexpr const char* kSecondStepInvalid =
    "Trelvo1 - %s : Second c-step parameters became invalid at t = %.18g s!";
constexpr const char* kSecondStepNotHit =
    "Trelvo1 - %s : Second c-step range not hit due to hmin at t = %.18g s!";
constexpr const char* kInstanceNameFailed = "Trelvo1 - %s : Error retrieving model instance name !";
constexpr const char* kTooManyParameters = "Trelvo1: Too many parameters in model definition!";
constexpr const char* kCannotAllocate =
    "Trelvo1: Cannot allocate memory !\n Please check the UDC !";
}  // namespace messages

}  // namespace trelvo1

#endif
