// Backlash and second-step zone tracking with step rejection at the zone limits.
#ifndef TRELVO1_ZONES_H
#define TRELVO1_ZONES_H

#include "force_model/step_rejection.h"
#include "instance/host_session.h"
#include "instance/instance_record.h"
#include "trelvo1.h"

namespace trelvo1 {

// The transition rule of one range (its table in zones.cpp): the current zone moved with DS
// against the limits from the accepted zone; true when the trial has left the accepted zone, with
// `jumped` set when it crossed the whole range. Writes nothing when no rule holds.
bool zoneTransition(double ds, double lower, double upper, const Zone& accepted, Zone& current,
                    uint8_t& jumped);

// Restores the accepted zones on a fresh step, repairs second-step limits that no longer
// enclose the backlash, moves the zones with DS. May reject the step (reply written); the
// caller then ends the evaluation without equation contributions.
StepOutcome updateZones(InstanceRecord& record, const SolverContext& context, SolverReply& reply,
                        const HostSession& host);

}  // namespace trelvo1

#endif
