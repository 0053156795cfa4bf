// Named-parameter binding, refresh and release.
#include "parameters/binding.h"

#include <cstdlib>

#include "parameters/parameter_table.h"

namespace trelvo1 {

namespace {

// Connects parameters given by name to host quantities. bindParameters stores the handles that
// each later read reuses, so it has to run before refreshParameters. Characteristics get handles
// but no value here, since they are evaluated at an x.
bool isCharacteristic(Param p) { return p == Param::FSTFCH || p == Param::FFRCCH; }

void readNamedValue(InstanceRecord& record, Param p, HostSession& host) {
  ParameterSlot& slot = slotOf(record, p);
  slot.value = clampToRange(p, host.readValue(slot.hostHandleA, slot.hostHandleB));
}

}  // namespace

void bindParameters(InstanceRecord& record, HostSession& host) {
  for (int i = 0; i < kParameterCount; ++i) {
    const Param p = static_cast<Param>(i);
    ParameterSlot& slot = slotOf(record, p);
    if (slot.givenAsNumber != 0) continue;
    host.resolveName(slot.ownedName, &slot.hostHandleA, &slot.hostHandleB);
    if (!isCharacteristic(p)) readNamedValue(record, p, host);
  }
}

uint32_t parametersReadEachStep(const InstanceRecord& record) {
  uint32_t rows = 0;
  for (int i = 0; i < kParameterCount; ++i) {
    const Param p = static_cast<Param>(i);
    if (givenByName(record, p) && !isCharacteristic(p)) rows |= 1u << i;
  }
  return rows;
}

void refreshParameters(InstanceRecord& record, HostSession& host) {
  if (record.model.evaluationPath == EvaluationPath::Unplanned) {
    for (int i = 0; i < kParameterCount; ++i) {
      const Param p = static_cast<Param>(i);
      if (slotOf(record, p).givenAsNumber == 0 && !isCharacteristic(p))
        readNamedValue(record, p, host);
    }
    return;
  }
  // Lowest row first: the host sees the reads in table order. The record is the host's memory:
  // no bit beyond the table may name a row.
  constexpr uint32_t kTableRows = (1u << kParameterCount) - 1;
  // Clearing the lowest set bit each round visits only the named rows: binary 1010 reads row 1,
  // leaves 1000, reads row 3 and ends. The test for 0 also matters because __builtin_ctz is
  // undefined there.
  for (uint32_t rows = record.model.parametersReadEachStep & kTableRows; rows != 0;
       rows &= rows - 1)
    readNamedValue(record, static_cast<Param>(__builtin_ctz(rows)), host);
}

// Covers all 38 slots, so it relies on the reset having nulled each ownedName first; free ignores
// the null ones.
void releaseNames(InstanceRecord& record) {
  for (ParameterSlot& slot : record.slots) {
    std::free(slot.ownedName);
    slot.ownedName = nullptr;
  }
}

}  // namespace trelvo1
