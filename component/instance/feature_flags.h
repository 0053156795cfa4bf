// The sixteen feature flags of the record as one list, in the order in which the inspection
// interface numbers the contributions (TRELVO1_FEATURE_*), each with the name that our tools give
// it. Whatever lists the flags (the check, the reading of an instance, their tests) reads this.
#ifndef TRELVO1_FEATURE_FLAGS_H
#define TRELVO1_FEATURE_FLAGS_H

#include <cstdint>

#include "instance/instance_record.h"
#include "trelvo1_inspect.h"

namespace trelvo1 {

struct FeatureFlag {
  uint8_t ForceModelState::*flag;
  const char* name;  // the flag's name without its On: "backlashConditionedViscosity"
};

inline constexpr FeatureFlag kFeatureFlags[] = {
    {&ForceModelState::polynomialRigidityOn, "polynomialRigidity"},
    {&ForceModelState::polynomialFrictionOn, "polynomialFriction"},
    {&ForceModelState::polynomialViscosityOn, "polynomialViscosity"},
    {&ForceModelState::progressiveRigidityOn, "progressiveRigidity"},
    {&ForceModelState::progressiveFrictionOn, "progressiveFriction"},
    {&ForceModelState::degressiveRigidityOn, "degressiveRigidity"},
    {&ForceModelState::degressiveFrictionOn, "degressiveFriction"},
    {&ForceModelState::backlashOn, "backlash"},
    {&ForceModelState::backlashConditionedViscosityOn, "backlashConditionedViscosity"},
    {&ForceModelState::secondStepOn, "secondStep"},
    {&ForceModelState::secondStepConditionedViscosityOn, "secondStepConditionedViscosity"},
    {&ForceModelState::characteristicRigidityOn, "characteristicRigidity"},
    {&ForceModelState::characteristicFrictionOn, "characteristicFriction"},
    {&ForceModelState::externalForceOn, "externalForce"},
    {&ForceModelState::linearRigidityOnly, "linearRigidityOnly"},
    {&ForceModelState::linearFrictionOnly, "linearFrictionOnly"},
};
static_assert(sizeof kFeatureFlags / sizeof kFeatureFlags[0] == TRELVO1_FEATURE_COUNT,
              "one flag per contribution of the inspection interface");
static_assert(kFeatureFlags[TRELVO1_FEATURE_BACKLASH].flag == &ForceModelState::backlashOn &&
                  kFeatureFlags[TRELVO1_FEATURE_SECOND_STEP].flag ==
                      &ForceModelState::secondStepOn &&
                  kFeatureFlags[TRELVO1_FEATURE_LINEAR_FRICTION_ONLY].flag ==
                      &ForceModelState::linearFrictionOnly,
              "the list follows the numbering of TRELVO1_FEATURE_*");

}  // namespace trelvo1

#endif
