// What the commands print on the terminal beside their results: the component's messages as
// they arrive, and the host's warnings about a scenario.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "element/host_services.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

// Prints each message of the component on err.
std::function<void(const HostMessage&)> messagePrinter(std::ostream& err);

// The warnings that reading the elements left, one line each.
void printWarnings(const std::vector<ScenarioElement>& elements, std::ostream& err);

// The last part of a path ("run.toml" of "examples/run.toml").
std::string baseName(const std::string& path);

// True when err is the program's standard error and a person watches it on a terminal: only
// then do progress lines appear, since a log or a pipe would keep every redrawn line.
bool watchedTerminal(const std::ostream& err);

// One line on the terminal that tells how far a run has got ("t = 12.4 s of 40 s (31 %)"),
// redrawn in place a few times a second once the run has taken longer than a second; a short run
// shows nothing. Cleared by clear() or the destructor.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, double endTime, bool shown);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  void at(double t);
  void clear();

 private:
  std::ostream& err_;
  double endTime_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point started_, lastDrawn_;
};

}  // namespace trelvo::sim
