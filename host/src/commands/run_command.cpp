// The run command: the scenario integrated, its rows streamed into the CSV, then the picture and
// the summary.
#include "commands/run_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <memory>

#include "commands/exit_codes.h"
#include "commands/terminal.h"
#include "output/plot.h"
#include "output/report.h"
#include "run/simulation.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

namespace {

// Picture of a run: one panel per signal, and the step sizes with the rejected attempts.
void plotRun(const RunResult& result, const std::string& title, const std::string& csvPath,
             const std::string& pngPath) {
  // The step sizes get a file of their own beside the PNG: run.png gives run.png.steps.csv,
  // removed again whether drawPlot succeeds or throws.
  const std::string stepsPath = pngPath + ".steps.csv";
  {
    // The enclosing block closes the stream, so the rows have left its buffer before drawPlot
    // works on the file.
    std::ofstream steps(stepsPath);
    if (!steps) throw PlotError("cannot write " + stepsPath);
    steps << "t,accepted,element,convergence,error\n";
    for (const StepRecord& s : result.steps) {
      // The value of kind picks the one column that gets the step size; the others stay empty, so
      // each outcome plots as its own series. Kind 2 with t = 0.5 and h = 0.01 gives
      // "0.5,,,0.01,".
      const int column = static_cast<int>(s.kind);
      steps << s.t;
      for (int c = 0; c < 4; ++c) {
        steps << ',';
        if (c == column) steps << s.h;
      }
      steps << '\n';
    }
  }
  PlotRequest request;
  request.pngPath = pngPath;
  request.title = title;
  request.xLabel = "t [s]";
  for (std::size_t c = 0; c < result.columns.size(); ++c) {
    PlotPanel panel;
    panel.yLabel = result.columns[c];
    // Plot columns count from 1 and the signals start at the third, so signal c = 0 is read from
    // column 3.
    panel.series.push_back(
        {csvPath, 1, static_cast<int>(c) + 3, result.columns[c], "lines lw 1.5"});
    request.panels.push_back(panel);
  }
  PlotPanel steps;
  steps.yLabel = "step [s]";
  steps.logY = true;
  // Columns 2 to 5 must keep the order of the header written above.
  steps.series.push_back({stepsPath, 1, 2, "accepted step", "points pt 7 ps 0.3"});
  steps.series.push_back({stepsPath, 1, 3, "rejected: element", "points pt 2 ps 0.8"});
  steps.series.push_back({stepsPath, 1, 4, "rejected: convergence", "points pt 6 ps 0.8"});
  steps.series.push_back({stepsPath, 1, 5, "rejected: error", "points pt 4 ps 0.8"});
  request.panels.push_back(steps);
  try {
    drawPlot(request);
  } catch (...) {
    std::remove(stepsPath.c_str());
    throw;
  }
  std::remove(stepsPath.c_str());
}

}  // namespace

// The options are bound to the fields of command by reference, so command must stay alive until
// parsing is done.
void addRunOptions(CLI::App& app, RunCommand& command) {
  app.add_option("scenario", command.scenario, "scenario file (TOML)");
  app.add_option("-o,--output", command.csv,
                 "CSV of the chosen signals (default: the scenario's [output] file)");
  app.add_option("--plot", command.plot,
                 "draw the signals and the step sizes into this PNG (needs gnuplot)");
  app.add_flag("--every-step", command.everyStep,
               "sample every accepted step, not only the output times");
  app.add_option("--component", command.component,
                 "the component library (default: the one beside this program)");
  app.add_flag("-q,--quiet", command.quiet, "no summary");
}

// Exceptions from loading the scenario and from simulate pass to the caller; a failure to open or
// finish the CSV or to draw the picture is reported here as kExitOutput.
int runScenario(const RunCommand& command, std::ostream& out, std::ostream& err) {
  const Scenario scenario = loadScenarioFile(command.scenario);
  printWarnings(scenario.elements, err);
  RunOptions options;
  options.componentPath = command.component;
  options.everyStep = command.everyStep;
  options.messageSink = messagePrinter(err);
  options.warningSink = [&err](const std::string& w) {
    err << "trelvo-sim: warning: " << w << '\n';
  };
  options.recordSteps = !command.plot.empty();

  // The rows go to the CSV as the run makes them; a picture without a CSV gets one for the while.
  std::string csvPath = command.csv.empty() ? scenario.output.file : command.csv;
  // True only if neither -o nor the scenario names a CSV: --plot run.png then uses
  // run.png.data.csv.
  const bool temporary = csvPath.empty() && !command.plot.empty();
  if (temporary) csvPath = command.plot + ".data.csv";
  std::unique_ptr<CsvWriter> csv;
  // Opening comes before simulate, so a path that cannot be opened ends the command before any
  // integration.
  try {
    if (!csvPath.empty()) csv = std::make_unique<CsvWriter>(csvPath);
  } catch (const std::exception& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitOutput;
  }
  // Null when no CSV is wanted. The writer stays owned by csv, which must outlive simulate.
  options.sampleSink = csv.get();
  RunResult result;
  try {
    result = simulate(scenario, options);
  } catch (...) {
    // A run that fails leaves the rows it made in the CSV, but no temporary file behind.
    if (temporary) {
      // The writer is destroyed before the removal, because Windows does not delete a file that is
      // still open.
      csv.reset();
      std::remove(csvPath.c_str());
    }
    throw;
  }

  try {
    // The CSV has to be finished first, since plotRun reads it by its path.
    if (csv) csv->finish();
    if (!command.plot.empty()) {
      const std::string title =
          scenario.title.empty() ? baseName(command.scenario) : scenario.title;
      try {
        plotRun(result, title, csvPath, command.plot);
      } catch (...) {
        if (temporary) std::remove(csvPath.c_str());
        throw;
      }
      if (temporary) std::remove(csvPath.c_str());
    }
  } catch (const std::exception& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitOutput;
  }
  if (!command.quiet) {
    printSummary(result, command.scenario, out);
    if (!temporary && csv) out << "csv        " << csvPath << " (" << csv->rows() << " rows)\n";
    if (!command.plot.empty()) out << "plot       " << command.plot << '\n';
  }
  return kExitOk;
}

}  // namespace trelvo::sim
