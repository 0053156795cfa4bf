// The Python module stands on the engine alone, never on trelvo-sim's commands: the layer check
// must refuse this file.
#include "commands/element_checks.h"
