/*
 * Runs one scenario over many settings of its values and turns the results into a CSV, terminal
 * output or a picture. The parser fills a SweepCommand through the bindings of addSweepCommand,
 * and runSweepCommand then takes one of three routes: print the header, write a job list for GNU
 * parallel, or run the variants in this process. The first two return before runSweep is reached.
 * On the third, the table is written to a file before plotSweep is called, because the plot reads
 * its data from a CSV by column number.
 */
#include "commands/sweep_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "commands/exit_codes.h"
#include "element/component_library.h"
#include "output/plot.h"
#include "run/sweep.h"

#if defined(_WIN32)
#include <io.h>
#define TRELVO_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define TRELVO_ISATTY(fd) isatty(fd)
#endif

namespace trelvo::sim {

namespace {

// The keys keep the order of the --set options; plotSweep takes the first one as its default x
// axis.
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
  // Integer division rounds down: 13 of 50 runs give 13 * 40 / 50 = 10 marks and 30 dots. A total
  // of 0 shows a full bar. done must stay within 0 and total, or the unsigned lengths below wrap
  // around.
  const int filled = total > 0 ? done * kWidth / total : kWidth;
  err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
      << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << done << "/" << total
      << " runs" << (done == total ? "\n" : "") << std::flush;
}

// An empty path stays empty, so "not given" does not turn into a real path. Others are resolved
// against the current directory at the time of the call.
std::string absolute(const std::string& path) {
  return path.empty() ? path : std::filesystem::absolute(path).string();
}

// The name is appended without a separator, so programDirectory has to end with one.
std::string programPath() {
#if defined(_WIN32)
  return programDirectory() + "trelvo-sim.exe";
#else
  return programDirectory() + "trelvo-sim";
#endif
}

void plotSweep(const SweepTable& table, const SweepCommand& command, const std::string& csvPath,
               const std::vector<SweepKey>& keys) {
  const std::string over = command.over.empty() ? keys.front().label() : command.over;
  std::string figure = command.figure;
  if (figure.empty()) {
    const int status = table.column("status");
    // The fixed offset ties the default figure to the table's layout: with status at index 2 it
    // takes index 6. A column inserted between the two would change which figure is drawn.
    figure = table.columns[static_cast<std::size_t>(status) + 4];  // the first element's peak_DF
  }
  const int x = table.column(over), y = table.column(figure);
  // The varied keys are the table's leading columns, so with two keys only the indices 0 and 1 are
  // valid here; a result column is refused as x axis.
  if (x < 0 || x >= static_cast<int>(keys.size()))
    throw std::invalid_argument("--over " + over + ": not a varied key");
  if (y < 0) throw std::invalid_argument("--figure " + figure + ": the table has no such column");
  PlotRequest request;
  request.pngPath = command.plot;
  request.title = figure + " over " + over;
  request.xLabel = over;
  PlotPanel panel;
  panel.yLabel = figure;
  // Table indices count from 0 and plot columns from 1, hence the + 1. Points are joined by a line
  // only for a single key: with several, rows can share an x value and a line would jump between
  // them.
  panel.series.push_back({csvPath, x + 1, y + 1, figure,
                          keys.size() == 1 ? "linespoints pt 7 ps 0.8" : "points pt 7 ps 0.8"});
  request.panels.push_back(panel);
  drawPlot(request);
}

}  // namespace

// Returns the subcommand so that the caller can ask whether it was chosen. command is bound by
// reference and must outlive the parsing.
CLI::App* addSweepCommand(CLI::App& app, SweepCommand& command) {
  CLI::App* sweep = app.add_subcommand(
      "sweep", "run a scenario once per variant of some of its values, on all cores");
  sweep->add_option("scenario", command.scenario, "scenario file (TOML)")->required();
  sweep->add_option("--set", command.settings,
                    "OWNER.KEY=LIST: an element's parameter, a node's key or solver.KEY; LIST is "
                    "a,b,c or FROM:TO:N or FROM:TO:N:log (repeatable)");
  sweep->add_flag("--zip", command.zip, "vary the keys together instead of over their grid");
  // The range is checked on a value given on the command line, not on the default already in
  // command.
  sweep->add_option("-j,--jobs", command.threads, "threads (default: one per core)")
      ->check(CLI::Range(1, 4096));
  sweep->add_option("-o,--output", command.csv, "CSV of the table (default: the terminal)");
  sweep->add_option("--plot", command.plot, "draw a figure over a varied key into this PNG");
  sweep->add_option("--figure", command.figure,
                    "the column to draw (default: the first element's peak_DF)");
  sweep->add_option("--over", command.over, "the varied key to draw it over (default: the first)");
  sweep->add_option("--emit-jobs", command.emitJobs,
                    "write one command per run for GNU parallel instead of running");
  sweep->add_option("--component", command.component, "the component library");
  sweep->add_flag("-q,--quiet", command.quiet, "no progress bar and no summary");
  sweep->add_flag("--header-only", command.headerOnly, "print only the table's header");
  sweep->add_flag("--no-header", command.noHeader, "leave the table's header out");
  return sweep;
}

