// The trelvo-sim command line: run a scenario, sweep a characteristic, check a parameter text,
// list the catalogue.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "commands/exit_codes.h"

namespace trelvo::sim {

// args[0] is the program name. Normal output goes to out, messages and errors to err.
int runMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace trelvo::sim
