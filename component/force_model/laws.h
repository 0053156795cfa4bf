// The force-law primitives: pure functions of doubles, no state, no records.
// Sign convention throughout: x > 0 (DS or DV) gives a positive force for positive coefficients.
#ifndef TRELVO1_LAWS_H
#define TRELVO1_LAWS_H

#include "instance/limits.h"

namespace trelvo1 {

// +1 when v > 0, -1 when v < 0, 0 when v is +0, -0 or NaN.
double signOf(double v);

// base^exponent with a zero base giving 1 for exponent 0 and 0 for any other exponent (negative
// and NaN included); a negative exponent as 1 / pow(base, |exponent|); exponent 0 or NaN with a
// nonzero base gives 1. A negative base to a non-integer power gives NaN (pow). Dimensionless.
double guardedPower(double base, double exponent);
// d/dbase of limitForce(guardedPower(base, exponent)) for base > 0, as the polynomial law takes
// the power: 0 where the power is limited, and for exponent 0 or NaN; 0 at a zero base.
double guardedPowerSlope(double base, double exponent);

// The polynomial law: with h = |x| - |zoneLimit|,
//   sign(x) * (slope * h + multiplier * |h|^exponent) + zoneLimit * zoneRigidity,
// the power term and the result each limited to +-1e16; without `symmetric` the factor sign(x) is
// left out (even in x). x in m (DS) or m/s (DV), slope N/m or Ns/m, zoneLimit m, zoneRigidity N/m;
// result N (Ns/m for KVSCPOL: slope 0, multiplier Ns/m). Inside the zone (h < 0) the linear term
// takes the negative h; x = 0 with symmetric gives zoneLimit * zoneRigidity.
double polynomialLaw(double x, double slope, double multiplier, double exponent, double zoneLimit,
                     double zoneRigidity, bool symmetric);
// d/dx of polynomialLaw: 0 where the law is limited to +-1e16 (the power term here is |h|^exponent
// limited to 1e16, and 1 or 0 at h = 0 as the law's guarded power gives). Units of slope.
double polynomialLawSlope(double x, double slope, double multiplier, double exponent,
                          double zoneLimit, double zoneRigidity, bool symmetric);

// (slope / shape) * sinh(u) + zoneLimit * zoneRigidity, u = (x - zoneLimit) * shape limited to
// [-100, 100], sinh(u) and the result limited to +-1e16. Slope slope at x = zoneLimit, stiffening
// with |x - zoneLimit|. shape (1/m or s/m) must not be 0 (inf/NaN otherwise). Result N.
double progressiveLaw(double x, double slope, double shape, double zoneLimit, double zoneRigidity);
// d/dx of progressiveLaw: slope * cosh(u), 0 where u, sinh(u) or the result is limited. N/m or
// Ns/m.
double progressiveLawSlope(double x, double slope, double shape, double zoneLimit,
                           double zoneRigidity);

// asinh(u) * (slope / shape) + zoneLimit * zoneRigidity as log(a) * sign(u) * (slope / shape),
// a = sqrt(u*u + 1) + |u| limited to [1e-16, 1e16], u = (x - zoneLimit) * shape; result limited
// to +-1e16. Slope slope at x = zoneLimit, softening with |x - zoneLimit|. shape must not be 0.
// Result N.
double degressiveLaw(double x, double slope, double shape, double zoneLimit, double zoneRigidity);
// d/dx of degressiveLaw: slope / sqrt(u*u + 1), 0 where a or the result is limited.
double degressiveLawSlope(double x, double slope, double shape, double zoneLimit,
                          double zoneRigidity);

// outside - (outside - inside) * b, b = exp(-(g * pow(x - mid, exponent))) limited to +-1e16,
// g = pow(1 / (sqrt(conditioner) * w * 0.5), exponent), w = upper - lower, mid = upper - 0.5 * w.
// A bell from outside (far from the zone) to inside (at its middle) for a positive even exponent.
// x, upper, lower in m; outside, inside and result in Ns/m; conditioner >= 1e-16. Unguarded: a
// zero-width zone or a non-integer exponent below the middle give IEEE inf/NaN results.
double conditionedViscousCoefficient(double x, double outside, double inside, double exponent,
                                     double conditioner, double upper, double lower);
// d/dx of conditionedViscousCoefficient, 0 where the bell is limited (Ns/m per m); the power's
// slope is taken as 0 at the middle.
double conditionedViscousCoefficientSlope(double x, double outside, double inside, double exponent,
                                          double conditioner, double upper, double lower);
// The two halves of conditionedViscousCoefficient, whose result is
// conditionedViscousBell(x, outside, inside, exponent, g, upper, lower) with
// g = conditionedViscousGain(exponent, conditioner, upper, lower): g depends on the zone alone,
// so a zone given by numbers needs it once.
double conditionedViscousGain(double exponent, double conditioner, double upper, double lower);
double conditionedViscousBell(double x, double outside, double inside, double exponent, double gain,
                              double upper, double lower);

// The jump test of a watched quantity against its last accepted step: true when the relative
// change |(new - previous) / previous| of the value or of the rate exceeds 1.2 (strictly) where
// its previous number is nonzero; when both previous numbers are exactly 0, true when value or
// rate is nonzero. NaN counts as nonzero; a NaN ratio never exceeds 1.2. Any unit.
bool detectJump(double value, double previousValue, double rate, double previousRate);

}  // namespace trelvo1

#endif
