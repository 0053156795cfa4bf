// The run command: the elements' texts checked, the scenario integrated, its rows streamed into
// the CSV, then the picture and the summary. A run that fails at a step still gives its summary,
// its picture and its rows up to the failure; one stopped from outside leaves what the user had.
#include "commands/run_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "commands/element_checks.h"
#include "commands/exit_codes.h"
#include "commands/terminal.h"
#include "output/interruption.h"
#include "output/report.h"
#include "output/run_plot.h"
#include "run/failure_notes.h"
#include "run/signal_units.h"
#include "run/simulation.h"
#include "run/sweep.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

namespace {

namespace fs = std::filesystem;

// The rows into the CSV (and into a copy of our own when the picture cannot read the CSV back),
// the steps between them into the picture's envelope, and the time reached onto the terminal.
class RunRows : public SampleSink {
 public:
  RunRows(std::vector<CsvWriter*> writers, StepEnvelope* envelope, ProgressLine& progress)
      : writers_(std::move(writers)), envelope_(envelope), progress_(progress) {}
  void begin(const std::vector<std::string>& columns) override {
    for (CsvWriter* csv : writers_) csv->begin(columns);
  }
  void add(const Sample& row) override {
    for (CsvWriter* csv : writers_) csv->add(row);
    if (envelope_ != nullptr) envelope_->row(row);
    progress_.at(row.t);
  }
  void between(const Sample& step) override {
    if (envelope_ != nullptr) envelope_->between(step);
    progress_.at(step.t);
  }

 private:
  std::vector<CsvWriter*> writers_;
  StepEnvelope* envelope_;
  ProgressLine& progress_;
};

// The values --set gives, each a single value by the sweep's rule, checked against the scenario
// before it is read with them.
std::vector<ScenarioOverride> runOverrides(const RunCommand& command, const std::string& text) {
  std::vector<SweepKey> keys;
  for (const std::string& setting : command.settings) {
    SweepKey key = parseSweepKey(setting);
    if (key.values.size() != 1)
      throw std::invalid_argument("--set " + setting +
                                  ": a run takes one value (sweep runs a list)");
    keys.push_back(std::move(key));
  }
  std::vector<ScenarioOverride> overrides;
  if (keys.empty()) return overrides;
  checkSweepKeys(parseScenario(text, command.scenario), keys,
                 componentCatalogue().parameterNames());
  for (const SweepKey& key : keys) overrides.push_back({key.owner, key.key, key.values.front()});
  return overrides;
}

// The scenario as the command line gives it: the file with the values of --set, each setting
// that a --set gives placed there for the checks' warnings.
Scenario scenarioOf(const RunCommand& command) {
  const std::string text = readScenarioText(command.scenario);
  const std::vector<ScenarioOverride> overrides = runOverrides(command, text);
  Scenario scenario = parseScenario(text, command.scenario, overrides);
  for (ScenarioElement& element : scenario.elements)
    for (ParameterSetting& setting : element.settings)
      for (const ScenarioOverride& o : overrides)
        if (o.owner == element.name && o.key == setting.keyword)
          setting.where = {"--set " + o.label() + "=" + o.value, 0};
  return scenario;
}

// Where the CSV goes: -o as given (from the current folder), else the scenario's [output] file,
// which a relative path names from the scenario's own folder.
std::string csvTarget(const RunCommand& command, const Scenario& scenario) {
  if (!command.csv.empty()) return command.csv;
  const std::string& file = scenario.output.file;
  if (file.empty() || isStandardOutput(file) || fs::path(file).is_absolute()) return file;
  return (fs::path(command.scenario).parent_path() / file).lexically_normal().string();
}

// What stays of the targets after a stop: "out.csv kept as it was", and where the rows went
// when the CSV was written straight to a device or a pipe.
std::string keptText(const CsvWriter* csv, const std::string& plot) {
  std::vector<std::string> kept;
  std::string sent;
  if (csv != nullptr && csv->direct())
    sent = "the rows up to there went to " +
           (isStandardOutput(csv->path()) ? std::string("standard output") : csv->path());
  else if (csv != nullptr)
    kept.push_back(csv->path());
  if (!plot.empty() && !isStandardOutput(plot)) kept.push_back(plot);
  std::string text;
  if (kept.size() == 1) text = kept.front() + " kept as it was";
  if (kept.size() == 2) text = kept[0] + " and " + kept[1] + " kept as they were";
  if (!sent.empty()) text += (text.empty() ? "" : "; ") + sent;
  return text.empty() ? "nothing written" : text;
}

std::vector<std::string> columnUnits(const RunResult& result, const Scenario& scenario) {
  std::vector<std::string> units;
  for (const std::string& column : result.columns)
    units.push_back(signalUnit(scenario, componentCatalogue(), column));
  return units;
}

}  // namespace

void addRunOptions(CLI::App& app, RunCommand& command) {
  app.add_option("scenario", command.scenario, "scenario file (TOML)");
  app.add_option("-o,--output", command.csv,
                 "CSV of the chosen signals; - for standard output (default: the scenario's "
                 "[output] file, from the scenario's folder)");
  app.add_option("--plot", command.plot,
                 "draw the signals and the step sizes into this PNG (needs gnuplot)");
  // One value each time: "--set stop.C=2e4 rig.toml" leaves the scenario to the positional.
  app.add_option("--set", command.settings,
                 "OWNER.KEY=VALUE: an element's parameter, a node's key or solver.KEY, as sweep "
                 "takes them (repeatable)")
      ->allow_extra_args(false);
  app.add_flag("--every-step", command.everyStep,
               "sample every accepted step, not only the output times");
  app.add_flag("--units", command.units, "each CSV column name with its unit: cart.v [m/s]");
  app.add_flag("--strict", command.strict,
               "run nothing when the check of the elements' parameters warns (exit status 5)");
  app.add_flag("--force", command.force,
               "replace a read-only CSV or picture (keeping its mode) instead of refusing");
  app.add_option("--component", command.component,
                 "the component library (default: the one that came with this program)");
  app.add_flag("-q,--quiet", command.quiet, "no summary");
}

