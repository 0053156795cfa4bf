// The last accepted step, against which rates, the jerk and zone changes are measured.
#ifndef TRELVO1_STEP_HISTORY_H
#define TRELVO1_STEP_HISTORY_H

#include "instance/instance_record.h"

namespace trelvo1 {

// Copies the latest evaluation's watched values, rates, zones and characteristic forces into
// the fields of the last accepted step (zones and characteristic forces only while on).
void commitStep(InstanceRecord& record);

}  // namespace trelvo1

#endif
