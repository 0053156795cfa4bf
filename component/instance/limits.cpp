// The shared limits.
#include "instance/limits.h"

namespace trelvo1 {

double limit(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

double limitForce(double v) { return limit(v, -kForceLimit, kForceLimit); }

int32_t truncateToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace trelvo1
