// The catalogue of pins, parameters and outputs that the host lists entry by entry.
#ifndef TRELVO1_CATALOGUE_H
#define TRELVO1_CATALOGUE_H

#include <cstdint>

#include "trelvo1.h"

namespace trelvo1 {

// Fills the process-wide record with entry `index` (0 ... 88) and gives its address; null,
// with the record untouched, for any other index. Fields the entry's kind does not write keep
// what earlier calls left.
NodeInfoRecord* listCatalogueEntry(int32_t index);

}  // namespace trelvo1

#endif
