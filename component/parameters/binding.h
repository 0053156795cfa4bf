// Parameters given by name: resolved and read at Initialize, read again at every Evaluate,
// their name copies freed at Release.
#ifndef TRELVO1_BINDING_H
#define TRELVO1_BINDING_H

#include <cstdint>

#include "instance/host_session.h"
#include "instance/instance_record.h"

namespace trelvo1 {

// In table order: resolve each named parameter to its two host handles, then (except for the
// characteristics FSTFCH and FFRCCH) read and clamp its first value.
void bindParameters(InstanceRecord& record, HostSession& host);
// The rows read again at every Evaluate: every named parameter except FSTFCH and FFRCCH, bit i
// for table row i. Fixed once ParseParameters has decided which parameters are named.
uint32_t parametersReadEachStep(const InstanceRecord& record);
// Reads and clamps the current value of every named parameter except FSTFCH and FFRCCH: the rows
// of parametersReadEachStep once Initialize planned the evaluation, else found slot by slot.
void refreshParameters(InstanceRecord& record, HostSession& host);
// Frees every owned name copy and forgets it, so that a second release frees nothing.
void releaseNames(InstanceRecord& record);

}  // namespace trelvo1

#endif
