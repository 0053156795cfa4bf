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

// One line on the terminal that tells how far a run has got ("t = 12.4 s of 40 s (31 %)"), and
// before it how far its set-up has got, redrawn in place a few times a second once the command
// has taken longer than a second; a short run shows nothing. Cleared by clear() or the destructor.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, double endTime, bool shown);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  void at(double t);
  // Before the run: how far its set-up has got ("setting up: creating the instances 20480 of
  // 100000"); a stage without a count (total 0) is named alone.
  void stage(const char* what, std::size_t done, std::size_t total);
  void clear();

 private:
  std::ostream& err_;
  double endTime_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point started_, lastDrawn_;
  // Whether a line is due now; the seconds so far.
  bool due(double& seconds);
  void draw(const char* line);
};

}  // namespace trelvo::sim
