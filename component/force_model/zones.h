// Backlash and second-step zone tracking with step rejection at the zone limits.
#ifndef TRELVO1_ZONES_H
#define TRELVO1_ZONES_H

#include "force_model/step_rejection.h"
#include "instance/host_session.h"
#include "instance/instance_record.h"
#include "trelvo1.h"

namespace trelvo1 {

// Restores the accepted zones on a fresh step, repairs second-step limits that no longer
// enclose the backlash, moves the zones with DS. May reject the step (reply written); the
// caller then ends the evaluation without equation contributions.
StepOutcome updateZones(InstanceRecord& record, const SolverContext& context, SolverReply& reply,
                        const HostSession& host);

}  // namespace trelvo1

#endif
