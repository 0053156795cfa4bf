// The shared limits.
#include "instance/limits.h"

namespace trelvo1 {

int32_t truncateToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace trelvo1
