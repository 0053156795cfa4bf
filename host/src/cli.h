// The trelvo-sim command line: run a scenario, sweep a characteristic, check a parameter text,
// list the catalogue.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace trelvo::sim {

// Exit codes of the program.
enum ExitCode {
  kExitOk = 0,
  kExitUsage = 1,       // bad command line or scenario
  kExitComponent = 2,   // the component cannot be loaded or breaks the protocol
  kExitSimulation = 3,  // the integration cannot go on
  kExitOutput = 4,      // CSV or plot cannot be written
  kExitWarnings = 5     // check --strict found warnings
};

// args[0] is the program name. Normal output goes to out, messages and errors to err.
int runMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace trelvo::sim
