// The exit codes of trelvo-sim, which every command returns.
#pragma once

namespace trelvo::sim {

enum ExitCode {
  kExitOk = 0,
  kExitUsage = 1,         // bad command line or scenario
  kExitComponent = 2,     // the component cannot be loaded or breaks the protocol
  kExitSimulation = 3,    // the integration cannot go on; a sweep in which a run failed
  kExitOutput = 4,        // CSV or plot cannot be written
  kExitWarnings = 5,      // --strict: the check of the elements' parameters found warnings
  kExitNotBuilt = 6,      // export-fmu: the FMU or its binaries are not built yet
  kExitInterrupted = 130  // stopped by SIGINT or SIGTERM, as a shell reports Ctrl-C
};

}  // namespace trelvo::sim
