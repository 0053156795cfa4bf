// The engine may not reach up into the program that stands on it: the layer check must refuse
// this file.
#include "commands/element_checks.h"
