// The element's force differentiated: the slopes of the laws beside them (laws.h), composed as
// composition.cpp composes the laws for the zones the element is in.
#ifndef TRELVO1_FORCE_SLOPES_H
#define TRELVO1_FORCE_SLOPES_H

#include "trelvo1_inspect.h"

namespace trelvo1 {

// dDF/dDS, dDF/dDV and dDF/dFEXT at the point, for the switched-on laws.
Trelvo1ForceSlopes forceSlopes(const Trelvo1SwitchedLaws& laws, const Trelvo1ForcePoint& at);

}  // namespace trelvo1

#endif
