// The parameters may not reach up into the force model: the layer check must refuse this file.
#include "force_model/laws.h"
