// Step rejection, shared by the zone tracking and the jump watch.
#ifndef TRELVO1_STEP_REJECTION_H
#define TRELVO1_STEP_REJECTION_H

#include "instance/instance_record.h"
#include "trelvo1.h"

namespace trelvo1 {

enum class StepOutcome { Continue, Rejected };

// While the step is larger than the host's minimum step, asks the host to repeat it with half
// the size (reply = 1.0, stepSize * 0.5) and gives Rejected; at or below the minimum step the
// event is accepted and nothing is written.
inline StepOutcome rejectStepAboveMinimum(const ForceModelState& m, const SolverContext& context,
                                          SolverReply& reply) {
  if (!(m.stepSize > context.minimumStep)) return StepOutcome::Continue;
  reply.answer = 1.0;
  reply.proposedStep = m.stepSize * 0.5;
  return StepOutcome::Rejected;
}

}  // namespace trelvo1

#endif