int runScenario(const RunCommand& command, std::ostream& out, std::ostream& err) {
  const Scenario scenario = scenarioOf(command);
  printWarnings(scenario.elements, err);
  const std::size_t checkWarnings = checkAndPrint(scenario, err);
  if (refusedUnderStrict(command.strict, checkWarnings, err)) return kExitWarnings;

  const std::string target = csvTarget(command, scenario);
  if (isStandardOutput(target) && isStandardOutput(command.plot))
    throw std::invalid_argument("the CSV and the picture cannot both go to standard output");
  OutputOptions outputs;
  outputs.force = command.force;
  outputs.standardOutput = &out;
  for (const std::string& path : {target, command.plot})
    if (!path.empty()) requireWritablePlace(path, outputs);
  // With the rows or the picture on standard output, the summary goes to standard error.
  std::ostream& report = isStandardOutput(target) || isStandardOutput(command.plot) ? err : out;

  ProgressLine progress(err, scenario.solver.endTime, !command.quiet && watchedTerminal(err));
  RunOptions options;
  options.componentPath = command.component;
  options.everyStep = command.everyStep;
  options.messageSink = messagePrinter(err);
  options.warningSink = [&err](const std::string& w) {
    err << "trelvo-sim: warning: " << w << '\n';
  };
  options.recordSteps = !command.plot.empty();
  options.interrupted = [] { return interruptRequested(); };
  options.setUpProgress = [&](const char* stage, std::size_t done, std::size_t total) {
    if (interruptRequested())
      throw Interrupted(
          "interrupted while setting up the run; " +
          (target.empty() ? std::string("nothing written") : target + " kept as it was"));
    progress.stage(stage, done, total);
  };

  // The rows go to the CSV as the run makes them; a picture draws from a file of the program's own
  // when there is no CSV or it cannot be read back (a device, a pipe).
  std::unique_ptr<CsvWriter> csv;
  if (!target.empty()) csv = std::make_unique<CsvWriter>(target, outputs);
  if (csv && command.units)
    csv->withUnits([&scenario](const std::string& column) {
      return signalUnit(scenario, componentCatalogue(), column);
    });
  std::unique_ptr<PrivateFolder> own;
  std::unique_ptr<CsvWriter> plotRows;
  std::unique_ptr<StepEnvelope> envelope;
  if (!command.plot.empty()) {
    own = std::make_unique<PrivateFolder>();
    if (!csv || csv->direct()) plotRows = std::make_unique<CsvWriter>(own->file("rows.csv"));
    if (!command.everyStep && !scenario.output.everyStep)
      envelope = std::make_unique<StepEnvelope>(own->file("envelope.csv"));
  }
  std::vector<CsvWriter*> writers;
  for (CsvWriter* w : {csv.get(), plotRows.get()})
    if (w != nullptr) writers.push_back(w);
  RunRows rows(writers, envelope.get(), progress);
  options.sampleSink = &rows;

  Simulation simulation(scenario, options);
  RunResult result;
  std::string failure;
  try {
    result = simulation.run();
  } catch (const RunInterrupted& e) {
    progress.clear();
    // The CSV is not committed: its .part goes, and what the user had stays.
    throw Interrupted(std::string(e.what()) + "; " + keptText(csv.get(), command.plot));
  } catch (const SimulationError& e) {
    // The rows, the summary and the picture up to the failure, then the failure itself.
    failure = withDerivedSettings(scenario, e.what());
    result = simulation.finish();
  } catch (...) {
    progress.clear();
    if (csv) {
      try {
        csv->finish();
      } catch (const OutputError& e) {
        err << "trelvo-sim: " << e.what() << '\n';
      }
    }
    throw;
  }
  progress.clear();

  if (csv) csv->finish();
  if (plotRows) plotRows->finish();
  if (envelope) envelope->finish();
  if (!command.plot.empty()) {
    RunPicture picture;
    picture.title = scenario.title.empty() ? baseName(command.scenario) : scenario.title;
    if (!failure.empty())
      picture.title += " (failed at t = " + numberToken(simulation.time()) + " s)";
    picture.csvPath = plotRows ? plotRows->path() : csv->path();
    picture.envelopePath = envelope ? envelope->path() : "";
    picture.pngPath = command.plot;
    picture.output = outputs;
    picture.units = columnUnits(result, scenario);
    plotRun(result, picture);
  }
  if (!command.quiet) {
    printSummary(result, command.scenario, report, checkWarnings);
    if (csv) {
      report << "csv        "
             << (isStandardOutput(csv->path()) ? std::string("standard output") : csv->path())
             << " (" << csv->rows() << (csv->rows() == 1 ? " row" : " rows");
      if (!failure.empty())
        report << ", up to t = " << numberToken(csv->lastTime()) << " s where the run failed";
      report << ")\n";
    }
    if (!command.plot.empty())
      report << "plot       "
             << (isStandardOutput(command.plot) ? std::string("standard output") : command.plot)
             << (failure.empty() ? "" : " (up to the failure)") << '\n';
  }
  if (!failure.empty()) {
    if (csv && command.quiet)
      err << "trelvo-sim: " << csv->path()
          << " holds the rows up to t = " << numberToken(csv->lastTime()) << " s\n";
    throw SimulationError(failure);
  }
  return kExitOk;
}

}  // namespace trelvo::sim
