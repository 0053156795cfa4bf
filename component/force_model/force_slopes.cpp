// The slopes composed term by term in the order of the composition: the regular rigidity laws
// from a backlash limit (or from 0), CSTP beyond a second-step limit, CBKL inside the backlash;
// the friction sum through the viscous coefficient, or the nonlinear friction laws alone; the
// characteristic curves and the external force on top.
#include "force_model/force_slopes.h"

#include <cmath>

#include "force_model/laws.h"
#include "parameters/parameter_table.h"

namespace trelvo1 {

namespace {

struct Laws {
  const Trelvo1SwitchedLaws& set;
  bool on(int feature) const { return set.features[feature] == TRELVO1_ON; }
  double p(Param parameter) const { return set.values[static_cast<int>(parameter)]; }
};

// The regular rigidity composition beyond zone limit z with zone rigidity k.
double regularRigiditySlope(const Laws& laws, double ds, double z, double k) {
  const double c = laws.p(Param::C);
  double slope = 0.0;
  const bool poly = laws.on(TRELVO1_FEATURE_POLYNOMIAL_RIGIDITY);
  const bool prog = laws.on(TRELVO1_FEATURE_PROGRESSIVE_RIGIDITY);
  const bool degr = laws.on(TRELVO1_FEATURE_DEGRESSIVE_RIGIDITY);
  if (!poly && !prog && !degr) {
    const double force = z == 0.0 && k == 0.0 ? 0.0 : (ds - z) * c + z * laws.p(Param::CBKL);
    slope += beyondForceLimit(force) ? 0.0 : c;
  }
  if (poly && laws.p(Param::CMUL) >= 0.0)
    slope += polynomialLawSlope(ds, c, laws.p(Param::CMUL), laws.p(Param::CEXP), z, k, true);
  if (prog && laws.p(Param::CPGR) > 0.0)
    slope += progressiveLawSlope(ds, c, laws.p(Param::CPGR), z, k);
  if (degr && laws.p(Param::CDGR) > 0.0)
    slope += degressiveLawSlope(ds, c, laws.p(Param::CDGR), z, k);
  return slope;
}

double rigiditySlope(const Laws& laws, const Trelvo1ForcePoint& at) {
  if (laws.on(TRELVO1_FEATURE_LINEAR_RIGIDITY_ONLY)) return at.jacobianRigidity;
  const bool stepBeyond =
      at.secondStepSide == TRELVO1_SIDE_ABOVE || at.secondStepSide == TRELVO1_SIDE_BELOW;
  switch (at.backlashSide) {
    case TRELVO1_SIDE_INSIDE:
      return laws.p(Param::CBKL);
    case TRELVO1_SIDE_OFF:
      return stepBeyond ? laws.p(Param::CSTP) : regularRigiditySlope(laws, at.ds, 0.0, 0.0);
    case TRELVO1_SIDE_ABOVE:
      if (at.secondStepSide == TRELVO1_SIDE_ABOVE) return laws.p(Param::CSTP);
      if (at.secondStepSide == TRELVO1_SIDE_BELOW) return 0.0;  // the limits coincide: nothing
      return regularRigiditySlope(laws, at.ds, laws.p(Param::DSBKLU), laws.p(Param::CBKL));
    case TRELVO1_SIDE_BELOW:
      if (at.secondStepSide == TRELVO1_SIDE_BELOW) return laws.p(Param::CSTP);
      if (at.secondStepSide == TRELVO1_SIDE_ABOVE) return 0.0;
      return regularRigiditySlope(laws, at.ds, laws.p(Param::DSBKLL), laws.p(Param::CBKL));
    default:
      return 0.0;
  }
}

// The slopes of the friction sum with respect to DS (through the viscous coefficient) and DV.
void frictionSlopes(const Laws& laws, const Trelvo1ForcePoint& at, double& dDs, double& dDv) {
  dDs = 0.0;
  dDv = 0.0;
  if (laws.on(TRELVO1_FEATURE_LINEAR_FRICTION_ONLY)) {
    dDv = at.jacobianViscosity;
    return;
  }
  const double kvsc = laws.p(Param::KVSC);
  const bool poly = laws.on(TRELVO1_FEATURE_POLYNOMIAL_FRICTION);
  const bool prog = laws.on(TRELVO1_FEATURE_PROGRESSIVE_FRICTION);
  const bool degr = laws.on(TRELVO1_FEATURE_DEGRESSIVE_FRICTION);
  if (poly || prog || degr) {
    // The nonlinear laws carry the whole friction force, in DV alone.
    if (prog && laws.p(Param::KPGR) > 0.0)
      dDv += progressiveLawSlope(at.dv, kvsc, laws.p(Param::KPGR), 0.0, 0.0);
    if (poly)
      dDv +=
          polynomialLawSlope(at.dv, kvsc, laws.p(Param::KMUL), laws.p(Param::KEXP), 0.0, 0.0, true);
    if (degr && laws.p(Param::KDGR) > 0.0)
      dDv += degressiveLawSlope(at.dv, kvsc, laws.p(Param::KDGR), 0.0, 0.0);
    return;
  }
  // KVSCRES * DV, with KVSCRES a function of DS where it is conditioned or polynomial.
  double dViscosity = 0.0;
  if (laws.on(TRELVO1_FEATURE_BACKLASH_CONDITIONED_VISCOSITY))
    dViscosity += conditionedViscousCoefficientSlope(at.ds, kvsc, laws.p(Param::KBKL),
                                                     laws.p(Param::KBKLEXP), laws.p(Param::KBKLCND),
                                                     laws.p(Param::DSBKLU), laws.p(Param::DSBKLL));
  if (laws.on(TRELVO1_FEATURE_SECOND_STEP_CONDITIONED_VISCOSITY))
    dViscosity += conditionedViscousCoefficientSlope(at.ds, laws.p(Param::KSTP), kvsc,
                                                     laws.p(Param::KSTPEXP), laws.p(Param::KSTPCND),
                                                     laws.p(Param::DSSTPU), laws.p(Param::DSSTPL));
  if (laws.on(TRELVO1_FEATURE_POLYNOMIAL_VISCOSITY))
    dViscosity += polynomialLawSlope(at.ds, 0.0, laws.p(Param::KVSCMUL), laws.p(Param::KVSCEXP),
                                     0.0, 0.0, false);
  dDs = dViscosity * at.dv;
  dDv = at.resultingViscosity;
}

}  // namespace

Trelvo1ForceSlopes forceSlopes(const Trelvo1SwitchedLaws& set, const Trelvo1ForcePoint& at) {
  const Laws laws{set};
  Trelvo1ForceSlopes d{0.0, 0.0, 0.0};
  double frictionDs = 0.0, frictionDv = 0.0;
  frictionSlopes(laws, at, frictionDs, frictionDv);
  d.ds = rigiditySlope(laws, at) + frictionDs;
  d.dv = frictionDv;
  // A curve's slope is its segment's; a numeric FSTFCH is a constant force.
  if (laws.on(TRELVO1_FEATURE_CHARACTERISTIC_RIGIDITY) && set.rigidityCurve != 0 &&
      !beyondForceLimit(at.rigidityCurveValue * laws.p(Param::KSTFCH)))
    d.ds += at.rigidityCurveSlope * laws.p(Param::KSTFCH);
  if (laws.on(TRELVO1_FEATURE_CHARACTERISTIC_FRICTION) && set.frictionCurve != 0 &&
      !beyondForceLimit(at.frictionCurveValue * laws.p(Param::KFRCCH)))
    d.dv += at.frictionCurveSlope * laws.p(Param::KFRCCH);
  if (laws.on(TRELVO1_FEATURE_EXTERNAL_FORCE) &&
      !beyondForceLimit(laws.p(Param::KEXT) * at.externalForce))
    d.fext = laws.p(Param::KEXT);
  return d;
}

}  // namespace trelvo1
