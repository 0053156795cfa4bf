// Parameter sweeps: one scenario run once per variant of some of its values, the runs spread over
// a pool of threads, and one table with a row of summary figures per run.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "element/element_catalogue.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

// One varied value: "OWNER.KEY" and the texts it takes in turn.
struct SweepKey {
  std::string owner;
  std::string key;
  std::vector<std::string> values;
  bool logarithmic = false;  // a FROM:TO:N:log range, drawn on a log axis
  std::string label() const { return owner + "." + key; }
};

// "OWNER.KEY=LIST". LIST is "a,b,c", a linear range "FROM:TO:N" or a logarithmic one
// "FROM:TO:N:log", N points with both ends included. Throws std::invalid_argument.
SweepKey parseSweepKey(const std::string& setting);

// The variants in the order of the table: every combination of the keys' values (the first key
// varying slowest), or with zip the i-th value of every key together (all lists equally long).
std::vector<std::vector<ScenarioOverride>> sweepVariants(const std::vector<SweepKey>& keys,
                                                         bool zip);

// Every key against the scenario before anything runs: its owner must be an element, a node or
// "solver", and the key one that owner has (an element's parameter by the catalogue's names, a
// node's mass, velocity or position as its kind allows, a solver setting). Throws
// std::invalid_argument naming the key, its owner and the nearest valid key: a misspelt --set is a
// mistake of the command line, not a run that fails.
void checkSweepKeys(const Scenario& scenario, const std::vector<SweepKey>& keys,
                    const std::vector<std::string>& parameterNames);

struct SweepOptions {
  std::string scenarioPath;
  std::vector<SweepKey> keys;
  bool zip = false;
  int threads = 0;            // 0: one per core
  std::string componentPath;  // empty: the component beside the program
  // Called on the calling thread as runs finish: how many are done, of how many.
  std::function<void(int, int)> progress;
  // Polled as RunOptions::interrupted in every run, and before each run starts: true ends the
  // sweep with the runs that finished.
  std::function<bool()> interrupted;
};

// The table: the varied keys, then "status" ("ok", or why the run failed), then the figures.
struct SweepTable {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // cells as written; an empty cell has no value
  int failed = 0;
  int threads = 0;
  bool interrupted = false;  // stopped from outside: only the runs that finished have rows
  int finished = 0;          // runs that finished
  double seconds = 0.0;
  int column(const std::string& name) const;  // -1 when absent
};

// The table's columns: the varied keys, "status", the number of accepted and rejected steps, the
// largest energy balance error (J), and per element its peak |DF|, largest and smallest DS and
// the rebound ratio of its first contact.
// Throws ScenarioError for the scenario's mistakes; the keys are checkSweepKeys' to check.
std::vector<std::string> sweepColumns(const SweepOptions& options);

// Runs every variant; a variant that fails gets its reason in "status" and no figures. Throws
// ScenarioError and ComponentError for what stops every run (the scenario, the component), and
// std::invalid_argument for a key the scenario does not have.
SweepTable runSweep(const SweepOptions& options);

struct SharedComponent;
// The pieces of a sweep for a caller that spreads the runs itself (over processes or machines):
// the table's columns for a scenario text and its keys, and one variant's row (its values, then
// "ok" and the run's figures, or why the run failed), which runSweep writes alike. The run asks
// `interrupted`, when given, as RunOptions::interrupted; a run stopped so says where in the row.
std::vector<std::string> sweepColumns(const std::string& text, const std::string& path,
                                      const std::vector<SweepKey>& keys, bool zip);
std::vector<std::string> sweepRow(const std::string& text, const std::string& path,
                                  const std::vector<ScenarioOverride>& variant,
                                  const SharedComponent& component,
                                  const std::function<bool()>& interrupted = {});

// Each distinct parameter text that an element takes over the variants, once, for the checks
// before the sweep runs: the element as that variant has it, its settings that a key gives
// placed at "--set OWNER.KEY=VALUE". A variant whose scenario cannot be read is left out (its
// row says why).
struct SweepElementText {
  ScenarioElement element;
  std::string text;
};
std::vector<SweepElementText> sweepElementTexts(const SweepOptions& options,
                                                const Catalogue& catalogue);

// The unit of a column of the table ("" for a count, a ratio or the status).
std::string sweepColumnUnit(const Scenario& scenario, const Catalogue& catalogue,
                            const std::vector<SweepKey>& keys, const std::string& column);

// units: each column name with its unit in brackets ("stop.C [N/m]").
void writeSweepTable(const SweepTable& table, std::ostream& out, bool header = true,
                     const std::vector<std::string>& units = {});

// One command line per run for GNU parallel, after a first one that prints the header, so that
// "parallel -k < FILE > table.csv" gives the table that runSweep writes.
void writeSweepJobs(const SweepOptions& options, const std::string& program, std::ostream& out);

}  // namespace trelvo::sim
