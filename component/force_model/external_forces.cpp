// Characteristic and external forces, and the jump watch that halves the step when a force
// changes abruptly against the last accepted step.
#include "force_model/external_forces.h"

#include "force_model/laws.h"
#include "parameters/parameter_table.h"

namespace trelvo1 {

namespace {

// Measures a watched quantity against the last accepted step: writes its rate and tells whether
// it jumped.
bool jumpedSinceAccepted(double value, double accepted, double acceptedRate, double stepSize,
                         double& rate) {
  rate = (value - accepted) / stepSize;
  return detectJump(value, accepted, rate, acceptedRate);
}

// A host curve at x, weighted; the weighted force is limited like every computed force.
double characteristicForce(const InstanceRecord& record, Param curve, Param weight, double x,
                           HostSession& host) {
  const ParameterSlot& slot = slotOf(record, curve);
  return limitForce(host.evaluateCharacteristic(slot.hostHandleA, slot.hostHandleB, x) *
                    valueOf(record, weight));
}

}  // namespace

StepOutcome addCharacteristicAndExternalForces(InstanceRecord& record, const SolverContext& context,
                                               SolverReply& reply, HostSession& host) {
  ForceModelState& m = record.model;
  ElementOutputs& out = m.out;

  if (!m.linearRigidityOnly &&
      jumpedSinceAccepted(m.rigiditySum, m.prevRigiditySum, m.prevRigiditySumRate, m.stepSize,
                          m.rigiditySumRate)) {
    m.forceJumpSeen = 1;
  }
  if (!m.linearFrictionOnly) {
    if (jumpedSinceAccepted(m.frictionSum, m.prevFrictionSum, m.prevFrictionSumRate, m.stepSize,
                            m.frictionSumRate)) {
      m.forceJumpSeen = 1;
    }
    if (jumpedSinceAccepted(out.KVSCRES, m.prevResultingViscosity, m.prevResultingViscosityRate,
                            m.stepSize, m.resultingViscosityRate)) {
      m.forceJumpSeen = 1;
    }
  }

  if (m.characteristicRigidityOn) {
    if (givenByName(record, Param::FSTFCH)) {
      out.FSTFCH_VAL = characteristicForce(record, Param::FSTFCH, Param::KSTFCH, out.DS, host);
      if (jumpedSinceAccepted(out.FSTFCH_VAL, m.prevCharacteristicRigidityForce,
                              m.prevCharacteristicRigidityForceRate, m.stepSize,
                              m.characteristicRigidityForceRate)) {
        m.characteristicJumpSeen = 1;
      }
    } else {
      // A constant force: nothing to watch.
      out.FSTFCH_VAL = limitForce(valueOf(record, Param::FSTFCH) * valueOf(record, Param::KSTFCH));
    }
  }
  // A numeric FFRCCH only puts the friction side on its explicit path; it adds no force.
  if (m.characteristicFrictionOn && givenByName(record, Param::FFRCCH)) {
    out.FFRCCH_VAL = characteristicForce(record, Param::FFRCCH, Param::KFRCCH, out.DV, host);
    if (jumpedSinceAccepted(out.FFRCCH_VAL, m.prevCharacteristicFrictionForce,
                            m.prevCharacteristicFrictionForceRate, m.stepSize,
                            m.characteristicFrictionForceRate)) {
      m.characteristicJumpSeen = 1;
    }
  }

  if (m.externalForceOn) {
    out.FEXT_VAL = externalForce(record);
  }

  if (m.characteristicJumpSeen || m.forceJumpSeen) {
    m.characteristicJumpSeen = 0;
    m.forceJumpSeen = 0;
    if (rejectStepAboveMinimum(m, context, reply) == StepOutcome::Rejected) {
      return StepOutcome::Rejected;
    }
  }

  m.characteristicRigidityPart = out.FSTFCH_VAL;
  m.characteristicFrictionPart = out.FFRCCH_VAL;
  if (!m.linearRigidityOnly) out.FSTF = m.rigiditySum + m.characteristicRigidityPart;
  if (!m.linearFrictionOnly) out.FFRC = m.characteristicFrictionPart + m.frictionSum;
  return StepOutcome::Continue;
}

}  // namespace trelvo1
