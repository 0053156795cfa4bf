// Per-evaluation state read-in and the rigidity and friction composition.
#ifndef TRELVO1_COMPOSITION_H
#define TRELVO1_COMPOSITION_H

#include "instance/exchange_blocks.h"
#include "instance/instance_record.h"
#include "trelvo1.h"

namespace trelvo1 {

// Notes time and step of the evaluation and reads DS, DV, DACC, dDACC, DF, V1, V2 from the
// locked solution block.
void readElementState(InstanceRecord& record, const SolverContext& context,
                      const SolutionBlock& solution);

// Composes every active rigidity and friction contribution for the current zones, their sums,
// KVSCRES and the two Jacobian coefficients. Reads the internal velocity from the solution block.
void composeForces(InstanceRecord& record, const SolutionBlock& solution);

// The whole force model of an element planned as linear (EvaluationPath::Linear): its state, the
// linear rigidity and viscous forces with their Jacobian coefficients, and the external force.
// Gives what the general path gives for such an element, which never rejects a step.
void composeLinearElement(InstanceRecord& record, const SolverContext& context,
                          const SolutionBlock& solution);

}  // namespace trelvo1

#endif
