// The "sweep" command of trelvo-sim: its options and what it does with them.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace trelvo::sim {

struct SweepCommand {
  std::string scenario;
  std::vector<std::string> settings;  // OWNER.KEY=LIST
  bool zip = false;
  int threads = 0;
  std::string csv;
  std::string plot;
  std::string figure;
  std::string over;
  std::string emitJobs;
  std::string component;
  bool units = false;   // the table's column names with their units
  bool strict = false;  // warnings of the parameters' check stop the sweep before it starts
  bool quiet = false;
  bool headerOnly = false;
  bool noHeader = false;
  bool force = false;  // a read-only target is replaced instead of refused
};

CLI::App* addSweepCommand(CLI::App& app, SweepCommand& command);
// Throws what the scenario, the keys and the component throw, OutputError when the table or the
// picture cannot be written, and Interrupted when a stop came from outside; a sweep in which a
// run failed returns kExitSimulation.
int runSweepCommand(const SweepCommand& command, std::ostream& out, std::ostream& err);

}  // namespace trelvo::sim
