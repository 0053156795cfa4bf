// The solver may not reach up into the scenario for its settings: the layer check must refuse
// this file.
#include "scenario/scenario.h"
