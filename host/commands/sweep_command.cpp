// The sweep command: the keys and the elements' texts checked before the first run, the runs on
// the pool, then the table, the picture and the summary; a sweep in which a run failed says so in
// its exit status.
#include "commands/sweep_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "commands/element_checks.h"
#include "commands/exit_codes.h"
#include "commands/terminal.h"
#include "element/component_library.h"
#include "output/interruption.h"
#include "output/plot.h"
#include "output/report.h"
#include "run/signal_units.h"
#include "run/sweep.h"

namespace trelvo::sim {

namespace {

SweepOptions sweepOptions(const SweepCommand& command) {
  SweepOptions options;
  options.scenarioPath = command.scenario;
  for (const std::string& setting : command.settings)
    options.keys.push_back(parseSweepKey(setting));
  options.zip = command.zip;
  options.threads = command.threads;
  options.componentPath = command.component;
  return options;
}

// A bar that rewrites its own line; only where a person watches the terminal.
void drawProgress(std::ostream& err, int done, int total) {
  constexpr int kWidth = 40;
  const int filled = total > 0 ? done * kWidth / total : kWidth;
  err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
      << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << done << "/" << total
      << " runs" << (done == total ? "\n" : "") << std::flush;
}

std::string absolute(const std::string& path) {
  return path.empty() ? path : std::filesystem::absolute(path).string();
}

std::string programPath() {
#if defined(_WIN32)
  return programDirectory() + "trelvo-sim.exe";
#else
  return programDirectory() + "trelvo-sim";
#endif
}

// A cell as a number for the picture; false for an empty cell or one in the element's own
// syntax ("1.5k"), which is left out.
bool cellNumber(const std::string& cell, double& value) {
  if (cell.empty()) return false;
  char* end = nullptr;
  value = std::strtod(cell.c_str(), &end);
  return end == cell.c_str() + cell.size();
}

// The figure over the key: one line, or over a grid one line per value of the other keys, each
// labelled with those values; over a log range on a log axis.
void plotSweep(const SweepTable& table, const SweepCommand& command, const Scenario& scenario,
               const std::vector<SweepKey>& keys, const OutputOptions& outputs) {
  const std::string over = command.over.empty() ? keys.front().label() : command.over;
  std::string figure = command.figure;
  if (figure.empty()) {
    const int status = table.column("status");
    figure = table.columns[static_cast<std::size_t>(status) + 4];  // the first element's peak_DF
  }
  const int x = table.column(over), y = table.column(figure);
  if (x < 0 || x >= static_cast<int>(keys.size()))
    throw std::invalid_argument("--over " + over + ": not a varied key");
  if (y < 0) throw std::invalid_argument("--figure " + figure + ": the table has no such column");
  const Catalogue& catalogue = componentCatalogue();
  PlotRequest request;
  request.pngPath = command.plot;
  request.output = outputs;
  request.title = figure + " over " + over;
  request.xLabel = withUnit(over, sweepColumnUnit(scenario, catalogue, keys, over));
  request.logX = keys[static_cast<std::size_t>(x)].logarithmic;
  PlotPanel panel;
  panel.yLabel = withUnit(figure, sweepColumnUnit(scenario, catalogue, keys, figure));
  // Zipped keys vary together: one line. Over a grid, the other keys' values name each line.
  // Each value with its unit: "cart.velocity = 1 m/s".
  std::vector<std::string> keyUnits;
  for (const SweepKey& key : keys)
    keyUnits.push_back(sweepColumnUnit(scenario, catalogue, keys, key.label()));
  std::vector<std::string> lineNames;
  std::map<std::string, std::vector<std::array<double, 2>>> lines;
  for (const auto& row : table.rows) {
    std::string name;
    if (!command.zip)
      for (std::size_t k = 0; k < keys.size(); ++k)
        if (static_cast<int>(k) != x)
          name += (name.empty() ? "" : ", ") + keys[k].label() + " = " + row[k] +
                  (keyUnits[k].empty() ? "" : " " + keyUnits[k]);
    double px = 0.0, py = 0.0;
    if (!cellNumber(row[static_cast<std::size_t>(x)], px) ||
        !cellNumber(row[static_cast<std::size_t>(y)], py))
      continue;
    if (lines.find(name) == lines.end()) lineNames.push_back(name);
    lines[name].push_back({px, py});
  }
  // A point type and a dash of each line's own, so that lines that coincide both stay in sight.
  const int points[] = {7, 5, 9, 11, 13};
  for (std::size_t l = 0; l < lineNames.size(); ++l) {
    const std::string& name = lineNames[l];
    PlotSeries series;
    series.title = name.empty() ? panel.yLabel : name;
    series.style = "linespoints pt " + std::to_string(points[l % 5]) + " ps 0.8 dt " +
                   std::to_string(l % 5 + 1) + " lw " + (l == 0 ? "2" : "1.5");
    series.points = lines[name];
    std::sort(series.points.begin(), series.points.end());
    panel.series.push_back(series);
  }
  if (panel.series.empty())
    throw PlotError("--plot: no run gave " + figure + " over numbers of " + over);
  request.panels.push_back(panel);
  drawPlot(request);
}

// The checks of every distinct text an element takes in the sweep; the number of warnings.
std::size_t checkSweepTexts(const SweepOptions& options, const Scenario& base, std::ostream& err) {
  TextChecks checks;
  for (const SweepElementText& t : sweepElementTexts(options, componentCatalogue()))
    checks.addElement(base, t.element, t.text);
  return printCheckWarnings(checks, err);
}

std::vector<std::string> columnUnits(const SweepTable& table, const Scenario& base,
                                     const std::vector<SweepKey>& keys) {
  std::vector<std::string> units;
  for (const std::string& column : table.columns)
    units.push_back(sweepColumnUnit(base, componentCatalogue(), keys, column));
  return units;
}

}  // namespace

CLI::App* addSweepCommand(CLI::App& app, SweepCommand& command) {
  CLI::App* sweep = app.add_subcommand(
      "sweep", "run a scenario once per variant of some of its values, on all cores");
  sweep->add_option("scenario", command.scenario, "scenario file (TOML)")->required();
  sweep
      ->add_option("--set", command.settings,
                   "OWNER.KEY=LIST: an element's parameter, a node's key or solver.KEY; LIST is "
                   "a,b,c or FROM:TO:N or FROM:TO:N:log (repeatable)")
      ->allow_extra_args(false);  // one value each time: the scenario may follow
  sweep->add_flag("--zip", command.zip, "vary the keys together instead of over their grid");
  sweep->add_option("-j,--jobs", command.threads, "threads (default: one per core)")
      ->check(CLI::Range(1, 4096));
  sweep->add_option("-o,--output", command.csv,
                    "CSV of the table; - for standard output (default: the terminal)");
  sweep->add_option("--plot", command.plot, "draw a figure over a varied key into this PNG");
  sweep->add_option("--figure", command.figure,
                    "the column to draw (default: the first element's peak_DF)");
  sweep->add_option("--over", command.over, "the varied key to draw it over (default: the first)");
  sweep->add_option("--emit-jobs", command.emitJobs,
                    "write one command per run for GNU parallel instead of running");
  sweep->add_option("--component", command.component, "the component library");
  sweep->add_flag("--units", command.units, "each column name with its unit: stop.C [N/m]");
  sweep->add_flag("--strict", command.strict,
                  "run nothing when the check of the elements' parameters warns (exit status 5)");
  sweep->add_flag("-q,--quiet", command.quiet, "no progress bar and no summary");
  sweep->add_flag("--header-only", command.headerOnly, "print only the table's header");
  sweep->add_flag("--no-header", command.noHeader, "leave the table's header out");
  sweep->add_flag("--force", command.force,
                  "replace a read-only table, picture or job file (keeping its mode)");
  return sweep;
}

int runSweepCommand(const SweepCommand& command, std::ostream& out, std::ostream& err) {
  SweepOptions options = sweepOptions(command);
  OutputOptions outputs;
  outputs.force = command.force;
  outputs.standardOutput = &out;
  // A misspelt key is the command line's mistake, told before anything runs or is written.
  const Scenario base = loadScenarioFile(options.scenarioPath);
  checkSweepKeys(base, options.keys, componentCatalogue().parameterNames());
  sweepVariants(options.keys, options.zip);  // lists that --zip cannot pair
  if (command.headerOnly) {
    SweepTable header;
    header.columns = sweepColumns(options);
    writeSweepTable(
        header, out, true,
        command.units ? columnUnits(header, base, options.keys) : std::vector<std::string>{});
    return kExitOk;
  }
  // The jobs of --emit-jobs check their texts as they run; emitting them runs nothing.
  if (!command.emitJobs.empty()) {
    sweepColumns(options);  // the scenario is checked before any job is written
    options.scenarioPath = absolute(options.scenarioPath);
    options.componentPath =
        absolute(options.componentPath.empty() ? defaultComponentPath() : options.componentPath);
    requireWritablePlace(command.emitJobs, outputs);
    ReplacingFile jobs(command.emitJobs, outputs);
    writeSweepJobs(options, programPath(), jobs.open());
    jobs.commit();
    if (!command.quiet && !isStandardOutput(command.emitJobs))
      out << "jobs       " << command.emitJobs << " ("
          << sweepVariants(options.keys, options.zip).size()
          << " runs and a header); run them with\n           parallel -k < " << command.emitJobs
          << " > table.csv   (add --sshlogin to spread them over hosts)\n";
    return kExitOk;
  }
  if (isStandardOutput(command.csv) && isStandardOutput(command.plot))
    throw std::invalid_argument("the table and the picture cannot both go to standard output");
  for (const std::string& path : {command.csv, command.plot})
    if (!path.empty()) requireWritablePlace(path, outputs);
  const std::size_t checkWarnings = checkSweepTexts(options, base, err);
  if (refusedUnderStrict(command.strict, checkWarnings, err)) return kExitWarnings;
  if (!command.quiet && watchedTerminal(err))
    options.progress = [&err](int done, int total) { drawProgress(err, done, total); };
  options.interrupted = [] { return interruptRequested(); };
  const SweepTable table = runSweep(options);
  if (table.interrupted) {
    if (options.progress) err << '\n';
    std::string kept;
    for (const std::string& path : {command.csv, command.plot})
      if (!path.empty() && !isStandardOutput(path)) kept += (kept.empty() ? "; " : " and ") + path;
    throw Interrupted("sweep interrupted after " + std::to_string(table.finished) + " of " +
                      std::to_string(table.rows.size()) + " runs" +
                      (kept.empty() ? "; nothing written" : kept + " kept as before"));
  }
  const std::vector<std::string> units =
      command.units ? columnUnits(table, base, options.keys) : std::vector<std::string>{};

  if (!command.csv.empty()) {
    ReplacingFile file(command.csv, outputs);
    writeSweepTable(table, file.open(), !command.noHeader, units);
    file.commit();
  } else if (command.plot.empty()) {
    writeSweepTable(table, out, !command.noHeader, units);
  }
  if (!command.plot.empty()) plotSweep(table, command, base, options.keys, outputs);
  // With the table or the picture on standard output, the summary goes to standard error.
  std::ostream& report =
      isStandardOutput(command.csv) || isStandardOutput(command.plot) ? err : out;
  if (!command.quiet && (!command.csv.empty() || !command.plot.empty())) {
    char line[200];
    std::snprintf(line, sizeof line, "sweep      %zu runs (%d failed) on %d threads in %.3f s\n",
                  table.rows.size(), table.failed, table.threads, table.seconds);
    report << line;
    report << checkSummary(checkWarnings) << '\n';
    auto shown = [](const std::string& path) {
      return isStandardOutput(path) ? std::string("standard output") : path;
    };
    if (!command.csv.empty()) report << "table      " << shown(command.csv) << '\n';
    if (!command.plot.empty()) report << "plot       " << shown(command.plot) << '\n';
  }
  if (table.failed > 0) {
    err << "trelvo-sim: sweep: " << table.failed << " of " << table.rows.size()
        << (table.rows.size() == 1 ? " run" : " runs") << " failed; the status column says why\n";
    return kExitSimulation;
  }
  return kExitOk;
}

}  // namespace trelvo::sim
