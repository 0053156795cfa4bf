// Output lookup and readout.
#include "outputs/readout.h"

#include <cstring>

#include "instance/host_session.h"
#include "instance/limits.h"
#include "outputs/output_table.h"

namespace trelvo1 {

void lookupOutput(const char* name, SolverReply& reply) {
  int found = 0;
  // Without a name there is nothing to match.
  for (int i = 1; name != nullptr && i <= kOutputCount; ++i) {
    if (std::strcmp(name, outputKeyword(i)) == 0) {
      found = i;
      break;
    }
  }
  reply.answer = found;
}

int32_t readOutput(const InstanceRecord& record, const SolverContext& context, SolverReply& reply) {
  // The host's index keeps only the low 16 bits of its integer part.
  const uint32_t wide = static_cast<uint32_t>(truncateToInt32(context.outputIndex));
  const int index = static_cast<int>(wide & 0xFFFFu);
  reply.answer = 0.0;
  if (index < 1 || index > kOutputCount) return TRELVO1_OUTPUT_INDEX_OUT_OF_RANGE;
  reply.answer = outputValue(record, index);
  return TRELVO1_OK;
}

}  // namespace trelvo1
