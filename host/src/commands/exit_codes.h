// The exit codes of trelvo-sim, which every command returns.
#pragma once

namespace trelvo::sim {

enum ExitCode {
  kExitOk = 0,
  kExitUsage = 1,       // bad command line or scenario
  kExitComponent = 2,   // the component cannot be loaded or breaks the protocol
  kExitSimulation = 3,  // the integration cannot go on
  kExitOutput = 4,      // CSV or plot cannot be written
  kExitWarnings = 5     // check --strict found warnings
};

}  // namespace trelvo::sim
