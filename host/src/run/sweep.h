// Parameter sweeps: one scenario run once per variant of some of its values, the runs spread over
// a pool of threads, and one table with a row of summary figures per run.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "scenario/scenario.h"

namespace trelvo::sim {

// One varied value: "OWNER.KEY" and the texts it takes in turn.
struct SweepKey {
  std::string owner;
  std::string key;
  std::vector<std::string> values;
  std::string label() const { return owner + "." + key; }
};

// "OWNER.KEY=LIST". LIST is "a,b,c", a linear range "FROM:TO:N" or a logarithmic one
// "FROM:TO:N:log", N points with both ends included. Throws std::invalid_argument.
SweepKey parseSweepKey(const std::string& setting);

// The variants in the order of the table: every combination of the keys' values (the first key
// varying slowest), or with zip the i-th value of every key together (all lists equally long).
std::vector<std::vector<ScenarioOverride>> sweepVariants(const std::vector<SweepKey>& keys,
                                                         bool zip);

struct SweepOptions {
  std::string scenarioPath;
  std::vector<SweepKey> keys;
  bool zip = false;
  int threads = 0;            // 0: one per core
  std::string componentPath;  // empty: the component beside the program
  // Called on the calling thread as runs finish: how many are done, of how many.
  std::function<void(int, int)> progress;
};

// The table: the varied keys, then "status" ("ok", or why the run failed), then the figures.
struct SweepTable {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // cells as written; an empty cell has no value
  int failed = 0;
  int threads = 0;
  double seconds = 0.0;
  int column(const std::string& name) const;  // -1 when absent
};

// The table's columns: the varied keys, "status", the number of accepted and rejected steps, the
// largest energy balance error (J), and per element its peak |DF|, largest and smallest DS and
// the rebound ratio of its first contact.
// Throws ScenarioError for the scenario's mistakes and those of the keys.
std::vector<std::string> sweepColumns(const SweepOptions& options);

// Runs every variant; a variant that fails gets its reason in "status" and no figures. Throws
// ScenarioError and ComponentError for what stops every run (the scenario, the component).
SweepTable runSweep(const SweepOptions& options);

struct SharedComponent;
// The pieces of a sweep for a caller that spreads the runs itself (over processes or machines):
// the table's columns for a scenario text and its keys, and one variant's row (its values, then
// "ok" and the run's figures, or why the run failed), which runSweep writes alike.
std::vector<std::string> sweepColumns(const std::string& text, const std::string& path,
                                      const std::vector<SweepKey>& keys, bool zip);
std::vector<std::string> sweepRow(const std::string& text, const std::string& path,
                                  const std::vector<ScenarioOverride>& variant,
                                  const SharedComponent& component);

void writeSweepTable(const SweepTable& table, std::ostream& out, bool header = true);

// One command line per run for GNU parallel, after a first one that prints the header, so that
// "parallel -k < FILE > table.csv" gives the table that runSweep writes.
void writeSweepJobs(const SweepOptions& options, const std::string& program, std::ostream& out);

}  // namespace trelvo::sim
