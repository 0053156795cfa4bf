// The force-law primitives, in their defining order of operations (results are compared
// bit for bit, so no step may be reassociated or fused: ISO mode keeps -ffp-contract=off). The
// square root is the correctly rounded one on every platform; log, exp, sinh, cosh and pow are
// the portable maths library's (trelvo1_maths.h), never the platform's, whose last bits differ
// between glibc, mingw-w64 and emscripten, between CPUs and with the x87 setting of the host's
// thread.
#include "force_model/laws.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "trelvo1_maths.h"

namespace trelvo1 {

namespace {
constexpr double kSinhArgumentLimit = 100.0;
constexpr double kLogArgumentFloor = 1e-16;
constexpr double kLogArgumentCeiling = 1e16;
constexpr double kJumpRatio = 1.2;

// The correctly rounded square root, in every build. For std::sqrt an optimising compiler emits
// the SSE2 instruction, an unoptimised or link-time build may call the maths library instead,
// and mingw-w64's library takes the root on the x87 unit, where the thread's precision setting
// (extended, as some hosts leave it) rounds it twice: an ulp off now and then, which the
// degressive law and the zone damping's gain magnify to a relative 1e-10.
double squareRoot(double v) {
#if defined(__SSE2__)
  const __m128d x = _mm_set_sd(v);
  return _mm_cvtsd_f64(_mm_sqrt_sd(x, x));
#else
  return std::sqrt(v);
#endif
}

// The rest of the laws' maths: the portable library's, the same code on every platform.
// pow takes the exponents that the laws meet most, 2, 1 and 1/2 of a positive base, as the one
// correctly rounded operation that gives them: pow's own result wherever that is correctly rounded
// (its error reaches 0.51 ulp, so now and then it is not), and far less work than pow's logarithm
// and exponential. C's special cases (infinities, zeros, NaN) come out as pow gives them.
double power(double base, double exponent) {
  if (exponent == 2) return base * base;
  if (exponent == 1) return base;
  if (exponent == 0.5 && base > 0) return squareRoot(base);
  return trelvo1_musl_pow(base, exponent);
}
double exponential(double v) { return trelvo1_musl_exp(v); }
double logarithm(double v) { return trelvo1_musl_log(v); }
double hyperbolicSine(double v) { return trelvo1_musl_sinh(v); }
double hyperbolicCosine(double v) { return trelvo1_musl_cosh(v); }
}  // namespace

double signOf(double v) {
  if (v > 0) return 1.0;
  if (v < 0) return -1.0;
  return 0.0;
}

double guardedPower(double base, double exponent) {
  if (base == 0) return exponent == 0 ? 1.0 : 0.0;
  if (exponent > 0) return power(base, exponent);
  if (exponent < 0) return 1.0 / power(base, std::fabs(exponent));
  return 1.0;
}

double guardedPowerSlope(double base, double exponent) {
  if (base == 0.0 || !(exponent != 0.0) || std::isnan(exponent)) return 0.0;
  if (beyondForceLimit(power(base, exponent))) return 0.0;
  return exponent * power(base, exponent - 1.0);
}

double polynomialLaw(double x, double slope, double multiplier, double exponent, double zoneLimit,
                     double zoneRigidity, bool symmetric) {
  const double h = std::fabs(x) - std::fabs(zoneLimit);
  const double p = limitForce(guardedPower(std::fabs(h), exponent));
  double core = h * slope + p * multiplier;
  if (symmetric) core = core * signOf(x);
  return limitForce(core + zoneLimit * zoneRigidity);
}

double polynomialLawSlope(double x, double slope, double multiplier, double exponent,
                          double zoneLimit, double zoneRigidity, bool symmetric) {
  const double h = std::fabs(x) - std::fabs(zoneLimit);
  const double p =
      std::min(kForceLimit, h == 0.0 ? (exponent == 0 ? 1.0 : 0.0) : power(std::fabs(h), exponent));
  double core = h * slope + p * multiplier;
  if (symmetric) core *= signOf(x);
  if (beyondForceLimit(core + zoneLimit * zoneRigidity)) return 0.0;
  // dh/dx = sign(x), d|h|/dh = sign(h).
  const double dCore =
      signOf(x) * (slope + multiplier * guardedPowerSlope(std::fabs(h), exponent) * signOf(h));
  return symmetric ? dCore * signOf(x) : dCore;
}

double progressiveLaw(double x, double slope, double shape, double zoneLimit, double zoneRigidity) {
  const double u = limit((x - zoneLimit) * shape, -kSinhArgumentLimit, kSinhArgumentLimit);
  const double s = limitForce(hyperbolicSine(u));
  return limitForce((slope / shape) * s + zoneLimit * zoneRigidity);
}

double progressiveLawSlope(double x, double slope, double shape, double zoneLimit,
                           double zoneRigidity) {
  const double u = (x - zoneLimit) * shape;
  if (std::fabs(u) > kSinhArgumentLimit) return 0.0;
  const double s = hyperbolicSine(u);
  if (beyondForceLimit(s) || beyondForceLimit((slope / shape) * s + zoneLimit * zoneRigidity))
    return 0.0;
  return slope * hyperbolicCosine(u);
}

double degressiveLaw(double x, double slope, double shape, double zoneLimit, double zoneRigidity) {
  const double u = (x - zoneLimit) * shape;
  const double a =
      limit(squareRoot(u * u + 1) + std::fabs(u), kLogArgumentFloor, kLogArgumentCeiling);
  return limitForce(logarithm(a) * signOf(u) * (slope / shape) + zoneLimit * zoneRigidity);
}

double degressiveLawSlope(double x, double slope, double shape, double zoneLimit,
                          double zoneRigidity) {
  const double u = (x - zoneLimit) * shape;
  const double root = squareRoot(u * u + 1);
  const double a = root + std::fabs(u);
  if (a < kLogArgumentFloor || a > kLogArgumentCeiling) return 0.0;
  if (beyondForceLimit(logarithm(a) * signOf(u) * (slope / shape) + zoneLimit * zoneRigidity))
    return 0.0;
  return slope / root;
}

double conditionedViscousGain(double exponent, double conditioner, double upper, double lower) {
  const double w = upper - lower;
  return power(1 / (squareRoot(conditioner) * w * 0.5), exponent);
}

double conditionedViscousBell(double x, double outside, double inside, double exponent, double gain,
                              double upper, double lower) {
  const double w = upper - lower;
  const double mid = upper - 0.5 * w;
  const double b = limitForce(exponential(-(gain * power(x - mid, exponent))));
  return outside - (outside - inside) * b;
}

double conditionedViscousCoefficient(double x, double outside, double inside, double exponent,
                                     double conditioner, double upper, double lower) {
  return conditionedViscousBell(x, outside, inside, exponent,
                                conditionedViscousGain(exponent, conditioner, upper, lower), upper,
                                lower);
}

double conditionedViscousCoefficientSlope(double x, double outside, double inside, double exponent,
                                          double conditioner, double upper, double lower) {
  // d/dx of outside - (outside - inside) * exp(-(g * (x - mid)^e)).
  const double w = upper - lower;
  const double mid = upper - 0.5 * w;
  const double g = conditionedViscousGain(exponent, conditioner, upper, lower);
  const double b = exponential(-(g * power(x - mid, exponent)));
  if (beyondForceLimit(b)) return 0.0;
  const double d = x - mid;
  const double dPower = d == 0.0 ? 0.0 : exponent * power(d, exponent - 1.0);
  return (outside - inside) * b * g * dPower;
}

bool detectJump(double value, double previousValue, double rate, double previousRate) {
  if (previousValue != 0 && std::fabs((value - previousValue) / previousValue) > kJumpRatio) {
    return true;
  }
  if (previousRate != 0 && std::fabs((rate - previousRate) / previousRate) > kJumpRatio) {
    return true;
  }
  if (previousValue != 0 || previousRate != 0) return false;
  return value != 0 || rate != 0;
}

}  // namespace trelvo1
