// The run command: the elements' texts checked, the scenario integrated, its rows streamed into
// the CSV, then the picture and the summary.
#include "commands/run_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>

#include "commands/element_checks.h"
#include "commands/exit_codes.h"
#include "commands/terminal.h"
#include "output/plot.h"
#include "output/report.h"
#include "run/failure_notes.h"
#include "run/signal_units.h"
#include "run/simulation.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

namespace {

// Up to this many attempted steps the step panel shows each one; beyond, it shows per slice of
// the run the range of the accepted steps and the smallest and largest rejected ones, which reads
// the same at a hundred thousand steps as at a thousand.
constexpr std::size_t kStepsShownOneByOne = 3000;
constexpr int kStepSlices = 800;

const char* const kCauses[] = {"accepted", "element", "convergence", "error"};

// One row per attempted step: its start, then its size in the column of how it ended.
void writeEachStep(const std::vector<StepRecord>& steps, std::ostream& out) {
  out << "t,accepted,element,convergence,error\n";
  for (const StepRecord& s : steps) {
    const int column = static_cast<int>(s.kind);
    out << numberToken(s.t);
    for (int c = 0; c < 4; ++c) out << ',' << (c == column ? numberToken(s.h) : "");
    out << '\n';
  }
}

// One row per slice: its middle, the median accepted step, then the smallest and largest step of
// each outcome in it.
void writeStepSlices(const std::vector<StepRecord>& steps, double endTime, std::ostream& out) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::array<double, 8>> slices(kStepSlices);
  std::vector<std::vector<double>> accepted(kStepSlices);
  for (auto& slice : slices) slice.fill(kNone);
  for (const StepRecord& s : steps) {
    const int at = std::clamp(static_cast<int>(s.t / endTime * kStepSlices), 0, kStepSlices - 1);
    auto& slice = slices[static_cast<std::size_t>(at)];
    const std::size_t c = 2 * static_cast<std::size_t>(s.kind);
    slice[c] = std::isnan(slice[c]) ? s.h : std::min(slice[c], s.h);
    slice[c + 1] = std::isnan(slice[c + 1]) ? s.h : std::max(slice[c + 1], s.h);
    if (s.kind == StepOutcome::Accepted) accepted[static_cast<std::size_t>(at)].push_back(s.h);
  }
  out << "t,median,accepted_min,accepted_max,element_min,element_max,convergence_min,"
         "convergence_max,error_min,error_max\n";
  for (int i = 0; i < kStepSlices; ++i) {
    std::vector<double>& h = accepted[static_cast<std::size_t>(i)];
    double median = kNone;
    if (!h.empty()) {
      std::nth_element(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(h.size() / 2), h.end());
      median = h[h.size() / 2];
    }
    out << numberToken((i + 0.5) * endTime / kStepSlices) << ','
        << (std::isnan(median) ? std::string() : numberToken(median));
    for (double v : slices[static_cast<std::size_t>(i)])
      out << ',' << (std::isnan(v) ? std::string() : numberToken(v));
    out << '\n';
  }
}

PlotPanel stepPanel(const RunResult& result, const std::string& stepsPath) {
  PlotPanel steps;
  steps.yLabel = "step [s]";
  steps.logY = true;
  if (result.steps.size() <= kStepsShownOneByOne) {
    steps.series.push_back({stepsPath, 1, 2, "accepted step", "points pt 7 ps 0.3"});
    steps.series.push_back({stepsPath, 1, 3, "rejected: element", "points pt 2 ps 0.8"});
    steps.series.push_back({stepsPath, 1, 4, "rejected: convergence", "points pt 6 ps 0.8"});
    steps.series.push_back({stepsPath, 1, 5, "rejected: error", "points pt 4 ps 0.8"});
    return steps;
  }
  PlotSeries band(stepsPath, 1, 3, "accepted steps (range)",
                  "filledcurves fs solid 0.35 noborder lc rgb '#9467bd'");
  band.y2Column = 4;
  steps.series.push_back(band);
  steps.series.push_back(
      {stepsPath, 1, 2, "median accepted step", "lines lw 1.5 lc rgb '#5b2c83'"});
  const char* marks[] = {"", "points pt 2 ps 0.6", "points pt 6 ps 0.6", "points pt 4 ps 0.6"};
  for (int cause = 1; cause < 4; ++cause)
    for (int edge = 0; edge < 2; ++edge)
      steps.series.push_back({stepsPath, 1, 3 + 2 * cause + edge,
                              edge == 0 ? std::string("rejected: ") + kCauses[cause] : "",
                              std::string(marks[cause]) + " lc " + std::to_string(cause + 1)});
  return steps;
}

