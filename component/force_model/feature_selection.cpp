// Feature selection at Initialize: which contributions are on, whether the second step still
// encloses the backlash, and the zones the element starts in.
#include "force_model/feature_selection.h"

#include <initializer_list>

#include "force_model/laws.h"
#include "parameters/binding.h"
#include "parameters/parameter_table.h"

namespace trelvo1 {

namespace {

// A NaN counts as nonzero and as neither positive nor negative.
bool nonzero(double v) { return v != 0.0; }

bool nonzeroOrNamed(const InstanceRecord& r, Param p) {
  return givenByName(r, p) || nonzero(valueOf(r, p));
}

bool positiveOrNamed(const InstanceRecord& r, Param p) {
  return givenByName(r, p) || valueOf(r, p) > 0.0;
}

// A position on a limit belongs to the zone beyond it; a NaN position gets no zone.
void setInitialZone(double ds, double lower, double upper, Zone& current, Zone& accepted) {
  Zone z{0, 0, 0};
  if (lower < ds && ds < upper) {
    z.inside = 1;
  } else if (ds <= lower) {
    z.below = 1;
  } else if (ds >= upper) {
    z.above = 1;
  } else {
    return;
  }
  current = z;
  accepted = z;
}

}  // namespace

void selectFeatures(InstanceRecord& record) {
  ForceModelState& m = record.model;
  auto value = [&record](Param p) { return valueOf(record, p); };

  if (nonzeroOrNamed(record, Param::CMUL)) m.polynomialRigidityOn = 1;
  if (nonzeroOrNamed(record, Param::KMUL)) m.polynomialFrictionOn = 1;
  if (nonzeroOrNamed(record, Param::KVSCMUL)) m.polynomialViscosityOn = 1;
  if (positiveOrNamed(record, Param::CPGR)) m.progressiveRigidityOn = 1;
  if (positiveOrNamed(record, Param::KPGR)) m.progressiveFrictionOn = 1;
  if (positiveOrNamed(record, Param::CDGR)) m.degressiveRigidityOn = 1;
  if (positiveOrNamed(record, Param::KDGR)) m.degressiveFrictionOn = 1;

  if (givenByName(record, Param::DSBKLU) || givenByName(record, Param::DSBKLL) ||
      value(Param::DSBKLU) > 0.0 || value(Param::DSBKLL) < 0.0) {
    m.backlashOn = 1;
  }
  if (m.backlashOn && nonzeroOrNamed(record, Param::KBKLEXP)) {
    m.backlashConditionedViscosityOn = 1;
  }

  if (givenByName(record, Param::DSSTPU) || givenByName(record, Param::DSSTPL) ||
      value(Param::DSSTPU) > 0.0 || value(Param::DSSTPL) < 0.0) {
    m.secondStepOn = 1;
  }
  // The second step only makes sense around the backlash; equal limits are fine.
  if (m.secondStepOn && m.backlashOn &&
      (value(Param::DSBKLU) > value(Param::DSSTPU) ||
       value(Param::DSSTPL) > value(Param::DSBKLL))) {
    m.secondStepOn = 0;
  }
  if (m.secondStepOn && nonzeroOrNamed(record, Param::KSTPEXP)) {
    m.secondStepConditionedViscosityOn = 1;
  }

  if (nonzeroOrNamed(record, Param::FSTFCH)) m.characteristicRigidityOn = 1;
  if (nonzeroOrNamed(record, Param::FFRCCH)) m.characteristicFrictionOn = 1;
  if (nonzeroOrNamed(record, Param::FEXT)) m.externalForceOn = 1;

  if (m.polynomialRigidityOn || m.progressiveRigidityOn || m.degressiveRigidityOn || m.backlashOn ||
      m.secondStepOn || m.characteristicRigidityOn) {
    m.linearRigidityOnly = 0;
  }
  if (m.polynomialFrictionOn || m.polynomialViscosityOn || m.progressiveFrictionOn ||
      m.degressiveFrictionOn || m.backlashOn || m.secondStepOn || m.characteristicFrictionOn) {
    m.linearFrictionOnly = 0;
  }

  const double ds0 = value(Param::DS0);
  if (m.backlashOn) {
    setInitialZone(ds0, value(Param::DSBKLL), value(Param::DSBKLU), m.backlashZone,
                   m.acceptedBacklashZone);
  }
  if (m.secondStepOn) {
    setInitialZone(ds0, value(Param::DSSTPL), value(Param::DSSTPU), m.secondStepZone,
                   m.acceptedSecondStepZone);
  }
}

void planEvaluation(InstanceRecord& record) {
  ForceModelState& m = record.model;
  m.parametersReadEachStep = parametersReadEachStep(record);
  // Without any nonlinear rigidity or friction contribution there are no zones, no watched sums
  // and no characteristic forces: nothing but the linear terms and an external force.
  m.evaluationPath = m.linearRigidityOnly && m.linearFrictionOnly ? EvaluationPath::Linear
                                                                  : EvaluationPath::General;

  auto numbers = [&record](std::initializer_list<Param> ps) {
    for (Param p : ps)
      if (givenByName(record, p)) return false;
    return true;
  };
  auto value = [&record](Param p) { return valueOf(record, p); };
  m.backlashGainFixed = m.backlashConditionedViscosityOn &&
                        numbers({Param::KBKLEXP, Param::KBKLCND, Param::DSBKLU, Param::DSBKLL});
  if (m.backlashGainFixed) {
    m.backlashConditionedGain = conditionedViscousGain(value(Param::KBKLEXP), value(Param::KBKLCND),
                                                       value(Param::DSBKLU), value(Param::DSBKLL));
  }
  // Second-step limits given by numbers still move when named backlash limits leave them behind.
  m.secondStepGainFixed =
      m.secondStepConditionedViscosityOn && numbers({Param::KSTPEXP, Param::KSTPCND, Param::DSSTPU,
                                                     Param::DSSTPL, Param::DSBKLU, Param::DSBKLL});
  if (m.secondStepGainFixed) {
    m.secondStepConditionedGain = conditionedViscousGain(
        value(Param::KSTPEXP), value(Param::KSTPCND), value(Param::DSSTPU), value(Param::DSSTPL));
  }
}

}  // namespace trelvo1
