// Characteristic and external forces, and the watch for force jumps.
#ifndef TRELVO1_EXTERNAL_FORCES_H
#define TRELVO1_EXTERNAL_FORCES_H

#include "force_model/step_rejection.h"
#include "instance/host_session.h"
#include "instance/instance_record.h"
#include "instance/limits.h"
#include "parameters/parameter_table.h"
#include "trelvo1.h"

namespace trelvo1 {

// The external force KEXT * FEXT, limited like every computed force.
inline double externalForce(const InstanceRecord& record) {
  return limitForce(valueOf(record, Param::KEXT) * valueOf(record, Param::FEXT));
}

// Watches the sums and KVSCRES, evaluates the characteristic curves through the host, adds the
// external force, may reject the step on a jump (reply written), else completes FSTF and FFRC.
StepOutcome addCharacteristicAndExternalForces(InstanceRecord& record, const SolverContext& context,
                                               SolverReply& reply, HostSession& host);

}  // namespace trelvo1

#endif
