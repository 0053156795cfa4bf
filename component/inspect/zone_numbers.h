// The zones of the record as the inspection interface numbers them (TRELVO1_ZONE_*).
#ifndef TRELVO1_ZONE_NUMBERS_H
#define TRELVO1_ZONE_NUMBERS_H

#include <cstdint>

#include "instance/instance_record.h"
#include "trelvo1_inspect.h"

namespace trelvo1 {

// TRELVO1_ZONE_NONE for a zone of a range that is off (or whose DS0 is NaN).
inline int32_t zoneNumber(const Zone& z) {
  if (z.inside) return TRELVO1_ZONE_INSIDE;
  if (z.below) return TRELVO1_ZONE_BELOW;
  if (z.above) return TRELVO1_ZONE_ABOVE;
  return TRELVO1_ZONE_NONE;
}

// False for a number that is none of inside, below and above.
inline bool zoneOfNumber(int32_t number, Zone& z) {
  z = Zone{number == TRELVO1_ZONE_INSIDE, number == TRELVO1_ZONE_BELOW,
           number == TRELVO1_ZONE_ABOVE};
  return z.inside || z.below || z.above;
}

}  // namespace trelvo1

#endif
