// Reading an instance's comma-separated parameter text into its parameter slots.
#ifndef TRELVO1_INTAKE_H
#define TRELVO1_INTAKE_H

#include <cstddef>

#include "instance/host_session.h"
#include "instance/instance_record.h"

namespace trelvo1 {

// Resets the record to its initial state and stores the tokens of `text` (may be null): numbers
// clamped into their ranges, anything else as an owned copy of the name. Overwrites every comma
// of the host's text with a NUL. Earlier name copies are not freed (see Release).
void parseParameters(InstanceRecord& record, char* text, const HostSession& host);

// Allocator of the name copies; replaceable so that an allocation failure can be provoked.
// Copies are freed with std::free.
using NameAllocator = void* (*)(size_t bytes);
void setNameAllocator(NameAllocator allocator);

}  // namespace trelvo1

#endif
