// The per-instance state block that the host allocates (2600 bytes) and hands in by handle
// on every call: parameter slots, outputs, force-model state, zones, history, instance name.
#ifndef TRELVO1_INSTANCE_RECORD_H
#define TRELVO1_INSTANCE_RECORD_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "trelvo1.h"

namespace trelvo1 {

struct ParameterSlot {
  uint8_t givenAsNumber;  // 1 = given as a number, 0 = given by name
  int32_t hostHandleA;    // the host's identification of a named quantity
  int32_t hostHandleB;
  double value;     // current value, clamped into the parameter's range
  char* ownedName;  // the component's heap copy of the name token, or null
};
static_assert(std::is_standard_layout<ParameterSlot>::value, "ParameterSlot layout");
static_assert(offsetof(ParameterSlot, hostHandleA) == 4, "ParameterSlot layout");
static_assert(offsetof(ParameterSlot, hostHandleB) == 8, "ParameterSlot layout");
static_assert(offsetof(ParameterSlot, value) == 16, "ParameterSlot layout");
static_assert(offsetof(ParameterSlot, ownedName) == 24, "ParameterSlot layout");
static_assert(sizeof(ParameterSlot) == 32, "ParameterSlot layout");

constexpr int kSlotCount = 38;

// How an Evaluate goes, fixed by Initialize until the next ParseParameters.
enum class EvaluationPath : uint8_t {
  Unplanned = 0,  // no Initialize since the reset: every step of the general path, every slot
  General = 1,    // every step, for the features that are on
  Linear = 2,     // only the linear spring-damper (and an external force): state to contributions
};

// One of inside, below, above; exactly one flag is set once a range is initialised.
struct Zone {
  uint8_t inside;
  uint8_t below;
  uint8_t above;
};

// Outputs 1 ... 28, in output-index order.
struct ElementOutputs {
  double dDACC, DACC, DV, DS, DF, V1, V2;
  double FSTF, FFRC, FVSC, KVSCRES;
  double FSTFPOL, FFRCPOL, KVSCPOL;
  double FSTFPGR, FFRCPGR, FSTFDGR, FFRCDGR;
  double FSTFBKL, KVSCBKL, FFRCBKL;
  double FSTFSTP, KVSCSTP, FFRCSTP;
  double FFRCCLB, FSTFCH_VAL, FFRCCH_VAL, FEXT_VAL;
};
static_assert(sizeof(ElementOutputs) == 28 * sizeof(double), "outputs are 28 packed doubles");

// Everything that ParseParameters puts into its initial form: zero, except stepSize and the
// two linear-only flags.
struct ForceModelState {
  ElementOutputs out;

  // Time and step of the current evaluation.
  double evaluationTime;
  double stepSize;

  // Working values of the composition.
  double linearRigidityForce;
  double rigiditySum;
  double frictionSum;
  double secondStepUpperEdgeForce;
  double secondStepLowerEdgeForce;
  double backlashViscousExcess;
  double secondStepViscousExcess;
  double jacobianViscosity;
  double characteristicRigidityPart;
  double characteristicFrictionPart;

  // Rates of the watched quantities in this evaluation.
  double rigiditySumRate;
  double frictionSumRate;
  double resultingViscosityRate;
  double characteristicRigidityForceRate;
  double characteristicFrictionForceRate;

  // The last accepted step.
  double prevAccelerationDifference;
  double prevRigiditySum;
  double prevRigiditySumRate;
  double prevFrictionSum;
  double prevFrictionSumRate;
  double prevResultingViscosity;
  double prevResultingViscosityRate;
  double prevCharacteristicRigidityForce;
  double prevCharacteristicRigidityForceRate;
  double prevCharacteristicFrictionForce;
  double prevCharacteristicFrictionForceRate;

  // Feature flags, set at Initialize.
  uint8_t linearRigidityOnly;
  uint8_t linearFrictionOnly;
  uint8_t polynomialRigidityOn;
  uint8_t polynomialFrictionOn;
  uint8_t polynomialViscosityOn;
  uint8_t progressiveRigidityOn;
  uint8_t progressiveFrictionOn;
  uint8_t degressiveRigidityOn;
  uint8_t degressiveFrictionOn;
  uint8_t backlashOn;
  uint8_t backlashConditionedViscosityOn;
  uint8_t secondStepOn;
  uint8_t secondStepConditionedViscosityOn;
  uint8_t characteristicRigidityOn;
  uint8_t characteristicFrictionOn;
  uint8_t externalForceOn;

  // Zones of the current trial and of the last accepted step.
  Zone backlashZone;
  Zone acceptedBacklashZone;
  Zone secondStepZone;
  Zone acceptedSecondStepZone;

  double jacobianRigidity;

  // Fixed at Initialize: bit i set when table row i is a value read from the host at every
  // Evaluate (given by name, not a characteristic), and the way Evaluate goes.
  uint32_t parametersReadEachStep;
  EvaluationPath evaluationPath;
  // Set at Initialize when a conditioned viscosity's zone is given by numbers alone, so that its
  // gain, which depends on nothing else, is the one kept below.
  uint8_t backlashGainFixed;
  uint8_t secondStepGainFixed;
  double backlashConditionedGain;
  double secondStepConditionedGain;

  // Step control.
  uint8_t forceJumpSeen;
  uint8_t characteristicJumpSeen;
  uint8_t backlashRangeJumped;
  uint8_t secondStepRangeJumped;
  uint8_t timeRepeated;
};

constexpr size_t kInstanceNameOffset = 2340;

struct InstanceRecord {
  ParameterSlot slots[kSlotCount];
  ForceModelState model;
  uint8_t
      unused[kInstanceNameOffset - sizeof(ParameterSlot) * kSlotCount - sizeof(ForceModelState)];
  char instanceName[TRELVO1_INSTANCE_NAME_CAPACITY];
};
static_assert(std::is_standard_layout<InstanceRecord>::value, "InstanceRecord layout");
static_assert(std::is_trivially_copyable<InstanceRecord>::value, "InstanceRecord layout");
static_assert(offsetof(InstanceRecord, slots) == 0, "InstanceRecord layout");
static_assert(offsetof(InstanceRecord, instanceName) == kInstanceNameOffset,
              "InstanceRecord layout");
static_assert(sizeof(InstanceRecord) == TRELVO1_INSTANCE_SIZE, "InstanceRecord layout");

}  // namespace trelvo1

#endif
