// AcceptStep: the latest evaluation becomes the last accepted step.
#include "force_model/step_history.h"

namespace trelvo1 {

// Nothing is recomputed here: the call copies what the latest Evaluate left in the model, so that
// evaluation must be the one the host accepted.
void commitStep(InstanceRecord& record) {
  ForceModelState& m = record.model;
  m.prevAccelerationDifference = m.out.DACC;
  m.prevRigiditySum = m.rigiditySum;
  m.prevRigiditySumRate = m.rigiditySumRate;
  m.prevFrictionSum = m.frictionSum;
  m.prevFrictionSumRate = m.frictionSumRate;
  m.prevResultingViscosity = m.out.KVSCRES;
  m.prevResultingViscosityRate = m.resultingViscosityRate;
  // updateZones measures its transitions from this zone and goes back to it when a step is
  // repeated; with the feature off it keeps its earlier value.
  if (m.backlashOn) m.acceptedBacklashZone = m.backlashZone;
  if (m.secondStepOn) m.acceptedSecondStepZone = m.secondStepZone;
  if (m.characteristicRigidityOn) {
    m.prevCharacteristicRigidityForce = m.out.FSTFCH_VAL;
    m.prevCharacteristicRigidityForceRate = m.characteristicRigidityForceRate;
  }
  if (m.characteristicFrictionOn) {
    m.prevCharacteristicFrictionForce = m.out.FFRCCH_VAL;
    m.prevCharacteristicFrictionForceRate = m.characteristicFrictionForceRate;
  }
}

}  // namespace trelvo1
