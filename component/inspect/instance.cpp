// The element's zone rule and an initialised instance's selection as the inspection interface
// shows them to our tools.
#include "force_model/zones.h"
#include "inspect/zone_numbers.h"
#include "instance/feature_flags.h"
#include "instance/instance_record.h"
#include "parameters/parameter_table.h"
#include "platform/block_lock.h"
#include "trelvo1_inspect.h"

extern "C" {

// Answers two questions for a caller: which zone a position difference moves to from a given
// accepted zone, and which features, parameter values and accepted zones an instance record holds.
// The first works from its arguments alone; the second copies from the record while a lock on its
// block is held.
int32_t Trelvo1InspectZoneTransition(int32_t accepted, double ds, double lower, double upper) {
  trelvo1::Zone from{};
  if (!trelvo1::zoneOfNumber(accepted, from)) return TRELVO1_ZONE_NONE;
  trelvo1::Zone to = from;
  uint8_t jumped = 0;
  trelvo1::zoneTransition(ds, lower, upper, from, to, jumped);
  return trelvo1::zoneNumber(to);
}

int32_t Trelvo1InspectInstance(void* instanceRecord, Trelvo1SwitchedLaws* laws,
                               int32_t* backlashZone, int32_t* secondStepZone) {
  using trelvo1::Param;
  if (instanceRecord == nullptr || laws == nullptr || backlashZone == nullptr ||
      secondStepZone == nullptr)
    return 0;
  // The record is reached through the lock's address, not the pointer passed in, so nothing may be
  // read before locked() confirms it.
  trelvo1::BlockLock lock(instanceRecord);
  if (!lock.locked()) return 0;
  const auto& record = *static_cast<const trelvo1::InstanceRecord*>(lock.address());
  const trelvo1::ForceModelState& m = record.model;
  // Filled completely before the caller's structure is assigned, so a return of 0 leaves all three
  // outputs untouched.
  Trelvo1SwitchedLaws read{};
  for (int f = 0; f < TRELVO1_FEATURE_COUNT; ++f)
    read.features[f] = m.*trelvo1::kFeatureFlags[f].flag ? TRELVO1_ON : TRELVO1_OFF;
  for (int p = 0; p < trelvo1::kParameterCount; ++p)
    read.values[p] = trelvo1::valueOf(record, static_cast<Param>(p));
  read.rigidityCurve = trelvo1::givenByName(record, Param::FSTFCH) ? 1 : 0;
  read.frictionCurve = trelvo1::givenByName(record, Param::FFRCCH) ? 1 : 0;
  *laws = read;
  *backlashZone = trelvo1::zoneNumber(m.acceptedBacklashZone);
  *secondStepZone = trelvo1::zoneNumber(m.acceptedSecondStepZone);
  return 1;
}

}  // extern "C"
