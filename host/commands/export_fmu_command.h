// trelvo-sim export-fmu: the FMU with the parameter set of a scenario's element as its start
// values, so that a set tried here goes into an FMI tool as it is; or, with --co-simulation, the
// whole scenario as a Co-Simulation FMU that integrates its network with our solver.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace trelvo::sim {

struct ExportFmuCommand {
  std::string scenario;
  std::string element;  // empty: the scenario's only element
  std::string output;   // the FMU to write
  std::string fmu;      // the FMU to start from (default: the one the build puts beside us)
  int version = 3;      // FMI 3.0 or 2.0
  bool quiet = false;
  bool strict = false;  // warnings of the parameters' check stop the export
  // The network FMU: the scenario's named drives and forces as inputs, less those kept inside
  // with their time functions; the binaries from `binaries` (default: fmi/network beside us).
  bool coSimulation = false;
  std::vector<std::string> keepInside;
  std::string binaries;
  std::string componentPath;  // the component that checks the scenario (default: beside us)
  bool directory = false;     // write the FMU unpacked, into the folder `output`
  bool force = false;         // a read-only FMU is replaced instead of refused
};

// Adds the subcommand and its options to the command line.
CLI::App* addExportFmuCommand(CLI::App& app, ExportFmuCommand& command);
// Writes the FMU; an exit code of exit_codes.h.
int runExportFmu(const ExportFmuCommand& command, std::ostream& out, std::ostream& err);

}  // namespace trelvo::sim
