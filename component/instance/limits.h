// The limits every subsystem shares: the force limit, clamping into a range, and the conversion
// of a host's double to a 32-bit integer.
#ifndef TRELVO1_LIMITS_H
#define TRELVO1_LIMITS_H

#include <cstdint>

namespace trelvo1 {

// The force limit: computed forces are limited to -kForceLimit ... kForceLimit (N).
constexpr double kForceLimit = 1e16;

// lo when v < lo, hi when v > hi, v otherwise; a NaN passes unchanged. Any unit.
inline double limit(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// limit(v, -1e16, 1e16): a force (N) or coefficient limited to +-1e16.
inline double limitForce(double v) { return limit(v, -kForceLimit, kForceLimit); }

// True where limitForce changes v: there a law is flat, and so is its slope. NaN is within.
inline bool beyondForceLimit(double v) { return v < -kForceLimit || v > kForceLimit; }

// Truncates toward zero; a value with no 32-bit integer value (NaN, infinite, out of range)
// gives INT32_MIN.
int32_t truncateToInt32(double v);

}  // namespace trelvo1

#endif
