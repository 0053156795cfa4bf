// Reading an instance's comma-separated parameter text into its parameter slots.
#ifndef TRELVO1_INTAKE_H
#define TRELVO1_INTAKE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "instance/host_session.h"
#include "instance/instance_record.h"

namespace trelvo1 {

// Resets the record to its initial state and stores the tokens of `text` (may be null): numbers
// clamped into their ranges, anything else as an owned copy of the name. Overwrites every comma
// of the host's text with a NUL. Earlier name copies are not freed (see Release).
void parseParameters(InstanceRecord& record, char* text, const HostSession& host);

// Splits the parameter text in place, overwriting each comma with a NUL, and calls
// visit(index, token) for every token in order, empty ones included. Returns the number of
// tokens. The count is as wide as the text's length, so that a long text cannot wrap it: a 16-bit
// count would lose the too-many message and let later tokens overwrite (and leak) earlier ones.
template <class Visit>
size_t splitParameterText(char* text, Visit&& visit) {
  size_t i = 0;
  char* token = text;
  for (;;) {
    char* comma = std::strchr(token, ',');
    if (comma != nullptr) *comma = '\0';
    visit(i, static_cast<const char*>(token));
    ++i;
    if (comma == nullptr) return i;
    token = comma + 1;
  }
}

// Allocator of the name copies; replaceable so that an allocation failure can be provoked.
// Copies are freed with std::free.
using NameAllocator = void* (*)(size_t bytes);
void setNameAllocator(NameAllocator allocator);

}  // namespace trelvo1

#endif
