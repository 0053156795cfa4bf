// Output lookup by name and readout by index.
#ifndef TRELVO1_READOUT_H
#define TRELVO1_READOUT_H

#include <cstdint>

#include "instance/instance_record.h"
#include "trelvo1.h"

namespace trelvo1 {

// answer = index 1 ... 56 of the output whose keyword equals `name` exactly, else 0.
void lookupOutput(const char* name, SolverReply& reply);
// answer = value of the output at context.outputIndex; gives 28194 (answer 0) when the index
// names no output. The caller has proven the solution block lockable.
int32_t readOutput(const InstanceRecord& record, const SolverContext& context, SolverReply& reply);

}  // namespace trelvo1

#endif
