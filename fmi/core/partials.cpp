// Derivatives of the element's closed-form laws. Where a law saturates at its limits (forces at
// +-1e16, the hyperbolic sine's argument at +-100, the logarithm's argument at 1e-16 ... 1e16) it
// is flat, and so is its derivative.
#include "partials.h"

#include <cmath>

#include "trelvo1_inspect.h"
#include "variables.h"

namespace trelvo1::fmu {

namespace {

// Computes the closed-form slopes of the element's force with respect to DS, DV and the external
// force at one given point. The entry point, forcePartials, adds a rigidity slope chosen by the
// zones the point lies in to the friction slopes, then adds the curve and external terms. Each
// law's slope function first rebuilds the law's own value, because the saturation test applies to
// the force and not to its slope. Nothing is kept between calls except a table of parameter
// positions, filled on first use.
constexpr double kForceLimit = 1e16;

// The comparison is strict, so exactly 1e16 still counts as unsaturated; infinity is saturated,
// while NaN is not and passes on into the result.
bool saturated(double v) { return std::fabs(v) > kForceLimit; }

double sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

// d/db of the guarded power b^e for b >= 0; flat at b = 0 (where the element's power is 0 or 1)
// and wherever the power saturates.
double powerSlope(double base, double exponent) {
  // The zero-base exit also keeps std::pow from returning infinity for exponents below 1, and an
  // exponent of 0 means a constant power.
  if (base == 0.0 || !(exponent != 0.0) || std::isnan(exponent)) return 0.0;
  // The power is tested, not its slope: base 1e9 with exponent 2 gives 1e18 and therefore 0.
  if (saturated(std::pow(base, exponent))) return 0.0;
  return exponent * std::pow(base, exponent - 1.0);
}

double polynomialSlope(double x, double slope, double multiplier, double exponent, double zoneLimit,
                       double zoneRigidity, bool symmetric) {
  // Distance past the zone limit by magnitude, negative inside it: x = -5 with limit -3 gives h =
  // 2.
  const double h = std::fabs(x) - std::fabs(zoneLimit);
  const double p = std::min(
      kForceLimit, h == 0.0 ? (exponent == 0 ? 1.0 : 0.0) : std::pow(std::fabs(h), exponent));
  double core = h * slope + p * multiplier;
  if (symmetric) core *= sign(x);
  // The zone's own force at its edge is constant, so it counts towards saturation but not towards
  // the slope.
  if (saturated(core + zoneLimit * zoneRigidity)) return 0.0;
  // dh/dx = sign(x), d|h|/dh = sign(h).
  const double dCore =
      sign(x) * (slope + multiplier * powerSlope(std::fabs(h), exponent) * sign(h));
  // The second sign undoes the first, making the slope of a symmetric law even in x. With x = -3,
  // slope 10, multiplier 2, exponent 2 and no zone, dCore is -(10 + 2 * 6) = -22 and the result is
  // 22.
  return symmetric ? dCore * sign(x) : dCore;
}

// Differentiates (slope / shape) * sinh(u); the inner derivative cancels the division by shape.
// Callers pass only positive shapes, so that division is defined. The force test can end the slope
// long before the argument limit, since sinh(u) passes 1e16 near u = 37.5.
double progressiveSlope(double x, double slope, double shape, double zoneLimit,
                        double zoneRigidity) {
  const double u = (x - zoneLimit) * shape;
  if (std::fabs(u) > 100.0) return 0.0;
  const double s = std::sinh(u);
  if (saturated(s) || saturated((slope / shape) * s + zoneLimit * zoneRigidity)) return 0.0;
  return slope * std::cosh(u);
}

double degressiveSlope(double x, double slope, double shape, double zoneLimit,
                       double zoneRigidity) {
  const double u = (x - zoneLimit) * shape;
  // This is exp(|asinh(u)|), so log(a) * sign(u) below equals asinh(u), whose derivative is 1 /
  // sqrt(u * u + 1). For u = 0.75 the root is 1.25, so a slope of 10 falls to 8.
  const double a = std::sqrt(u * u + 1) + std::fabs(u);
  if (a < 1e-16 || a > 1e16) return 0.0;
  if (saturated(std::log(a) * sign(u) * (slope / shape) + zoneLimit * zoneRigidity)) return 0.0;
  return slope / std::sqrt(u * u + 1);
}

// d/dx of outside - (outside - inside) * exp(-(g * (x - mid)^e)).
double conditionedSlope(double x, double outside, double inside, double exponent,
                        double conditioner, double upper, double lower) {
  const double w = upper - lower;
  const double mid = upper - 0.5 * w;
  // Scales the distance from the middle by half the zone width: limits 2 and -2, conditioner 1 and
  // exponent 2 give g = 0.25, so b is exp(-1) at either limit.
  const double g = std::pow(1 / (std::sqrt(conditioner) * w * 0.5), exponent);
  const double b = std::exp(-(g * std::pow(x - mid, exponent)));
  if (saturated(b)) return 0.0;
  const double d = x - mid;
  const double dPower = d == 0.0 ? 0.0 : exponent * std::pow(d, exponent - 1.0);
  // The minus signs of the blend and of the exponential cancel. Continuing that example with
  // outside 10 and inside 4, x = 2 gives 6 * 0.368 * 0.25 * 4, about 2.21.
  return (outside - inside) * b * g * dPower;
}

struct Index {
  int c = parameterIndex("C"), kvsc = parameterIndex("KVSC"), cmul = parameterIndex("CMUL"),
      cexp = parameterIndex("CEXP"), kmul = parameterIndex("KMUL"), kexp = parameterIndex("KEXP"),
      kvscmul = parameterIndex("KVSCMUL"), kvscexp = parameterIndex("KVSCEXP"),
      cpgr = parameterIndex("CPGR"), kpgr = parameterIndex("KPGR"), cdgr = parameterIndex("CDGR"),
      kdgr = parameterIndex("KDGR"), dsbklu = parameterIndex("DSBKLU"),
      dsbkll = parameterIndex("DSBKLL"), cbkl = parameterIndex("CBKL"),
      kbkl = parameterIndex("KBKL"), kbklexp = parameterIndex("KBKLEXP"),
      kbklcnd = parameterIndex("KBKLCND"), dsstpu = parameterIndex("DSSTPU"),
      dsstpl = parameterIndex("DSSTPL"), cstp = parameterIndex("CSTP"),
      kstp = parameterIndex("KSTP"), kstpexp = parameterIndex("KSTPEXP"),
      kstpcnd = parameterIndex("KSTPCND"), kstfch = parameterIndex("KSTFCH"),
      kfrcch = parameterIndex("KFRCCH"), fext = parameterIndex("FEXT"),
      kext = parameterIndex("KEXT");
};
// The local static is built once, on the first call, and only read afterwards.
const Index& index() {
  static const Index i;
  return i;
}

// The regular rigidity composition beyond zone limit z with zone rigidity k.
double regularRigiditySlope(const LawSet& laws, double ds, double z, double k) {
  const Index& i = index();
  auto on = [&laws](int feature) { return laws.features[feature] == TRELVO1_ON; };
  auto p = [&laws](int parameter) { return laws.values[static_cast<std::size_t>(parameter)]; };
  const double c = p(i.c);
  double slope = 0.0;
  const bool poly = on(TRELVO1_FEATURE_POLYNOMIAL_RIGIDITY);
  const bool prog = on(TRELVO1_FEATURE_PROGRESSIVE_RIGIDITY);
  const bool degr = on(TRELVO1_FEATURE_DEGRESSIVE_RIGIDITY);
  // The linear law applies only when all three nonlinear laws are switched off. A law that is on
  // but fails its parameter check below adds nothing and does not bring the linear slope back.
  if (!poly && !prog && !degr) {
    const double force = z == 0.0 && k == 0.0 ? 0.0 : (ds - z) * c + z * p(i.cbkl);
    slope += saturated(force) ? 0.0 : c;
  }
  // Laws that are on together add up. CMUL may be 0 because it only multiplies, whereas CPGR and
  // CDGR are divisors and must be positive.
  if (poly && p(i.cmul) >= 0.0) slope += polynomialSlope(ds, c, p(i.cmul), p(i.cexp), z, k, true);
  if (prog && p(i.cpgr) > 0.0) slope += progressiveSlope(ds, c, p(i.cpgr), z, k);
  if (degr && p(i.cdgr) > 0.0) slope += degressiveSlope(ds, c, p(i.cdgr), z, k);
  return slope;
}

double rigiditySlope(const LawSet& laws, const ForcePoint& at) {
  const Index& i = index();
  auto p = [&laws](int parameter) { return laws.values[static_cast<std::size_t>(parameter)]; };
  if (laws.features[TRELVO1_FEATURE_LINEAR_RIGIDITY_ONLY] == TRELVO1_ON) return at.jacobianRigidity;
  const bool stepBeyond = at.secondStep == Side::Above || at.secondStep == Side::Below;
  switch (at.backlash) {
    case Side::Inside:
      return p(i.cbkl);
    case Side::Off:
      // Without backlash the second step alone decides, and zero limit and rigidity remove the
      // zone offset from the regular laws.
      return stepBeyond ? p(i.cstp) : regularRigiditySlope(laws, at.ds, 0.0, 0.0);
    case Side::Above:
      // Past its limit the second step replaces the regular laws instead of adding to them.
      if (at.secondStep == Side::Above) return p(i.cstp);
      if (at.secondStep == Side::Below) return 0.0;  // the limits coincide: nothing is composed
      return regularRigiditySlope(laws, at.ds, p(i.dsbklu), p(i.cbkl));
    case Side::Below:
      if (at.secondStep == Side::Below) return p(i.cstp);
      if (at.secondStep == Side::Above) return 0.0;
      return regularRigiditySlope(laws, at.ds, p(i.dsbkll), p(i.cbkl));
  }
  return 0.0;
}

// Partials of the friction sum with respect to DS (through the viscous coefficient) and DV.
void frictionSlopes(const LawSet& laws, const ForcePoint& at, double& dDs, double& dDv) {
  const Index& i = index();
  auto on = [&laws](int feature) { return laws.features[feature] == TRELVO1_ON; };
  auto p = [&laws](int parameter) { return laws.values[static_cast<std::size_t>(parameter)]; };
  dDs = 0.0;
  dDv = 0.0;
  if (on(TRELVO1_FEATURE_LINEAR_FRICTION_ONLY)) {
    dDv = at.jacobianViscosity;
    return;
  }
  const double kvsc = p(i.kvsc);
  const bool poly = on(TRELVO1_FEATURE_POLYNOMIAL_FRICTION);
  const bool prog = on(TRELVO1_FEATURE_PROGRESSIVE_FRICTION);
  const bool degr = on(TRELVO1_FEATURE_DEGRESSIVE_FRICTION);
  if (poly || prog || degr) {
    // The nonlinear laws carry the whole friction force, in DV alone.
    if (prog && p(i.kpgr) > 0.0) dDv += progressiveSlope(at.dv, kvsc, p(i.kpgr), 0.0, 0.0);
    if (poly) dDv += polynomialSlope(at.dv, kvsc, p(i.kmul), p(i.kexp), 0.0, 0.0, true);
    if (degr && p(i.kdgr) > 0.0) dDv += degressiveSlope(at.dv, kvsc, p(i.kdgr), 0.0, 0.0);
    return;
  }
  // KVSCRES * DV, with KVSCRES a function of DS where it is conditioned or polynomial.
  double dViscosity = 0.0;
  if (on(TRELVO1_FEATURE_BACKLASH_CONDITIONED_VISCOSITY))
    dViscosity += conditionedSlope(at.ds, kvsc, p(i.kbkl), p(i.kbklexp), p(i.kbklcnd), p(i.dsbklu),
                                   p(i.dsbkll));
  // The roles are swapped against the backlash call: here KVSC is the value inside the zone and
  // KSTP the one outside, while there KVSC is outside and KBKL inside.
  if (on(TRELVO1_FEATURE_SECOND_STEP_CONDITIONED_VISCOSITY))
    dViscosity += conditionedSlope(at.ds, p(i.kstp), kvsc, p(i.kstpexp), p(i.kstpcnd), p(i.dsstpu),
                                   p(i.dsstpl));
  // With zero slope and no symmetry this is the derivative of KVSCMUL * |DS|^KVSCEXP, which
  // changes sign with DS: 2 * |DS|^2 at DS = -3 gives -12.
  if (on(TRELVO1_FEATURE_POLYNOMIAL_VISCOSITY))
    dViscosity += polynomialSlope(at.ds, 0.0, p(i.kvscmul), p(i.kvscexp), 0.0, 0.0, false);
  // Product rule on KVSCRES * DV: the viscosity's change with DS is weighted by the current speed,
  // so it vanishes at DV = 0.
  dDs = dViscosity * at.dv;
  dDv = at.resultingViscosity;
}

}  // namespace

ForcePartials forcePartials(const LawSet& laws, const ForcePoint& at) {
  const Index& i = index();
  auto on = [&laws](int feature) { return laws.features[feature] == TRELVO1_ON; };
  auto p = [&laws](int parameter) { return laws.values[static_cast<std::size_t>(parameter)]; };
  ForcePartials d;
  double frictionDs = 0.0, frictionDv = 0.0;
  frictionSlopes(laws, at, frictionDs, frictionDv);
  // A viscosity that depends on DS makes friction contribute to the DS slope as well.
  d.ds = rigiditySlope(laws, at) + frictionDs;
  d.dv = frictionDv;
  // A curve's derivative is its segment's slope; a numeric FSTFCH is a constant force.
  if (on(TRELVO1_FEATURE_CHARACTERISTIC_RIGIDITY) && laws.rigidityCurve &&
      !saturated(at.rigidityCurveValue * p(i.kstfch)))
    d.ds += at.rigidityCurveSlope * p(i.kstfch);
  if (on(TRELVO1_FEATURE_CHARACTERISTIC_FRICTION) && laws.frictionCurve &&
      !saturated(at.frictionCurveValue * p(i.kfrcch)))
    d.dv += at.frictionCurveSlope * p(i.kfrcch);
  if (on(TRELVO1_FEATURE_EXTERNAL_FORCE) && !saturated(p(i.kext) * at.externalForce))
    d.fext = p(i.kext);
  return d;
}

}  // namespace trelvo1::fmu
