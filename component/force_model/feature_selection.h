// Which force contributions an instance computes, decided once at Initialize.
#ifndef TRELVO1_FEATURE_SELECTION_H
#define TRELVO1_FEATURE_SELECTION_H

#include "instance/instance_record.h"

namespace trelvo1 {

// Switches on the feature flags, checks the second step against the backlash, clears the
// summary flags where a nonlinear contribution is on and sets the initial zones from DS0.
// Needs the parameter values after binding; writes only flags and zones.
void selectFeatures(InstanceRecord& record);

// After the features: which parameters every Evaluate reads from the host, and whether it takes
// the linear path. ParseParameters clears the plan again.
void planEvaluation(InstanceRecord& record);

}  // namespace trelvo1

#endif
