// Parameter intake: reset, split in place, numbers or names per token.
#include "parameters/intake.h"

#include <cstdlib>
#include <cstring>

#include "instance/messages.h"
#include "parameters/numeric_literal_parser.h"
#include "parameters/parameter_table.h"

namespace trelvo1 {

namespace {

NameAllocator g_allocateName = &std::malloc;

void resetRecord(InstanceRecord& record) {
  for (ParameterSlot& slot : record.slots) slot.ownedName = nullptr;
  for (int p = 0; p < kParameterCount; ++p) {
    ParameterSlot& slot = record.slots[kParameters[p].slot];
    slot.value = kParameters[p].defaultValue;
    // An omitted token leaves its parameter a number at its default, whatever the host's block
    // held before; otherwise a zero-filled block would make every omitted parameter a nameless
    // host quantity.
    slot.givenAsNumber = 1;
  }
  record.model = ForceModelState{};
  record.model.stepSize = 1e-16;
  record.model.linearRigidityOnly = 1;
  record.model.linearFrictionOnly = 1;
}

void storeToken(InstanceRecord& record, int parameter, const char* token, const HostSession& host) {
  const NumericLiteralResult number = NumericLiteralParser::parse(token);
  const Param p = static_cast<Param>(parameter);
  ParameterSlot& slot = slotOf(record, p);
  if (number.valid == 1) {
    slot.givenAsNumber = 1;
    slot.value = clampToRange(p, number.value);
    return;
  }
  slot.givenAsNumber = 0;
  const size_t bytes = std::strlen(token) + 1;
  char* copy = static_cast<char*>(g_allocateName(bytes));
  if (copy == nullptr) {
    host.send(TRELVO1_MESSAGE_ALLOCATION_FAILURE, messages::kCannotAllocate);
    return;
  }
  std::memcpy(copy, token, bytes);
  slot.ownedName = copy;
}

}  // namespace

void setNameAllocator(NameAllocator allocator) {
  g_allocateName = allocator != nullptr ? allocator : &std::malloc;
}

void parseParameters(InstanceRecord& record, char* text, const HostSession& host) {
  resetRecord(record);
  if (text == nullptr) return;
  constexpr size_t kParameterTokens = kParameterCount;
  const size_t count = splitParameterText(text, [&](size_t i, const char* token) {
    if (*token != '\0' && i < kParameterTokens)
      storeToken(record, static_cast<int>(i), token, host);
  });
  if (count > kParameterTokens) host.send(TRELVO1_MESSAGE_ERROR, messages::kTooManyParameters);
}

}  // namespace trelvo1
