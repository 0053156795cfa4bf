// The slopes of the force as the inspection interface shows them to our tools.
#include "force_model/force_slopes.h"

#include "trelvo1_inspect.h"

extern "C" {

int32_t Trelvo1InspectForceSlopes(const Trelvo1SwitchedLaws* laws, const Trelvo1ForcePoint* at,
                                  Trelvo1ForceSlopes* slopes) {
  if (laws == nullptr || at == nullptr || slopes == nullptr) return 0;
  *slopes = trelvo1::forceSlopes(*laws, *at);
  return 1;
}

}  // extern "C"