// Picture of a run: one panel per signal with its unit, and the step sizes with the rejected
// attempts.
void plotRun(const RunResult& result, const Scenario& scenario, const std::string& title,
             const std::string& csvPath, const std::string& pngPath) {
  const PrivateFolder folder;
  const std::string stepsPath = folder.file("steps.csv");
  {
    std::ofstream steps(stepsPath);
    if (result.steps.size() <= kStepsShownOneByOne)
      writeEachStep(result.steps, steps);
    else
      writeStepSlices(result.steps, result.endTime, steps);
    if (!steps) throw PlotError(cannotWrite(stepsPath));
  }
  PlotRequest request;
  request.pngPath = pngPath;
  request.title = title;
  request.xLabel = "t [s]";
  for (std::size_t c = 0; c < result.columns.size(); ++c) {
    PlotPanel panel;
    panel.yLabel =
        withUnit(result.columns[c], signalUnit(scenario, componentCatalogue(), result.columns[c]));
    panel.series.push_back(
        {csvPath, 1, static_cast<int>(c) + 3, result.columns[c], "lines lw 1.5"});
    request.panels.push_back(panel);
  }
  request.panels.push_back(stepPanel(result, stepsPath));
  drawPlot(request);
}

// The samples into the CSV, and the time reached onto the terminal.
class RunRows : public SampleSink {
 public:
  RunRows(CsvWriter* csv, ProgressLine& progress) : csv_(csv), progress_(progress) {}
  void begin(const std::vector<std::string>& columns) override {
    if (csv_ != nullptr) csv_->begin(columns);
  }
  void add(const Sample& row) override {
    if (csv_ != nullptr) csv_->add(row);
    progress_.at(row.t);
  }

 private:
  CsvWriter* csv_;
  ProgressLine& progress_;
};

}  // namespace

void addRunOptions(CLI::App& app, RunCommand& command) {
  app.add_option("scenario", command.scenario, "scenario file (TOML)");
  app.add_option("-o,--output", command.csv,
                 "CSV of the chosen signals (default: the scenario's [output] file)");
  app.add_option("--plot", command.plot,
                 "draw the signals and the step sizes into this PNG (needs gnuplot)");
  app.add_flag("--every-step", command.everyStep,
               "sample every accepted step, not only the output times");
  app.add_flag("--units", command.units, "each CSV column name with its unit: cart.v [m/s]");
  app.add_flag("--strict", command.strict,
               "run nothing when the check of the elements' parameters warns (exit status 5)");
  app.add_option("--component", command.component,
                 "the component library (default: the one that came with this program)");
  app.add_flag("-q,--quiet", command.quiet, "no summary");
}

int runScenario(const RunCommand& command, std::ostream& out, std::ostream& err) {
  const Scenario scenario = loadScenarioFile(command.scenario);
  printWarnings(scenario.elements, err);
  const std::size_t checkWarnings = checkAndPrint(scenario, err);
  if (refusedUnderStrict(command.strict, checkWarnings, err)) return kExitWarnings;

  for (const std::string& path : {command.csv, command.plot})
    if (!path.empty()) requireWritablePlace(path);

  RunOptions options;
  options.componentPath = command.component;
  options.everyStep = command.everyStep;
  options.messageSink = messagePrinter(err);
  options.warningSink = [&err](const std::string& w) {
    err << "trelvo-sim: warning: " << w << '\n';
  };
  options.recordSteps = !command.plot.empty();

  // The rows go to the CSV as the run makes them; a picture without a CSV draws from a file of
  // the program's own.
  const std::string target = command.csv.empty() ? scenario.output.file : command.csv;
  std::unique_ptr<PrivateFolder> own;
  std::string csvPath = target;
  if (csvPath.empty() && !command.plot.empty()) {
    own = std::make_unique<PrivateFolder>();
    csvPath = own->file("samples.csv");
  }
  std::unique_ptr<CsvWriter> csv;
  if (!csvPath.empty()) csv = std::make_unique<CsvWriter>(csvPath);
  if (csv && command.units)
    csv->withUnits([&scenario](const std::string& column) {
      return signalUnit(scenario, componentCatalogue(), column);
    });
  ProgressLine progress(err, scenario.solver.endTime, !command.quiet && watchedTerminal(err));
  RunRows rows(csv.get(), progress);
  options.sampleSink = &rows;
  RunResult result;
  try {
    try {
      result = simulate(scenario, options);
    } catch (const RunInterrupted&) {
      throw;
    } catch (const SimulationError& e) {
      throw SimulationError(withDerivedSettings(scenario, e.what()));
    }
  } catch (...) {
    // A run that fails at a step leaves the rows it made up to there in the CSV.
    progress.clear();
    if (csv && !own) {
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
  if (!command.plot.empty()) {
    const std::string title = scenario.title.empty() ? baseName(command.scenario) : scenario.title;
    plotRun(result, scenario, title, csvPath, command.plot);
  }
  if (!command.quiet) {
    printSummary(result, command.scenario, out, checkWarnings);
    if (!own && csv) out << "csv        " << csvPath << " (" << csv->rows() << " rows)\n";
    if (!command.plot.empty()) out << "plot       " << command.plot << '\n';
  }
  return kExitOk;
}

}  // namespace trelvo::sim
