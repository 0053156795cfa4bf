// Named-parameter binding, refresh and release.
#include "parameters/binding.h"

#include <cstdlib>

#include "parameters/parameter_table.h"

namespace trelvo1 {

namespace {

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

void refreshParameters(InstanceRecord& record, HostSession& host) {
  for (int i = 0; i < kParameterCount; ++i) {
    const Param p = static_cast<Param>(i);
    if (slotOf(record, p).givenAsNumber == 0 && !isCharacteristic(p))
      readNamedValue(record, p, host);
  }
}

void releaseNames(InstanceRecord& record) {
  for (ParameterSlot& slot : record.slots) {
    std::free(slot.ownedName);
    slot.ownedName = nullptr;
  }
}

}  // namespace trelvo1