// headerOnly is looked at first and wins over emitJobs. Errors in the keys or the scenario leave
// as exceptions, while output failures return kExitOutput.
int runSweepCommand(const SweepCommand& command, std::ostream& out, std::ostream& err) {
  SweepOptions options = sweepOptions(command);
  if (command.headerOnly) {
    SweepTable header;
    header.columns = sweepColumns(options);
    writeSweepTable(header, out);
    return kExitOk;
  }
  if (!command.emitJobs.empty()) {
    sweepColumns(options);  // the scenario and the keys are checked before any job is written
    // The jobs may be started from another directory, so the paths in them must not be relative.
    // An unset component is replaced by the default library's path here.
    options.scenarioPath = absolute(options.scenarioPath);
    options.componentPath =
        absolute(options.componentPath.empty() ? defaultComponentPath() : options.componentPath);
    std::ofstream jobs(command.emitJobs);
    writeSweepJobs(options, programPath(), jobs);
    // A failed open shows up here too, because the stream keeps its error state through the
    // writes.
    if (!jobs) {
      err << "trelvo-sim: cannot write " << command.emitJobs << '\n';
      return kExitOutput;
    }
    // With -k, parallel prints the outputs in the order of the jobs, whichever finishes first, so
    // the table keeps its row order.
    if (!command.quiet)
      out << "jobs       " << command.emitJobs << " ("
          << sweepVariants(options.keys, options.zip).size()
          << " runs and a header); run them with\n           parallel -k < " << command.emitJobs
          << " > table.csv   (add --sshlogin to spread them over hosts)\n";
    return kExitOk;
  }
  // Descriptor 2 tells nothing about a stream other than std::cerr, so both are tested before a
  // bar is drawn.
  if (!command.quiet && &err == &std::cerr && TRELVO_ISATTY(2))
    options.progress = [&err](int done, int total) { drawProgress(err, done, total); };
  const SweepTable table = runSweep(options);

  try {
    std::string csvPath = command.csv;
    if (!csvPath.empty()) {
      std::ofstream file(csvPath);
      writeSweepTable(table, file, !command.noHeader);
      if (!file) throw std::runtime_error("cannot write " + csvPath);
    } else if (command.plot.empty()) {
      // The table goes to the terminal only if neither a CSV nor a plot was asked for.
      writeSweepTable(table, out, !command.noHeader);
    }
    if (!command.plot.empty()) {
      const bool temporary = csvPath.empty();
      if (temporary) {
        csvPath = command.plot + ".data.csv";
        // This stream closes at the end of its block, before plotSweep uses the file.
        std::ofstream file(csvPath);
        writeSweepTable(table, file);
      }
      try {
        plotSweep(table, command, csvPath, options.keys);
      } catch (...) {
        if (temporary) std::remove(csvPath.c_str());
        throw;
      }
      if (temporary) std::remove(csvPath.c_str());
    }
  } catch (const std::invalid_argument&) {
    // A wrong --over or --figure is a usage error, not an output failure, so it goes on to the
    // caller. This handler must stand before the one for std::exception, which would catch it as
    // well.
    throw;
  } catch (const std::exception& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitOutput;
  }
  // A table printed on the terminal gets no summary, so out then holds nothing but the table and
  // can be piped.
  if (!command.quiet && (!command.csv.empty() || !command.plot.empty())) {
    char line[160];
    std::snprintf(line, sizeof line, "sweep      %zu runs (%d failed) on %d threads in %.3f s\n",
                  table.rows.size(), table.failed, table.threads, table.seconds);
    out << line;
    if (!command.csv.empty()) out << "table      " << command.csv << '\n';
    if (!command.plot.empty()) out << "plot       " << command.plot << '\n';
  }
  return kExitOk;
}

}  // namespace trelvo::sim
