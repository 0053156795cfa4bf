// trelvo-sim SCENARIO: run a scenario, its signals into a CSV and a picture, a summary on the
// terminal. Its options are those of the program itself, without a subcommand.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace trelvo::sim {

struct RunCommand {
  std::string scenario;
  std::string csv;
  std::string plot;
  std::string component;
  std::vector<std::string> settings;  // OWNER.KEY=VALUE
  bool everyStep = false;
  bool units = false;   // the CSV's column names with their units
  bool strict = false;  // warnings of the parameters' check stop the run before it starts
  bool quiet = false;
  bool force = false;  // a read-only target is replaced instead of refused
};

// Adds the run's options to the program's command line.
void addRunOptions(CLI::App& app, RunCommand& command);
// Throws what loading the scenario and the run throw (SimulationError after the summary, the
// picture and the rows up to the failure), OutputError when the CSV or the picture cannot be
// written, and Interrupted when a stop came from outside.
int runScenario(const RunCommand& command, std::ostream& out, std::ostream& err);

}  // namespace trelvo::sim
