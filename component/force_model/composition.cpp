// Per-evaluation read-in of the element state and the composition of the rigidity and
// friction forces for the current backlash and second-step zones.
#include "force_model/composition.h"

#include "force_model/external_forces.h"
#include "force_model/laws.h"
#include "parameters/parameter_table.h"

namespace trelvo1 {

namespace {

// Where the element stands for one range, as masks so that a table row can accept several.
enum RangeState : uint8_t {
  kOff = 1 << 0,  // the range is not on
  kInside = 1 << 1,
  kBelow = 1 << 2,
  kAbove = 1 << 3,
  kUnset = 1 << 4,  // on, but no zone was ever set (a NaN starting position)
};
constexpr uint8_t kAnyState = kOff | kInside | kBelow | kAbove | kUnset;

RangeState stateOf(bool on, const Zone& z) {
  if (!on) return kOff;
  if (z.inside) return kInside;
  if (z.below) return kBelow;
  if (z.above) return kAbove;
  return kUnset;
}

enum class Law : uint8_t {
  Regular,         // linear, polynomial, progressive and degressive laws, from a backlash
                   // limit beyond the backlash and from 0 without one
  SecondStep,      // CSTP beyond a second-step limit, from the edge force of that side
  InsideBacklash,  // CBKL alone
  Nothing,         // contradictory zones: only the backlash force is cleared
};
enum Side : uint8_t { kNoSide = 0, kUpperSide = 1 << 0, kLowerSide = 1 << 1 };

struct RigidityRow {
  uint8_t backlash;  // RangeState mask
  uint8_t secondStep;
  Law law;
  uint8_t side;   // Regular: backlash limit the laws start from; SecondStep: which limit
  uint8_t edges;  // Regular: edge forces that take the new rigidity sum
  bool clearsBacklashForce;
};

// The first row whose two masks hold the current states is composed.
constexpr RigidityRow kRigidityRows[] = {
    {kOff, kOff | kInside, Law::Regular, kNoSide, kUpperSide | kLowerSide, false},
    {kOff, kAbove, Law::SecondStep, kUpperSide, kNoSide, false},
    {kOff, kBelow, Law::SecondStep, kLowerSide, kNoSide, false},
    {kInside, kAnyState, Law::InsideBacklash, kNoSide, kNoSide, false},
    {kAbove, kOff | kInside, Law::Regular, kUpperSide, kUpperSide, true},
    {kAbove, kAbove, Law::SecondStep, kUpperSide, kNoSide, true},
    {kBelow, kOff | kInside, Law::Regular, kLowerSide, kLowerSide, true},
    {kBelow, kBelow, Law::SecondStep, kLowerSide, kNoSide, true},
    {kAbove | kBelow, kAnyState, Law::Nothing, kNoSide, kNoSide, true},
};

const RigidityRow* rigidityRowFor(RangeState backlash, RangeState secondStep) {
  for (const RigidityRow& row : kRigidityRows) {
    if ((row.backlash & backlash) && (row.secondStep & secondStep)) return &row;
  }
  return nullptr;
}

void clearRegularLaws(ElementOutputs& out, ForceModelState& m) {
  m.linearRigidityForce = 0.0;
  out.FSTFPOL = 0.0;
  out.FSTFPGR = 0.0;
  out.FSTFDGR = 0.0;
}

// The regular laws, shifted to start from the backlash force zoneLimit * zoneRigidity. A law
// whose coefficient is not positive in this call keeps its earlier value in the sum.
void composeRegular(const InstanceRecord& r, ForceModelState& m, bool beyondBacklash,
                    double zoneLimit, double zoneRigidity) {
  ElementOutputs& out = m.out;
  const double C = valueOf(r, Param::C);
  const double ds = out.DS;
  if (!m.polynomialRigidityOn && !m.progressiveRigidityOn && !m.degressiveRigidityOn) {
    m.linearRigidityForce =
        beyondBacklash ? limitForce((ds - zoneLimit) * C + zoneLimit * valueOf(r, Param::CBKL))
                       : C * ds;
  }
  const double CMUL = valueOf(r, Param::CMUL);
  if (m.polynomialRigidityOn && CMUL >= 0.0) {
    out.FSTFPOL =
        polynomialLaw(ds, C, CMUL, valueOf(r, Param::CEXP), zoneLimit, zoneRigidity, true);
  }
  const double CPGR = valueOf(r, Param::CPGR);
  if (m.progressiveRigidityOn && CPGR > 0.0) {
    out.FSTFPGR = progressiveLaw(ds, C, CPGR, zoneLimit, zoneRigidity);
  }
  const double CDGR = valueOf(r, Param::CDGR);
  if (m.degressiveRigidityOn && CDGR > 0.0) {
    out.FSTFDGR = degressiveLaw(ds, C, CDGR, zoneLimit, zoneRigidity);
  }
  m.rigiditySum = m.linearRigidityForce + out.FSTFPOL + out.FSTFPGR + out.FSTFDGR;
}

void composeRigidity(const InstanceRecord& r, ForceModelState& m) {
  ElementOutputs& out = m.out;
  if (m.linearRigidityOnly) {
    m.jacobianRigidity = valueOf(r, Param::C);
    out.FSTF = valueOf(r, Param::C) * out.DS;
    return;
  }
  m.jacobianRigidity = 0.0;
  const RigidityRow* row = rigidityRowFor(stateOf(m.backlashOn, m.backlashZone),
                                          stateOf(m.secondStepOn, m.secondStepZone));
  if (row == nullptr) return;
  if (row->clearsBacklashForce) out.FSTFBKL = 0.0;

  switch (row->law) {
    case Law::Regular: {
      const bool beyondBacklash = row->side != kNoSide;
      const double zoneLimit = row->side == kUpperSide   ? valueOf(r, Param::DSBKLU)
                               : row->side == kLowerSide ? valueOf(r, Param::DSBKLL)
                                                         : 0.0;
      const double zoneRigidity = beyondBacklash ? valueOf(r, Param::CBKL) : 0.0;
      composeRegular(r, m, beyondBacklash, zoneLimit, zoneRigidity);
      if (row->edges & kUpperSide) m.secondStepUpperEdgeForce = m.rigiditySum;
      if (row->edges & kLowerSide) m.secondStepLowerEdgeForce = m.rigiditySum;
      out.FSTFSTP = 0.0;
      break;
    }
    case Law::SecondStep: {
      // Carries on from the last rigidity sum composed inside the range on this side.
      const bool upper = row->side == kUpperSide;
      const double stepLimit = valueOf(r, upper ? Param::DSSTPU : Param::DSSTPL);
      const double edgeForce = upper ? m.secondStepUpperEdgeForce : m.secondStepLowerEdgeForce;
      out.FSTFSTP = (out.DS - stepLimit) * valueOf(r, Param::CSTP) + edgeForce;
      m.rigiditySum = out.FSTFSTP;
      clearRegularLaws(out, m);
      break;
    }
    case Law::InsideBacklash:
      out.FSTFBKL = valueOf(r, Param::CBKL) * out.DS;
      m.rigiditySum = out.FSTFBKL;
      clearRegularLaws(out, m);
      out.FSTFSTP = 0.0;
      break;
    case Law::Nothing:
      break;
  }
}

// The viscous coefficient of the backlash, a bell over the range or stepped by zone; its excess
// over KVSC and its friction force.
void composeBacklashViscosity(const InstanceRecord& r, ForceModelState& m, double KVSC) {
  ElementOutputs& out = m.out;
  const double ds = out.DS;
  if (!m.backlashOn) {
    m.backlashViscousExcess = 0.0;
    out.FFRCBKL = 0.0;
    return;
  }
  if (m.backlashConditionedViscosityOn) {
    out.KVSCBKL =
        m.backlashGainFixed
            ? conditionedViscousBell(ds, KVSC, valueOf(r, Param::KBKL), valueOf(r, Param::KBKLEXP),
                                     m.backlashConditionedGain, valueOf(r, Param::DSBKLU),
                                     valueOf(r, Param::DSBKLL))
            : conditionedViscousCoefficient(ds, KVSC, valueOf(r, Param::KBKL),
                                            valueOf(r, Param::KBKLEXP), valueOf(r, Param::KBKLCND),
                                            valueOf(r, Param::DSBKLU), valueOf(r, Param::DSBKLL));
  } else if (m.backlashZone.inside) {
    out.KVSCBKL = valueOf(r, Param::KBKL);
  } else if (m.backlashZone.above || m.backlashZone.below) {
    out.KVSCBKL = KVSC;
  }
  m.backlashViscousExcess = out.KVSCBKL - KVSC;
  out.FFRCBKL = out.KVSCBKL * out.DV;
}

// The same for the second step, whose coefficient inside its range is KVSC.
void composeSecondStepViscosity(const InstanceRecord& r, ForceModelState& m, double KVSC) {
  ElementOutputs& out = m.out;
  const double ds = out.DS;
  if (!m.secondStepOn) return;
  if (m.secondStepConditionedViscosityOn) {
    out.KVSCSTP =
        m.secondStepGainFixed
            ? conditionedViscousBell(ds, valueOf(r, Param::KSTP), KVSC, valueOf(r, Param::KSTPEXP),
                                     m.secondStepConditionedGain, valueOf(r, Param::DSSTPU),
                                     valueOf(r, Param::DSSTPL))
            : conditionedViscousCoefficient(ds, valueOf(r, Param::KSTP), KVSC,
                                            valueOf(r, Param::KSTPEXP), valueOf(r, Param::KSTPCND),
                                            valueOf(r, Param::DSSTPU), valueOf(r, Param::DSSTPL));
  } else if (m.secondStepZone.above || m.secondStepZone.below) {
    out.KVSCSTP = valueOf(r, Param::KSTP);
  } else if (m.secondStepZone.inside) {
    out.KVSCSTP = KVSC;
  }
  m.secondStepViscousExcess = out.KVSCSTP - KVSC;
  out.FFRCSTP = out.KVSCSTP * out.DV;
}

// The position-dependent viscosity and the nonlinear friction laws. A law whose coefficient is
// not positive in this call keeps its earlier value.
void composeFrictionLaws(const InstanceRecord& r, ForceModelState& m, double KVSC) {
  ElementOutputs& out = m.out;
  const double ds = out.DS;
  const double dv = out.DV;
  if (m.polynomialViscosityOn) {
    out.KVSCPOL = polynomialLaw(ds, 0.0, valueOf(r, Param::KVSCMUL), valueOf(r, Param::KVSCEXP),
                                0.0, 0.0, false);
  }
  if (m.polynomialFrictionOn) {
    out.FFRCPOL =
        polynomialLaw(dv, KVSC, valueOf(r, Param::KMUL), valueOf(r, Param::KEXP), 0.0, 0.0, true);
  }
  const double KPGR = valueOf(r, Param::KPGR);
  if (m.progressiveFrictionOn && KPGR > 0.0) {
    out.FFRCPGR = progressiveLaw(dv, KVSC, KPGR, 0.0, 0.0);
  }
  const double KDGR = valueOf(r, Param::KDGR);
  if (m.degressiveFrictionOn && KDGR > 0.0) {
    out.FFRCDGR = degressiveLaw(dv, KVSC, KDGR, 0.0, 0.0);
  }
}

void composeFriction(const InstanceRecord& r, ForceModelState& m, const SolutionBlock& solution) {
  ElementOutputs& out = m.out;
  const double KVSC = valueOf(r, Param::KVSC);
  if (m.linearFrictionOnly) {
    m.jacobianViscosity = KVSC;
    out.FVSC = KVSC * (solution.value(TRELVO1_X_INTERNAL) - out.V2);
    out.FFRC = out.FVSC;
    return;
  }
  m.jacobianViscosity = 0.0;
  composeBacklashViscosity(r, m, KVSC);
  composeSecondStepViscosity(r, m, KVSC);
  composeFrictionLaws(r, m, KVSC);
  out.KVSCRES = m.backlashViscousExcess + KVSC + m.secondStepViscousExcess + out.KVSCPOL;
  if (!m.polynomialFrictionOn && !m.progressiveFrictionOn && !m.degressiveFrictionOn) {
    out.FVSC = out.KVSCRES * out.DV;
    m.frictionSum = out.FVSC;
  } else {
    // The nonlinear laws carry the whole friction force, each with its own viscous term.
    m.frictionSum = out.FFRCPGR + out.FFRCPOL + out.FFRCDGR;
    out.FVSC = m.frictionSum;
  }
}

}  // namespace

void readElementState(InstanceRecord& record, const SolverContext& context,
                      const SolutionBlock& solution) {
  ForceModelState& m = record.model;
  ElementOutputs& out = m.out;
  m.timeRepeated = context.time == m.evaluationTime;
  m.evaluationTime = context.time;
  m.stepSize = context.step;
  out.DACC = solution.derivative(TRELVO1_X_V1) - solution.derivative(TRELVO1_X_V2);
  out.dDACC = (out.DACC - m.prevAccelerationDifference) / m.stepSize;
  out.V1 = solution.value(TRELVO1_X_V1);
  out.V2 = solution.value(TRELVO1_X_V2);
  out.DV = out.V1 - out.V2;
  out.DS = solution.value(TRELVO1_X_DS);
  out.DF = solution.value(TRELVO1_X_DF);
}

void composeForces(InstanceRecord& record, const SolutionBlock& solution) {
  composeRigidity(record, record.model);
  composeFriction(record, record.model, solution);
}

void composeLinearElement(InstanceRecord& record, const SolverContext& context,
                          const SolutionBlock& solution) {
  readElementState(record, context, solution);
  ForceModelState& m = record.model;
  ElementOutputs& out = m.out;
  const double C = valueOf(record, Param::C);
  const double KVSC = valueOf(record, Param::KVSC);
  m.jacobianRigidity = C;
  out.FSTF = C * out.DS;
  m.jacobianViscosity = KVSC;
  out.FVSC = KVSC * (solution.value(TRELVO1_X_INTERNAL) - out.V2);
  out.FFRC = out.FVSC;
  if (m.externalForceOn) out.FEXT_VAL = externalForce(record);
  // The characteristic forces stay as the reset left them; the contributions read these parts.
  m.characteristicRigidityPart = out.FSTFCH_VAL;
  m.characteristicFrictionPart = out.FFRCCH_VAL;
}

}  // namespace trelvo1
