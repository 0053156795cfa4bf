// Every law's slope against a central difference of the law itself, in every zone of the law:
// inside and beyond a zone limit, on both sides of zero and of a bell's middle, and where the law
// is limited and flat. A law changed without its slope fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "force_model/laws.h"

namespace trelvo1 {
namespace {

using Law = std::function<double(double)>;

// Law and slope take only x, so the test can treat every kind of law alike. The helpers below bind
// the other parameters.
struct SlopeRow {
  const char* name;
  Law law;
  Law slope;
  double x;  // away from the zone's edges, where the law is smooth
};

// One law with its parameters bound, and its slope with the same ones.
SlopeRow polynomial(const char* name, double x, double slope, double multiplier, double exponent,
                    double zoneLimit, double zoneRigidity, bool symmetric) {
  // Both lambdas capture by value, so they stay valid after this helper returns. They must pass
  // the same parameters in the same order, or the slope would be compared with a different law.
  return {name,
          [=](double v) {
            return polynomialLaw(v, slope, multiplier, exponent, zoneLimit, zoneRigidity,
                                 symmetric);
          },
          [=](double v) {
            return polynomialLawSlope(v, slope, multiplier, exponent, zoneLimit, zoneRigidity,
                                      symmetric);
          },
          x};
}
SlopeRow progressive(const char* name, double x, double slope, double shape, double zoneLimit,
                     double zoneRigidity) {
  // There is no symmetric flag here: rows for negative x use the same call as those for positive
  // x.
  return {name, [=](double v) { return progressiveLaw(v, slope, shape, zoneLimit, zoneRigidity); },
          [=](double v) { return progressiveLawSlope(v, slope, shape, zoneLimit, zoneRigidity); },
          x};
}
SlopeRow degressive(const char* name, double x, double slope, double shape, double zoneLimit,
                    double zoneRigidity) {
  // Takes its parameters in the same order as the progressive helper, so a row moved between the
  // two still compiles but tests another law.
  return {name, [=](double v) { return degressiveLaw(v, slope, shape, zoneLimit, zoneRigidity); },
          [=](double v) { return degressiveLawSlope(v, slope, shape, zoneLimit, zoneRigidity); },
          x};
}
SlopeRow conditioned(const char* name, double x, double outside, double inside, double exponent,
                     double conditioner, double upper, double lower) {
  // The bell's middle lies halfway between upper and lower. For the off-centre row with 0.1 and
  // -1.1 that is -0.5, so x = 0.3 is above it.
  return {name,
          [=](double v) {
            return conditionedViscousCoefficient(v, outside, inside, exponent, conditioner, upper,
                                                 lower);
          },
          [=](double v) {
            return conditionedViscousCoefficientSlope(v, outside, inside, exponent, conditioner,
                                                      upper, lower);
          },
          x};
}
// The power as the polynomial law takes it: limited to 1e16.
SlopeRow power(const char* name, double base, double exponent) {
  // Only the law is wrapped in limitForce, so guardedPowerSlope has to know the limit itself. For
  // base 1e9 and exponent 2 the power is 1e18, the limited law is constant at 1e16, and the slope
  // must come out as 0.
  return {name, [=](double v) { return limitForce(guardedPower(v, exponent)); },
          [=](double v) { return guardedPowerSlope(v, exponent); }, base};
}

TEST(LawSlopes, AreTheCentralDifferencesOfTheirLawsInEveryZone) {
  // Each row picks one branch of a law. A new branch needs its own row, with x farther from the
  // nearest edge than the step h used below. Rows marked "flat" expect a difference of 0, which a
  // slope that ignores the limit would miss.
  const SlopeRow rows[] = {
      power("power, exponent 2.5", 0.7, 2.5),
      power("power, exponent 0.5", 3.0, 0.5),
      power("power, negative exponent", 1.3, -3.0),
      power("power beyond 1e16: flat", 1e9, 2.0),

      polynomial("polynomial from 0, x > 0", 0.4, 100, 50, 2.5, 0, 0, true),
      polynomial("polynomial from 0, x < 0", -0.4, 100, 50, 2.5, 0, 0, true),
      polynomial("polynomial beyond the upper limit", 0.9, 100, 50, 2.5, 0.5, 10, true),
      polynomial("polynomial inside the zone, x > 0", 0.2, 100, 50, 2.5, 0.5, 10, true),
      polynomial("polynomial inside the zone, x < 0", -0.3, 100, 50, 2.5, 0.5, 10, true),
      polynomial("polynomial beyond the lower limit", -0.9, 100, 50, 2.5, -0.5, 10, true),
      polynomial("polynomial exponent below 1", 1.7, 2, 3, 0.6, 0, 0, true),
      polynomial("viscosity polynomial (even), x > 0", 0.7, 0, 4, 2, 0, 0, false),
      polynomial("viscosity polynomial (even), x < 0", -0.7, 0, 4, 3, 0, 0, false),
      polynomial("polynomial limited to 1e16: flat", 1e10, 0, 3, 2, 0, 0, true),

      progressive("progressive from 0", 0.35, 100, 3, 0, 0),
      progressive("progressive beyond the upper limit", 0.8, 100, 2, 0.5, 10),
      progressive("progressive beyond the lower limit", -0.8, 100, 2, -0.5, 10),
      progressive("progressive friction, x < 0", -0.9, 2, 1.5, 0, 0),
      progressive("progressive sinh beyond 1e16: flat", 20, 1, 3, 0, 0),
      progressive("progressive argument beyond 100: flat", 50, 1, 3, 0, 0),
      progressive("progressive argument below -100: flat", -50, 1, 3, 0, 0),

      degressive("degressive from 0", -0.6, 100, 4, 0, 0),
      degressive("degressive beyond the upper limit", 1.5, 4, 2, 0.5, 10),
      degressive("degressive beyond the lower limit", -1.5, 4, 2, -0.5, 10),
      degressive("degressive argument beyond 1e16: flat", 1e20, 1, 1, 0, 0),
      degressive("degressive result beyond 1e16: flat", 1e10, 1e16, 1, 0, 0),

      conditioned("bell above its middle", 0.3, 10, 3, 2, 1, 1, -1),
      conditioned("bell below its middle", -0.4, 10, 3, 2, 1, 1, -1),
      conditioned("bell beyond the upper limit", 1.8, 10, 3, 2, 1, 1, -1),
      conditioned("bell widened by the conditioner", 0.6, 10, 3, 4, 4, 1, -1),
      conditioned("bell of an off-centre zone", 0.3, 2, 5, 2, 1, 0.1, -1.1),
      conditioned("odd exponent below the middle", -0.5, 10, 3, 1, 1, 1, -1),
      conditioned("odd exponent far below: limited to 1e16, flat", -100, 2, 1, 1, 1, 1, -1),
  };
  for (const SlopeRow& row : rows) {
    // One test runs all rows, so the trace tells which one failed. The expectation below does not
    // stop the loop, and a single run shows every failing row.
    SCOPED_TRACE(row.name);
    // The step is 1e-6 for x up to 1 in size and grows with x beyond that. At x = 1e20
    // neighbouring doubles are 16384 apart, so a fixed 1e-6 would leave x unchanged and give a
    // difference of 0 for any law; here h is 1e14.
    const double h = 1e-6 * std::max(1.0, std::fabs(row.x));
    // Taking points on both sides cancels the first-order error of a one-sided difference. It
    // holds only while both points lie on the same smooth branch; across an edge it would mix two
    // slopes.
    const double central = (row.law(row.x + h) - row.law(row.x - h)) / (2 * h);
    const double slope = row.slope(row.x);
    // The tolerance is relative for slopes above 1 and absolute below: a slope of 400 may be off
    // by 0.0004, a flat one by 0.000001. Without the floor of 1, a flat row would demand an exact
    // 0.
    EXPECT_NEAR(slope, central, 1e-6 * std::max(1.0, std::fabs(central)))
        << "law " << row.law(row.x) << " at " << row.x;
  }
}

}  // namespace
}  // namespace trelvo1
