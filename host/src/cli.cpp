// Command-line parsing with CLI11 and the three commands. Every failure ends here as a message on
// err and an exit code; nothing propagates out of runMain.
#include "cli.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "catalogue.h"
#include "check.h"
#include "component_library.h"
#include "curve.h"
#include "export_fmu.h"
#include "integrator.h"
#include "plot.h"
#include "report.h"
#include "scenario.h"
#include "simulation.h"
#include "sweep_command.h"

namespace trelvo::sim {

namespace {

// Turns an argument list into one of the program's commands and the outcome into an exit code.
// runMain lets CLI11 fill plain option structs, then hands the chosen one to its command function.
// A run streams its samples to a CSV while it simulates and is drawn from that file afterwards, so
// a picture needs a CSV even when none was asked for. A curve goes from a scenario or command-line
// element to CurveOptions, then through the sweep to a table or picture. runScenario and runCurve
// report output failures themselves; their other exceptions reach runMain, which maps the type to
// a code.
struct RunCommand {
  std::string scenario;
  std::string csv;
  std::string plot;
  std::string component;
  bool everyStep = false;
  bool quiet = false;
};

// The initial values apply when an option is left out. runMain shows the numeric ones and the
// outputs in the help through capture_default_str, so a change here changes the help text as well.
struct CurveCommand {
  std::string scenario;
  std::string element;
  std::vector<std::string> settings;
  std::string text;
  std::string sweep = "DS";
  double from = -0.01, to = 0.01;
  int points = 201;
  double ds = 0.0, dv = 0.0;
  std::vector<std::string> outputs{"FSTF", "FFRC"};
  double minStep = 1e-9;
  std::string csv;
  std::string plot;
  std::string component;
  bool quiet = false;
};

// The returned function holds a reference to err, not a copy, so the stream has to outlive the
// options object that stores it.
std::function<void(const HostMessage&)> messagePrinter(std::ostream& err) {
  return [&err](const HostMessage& m) {
    err << "message (" << severityName(m.code) << "): " << m.text << '\n';
  };
}

// Cuts after the last slash or backslash, whichever comes later: "runs/a.toml" gives "a.toml",
// "a.toml" comes back unchanged, and a path ending in a separator gives an empty name.
std::string baseName(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Picture of a run: one panel per signal, and the step sizes with the rejected attempts.
void plotRun(const RunResult& result, const std::string& title, const std::string& csvPath,
             const std::string& pngPath) {
  // The step table sits beside the picture under a derived name: "run.png" gives
  // "run.png.steps.csv". An existing file of that name is overwritten and then removed.
  const std::string stepsPath = pngPath + ".steps.csv";
  {
    // The inner block closes the stream, and so flushes it, before drawPlot has the file read.
    std::ofstream steps(stepsPath);
    if (!steps) throw PlotError("cannot write " + stepsPath);
    steps << "t,accepted,element,convergence,error\n";
    for (const StepRecord& s : result.steps) {
      // The numeric value of the kind picks the column, so the enum has to keep the order of the
      // header, with accepted as 0. A record of kind 2 with t 0.5 and h 0.001 becomes
      // "0.5,,,0.001,", which leaves the other three series without a value on that row.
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
    // Plot columns count from 1. Time is column 1 and column 2 is skipped, so signal c is read
    // from column c + 3: the first signal from 3, the second from 4. A change to the column layout
    // of the run's CSV has to be matched here.
    panel.series.push_back(
        {csvPath, 1, static_cast<int>(c) + 3, result.columns[c], "lines lw 1.5"});
    request.panels.push_back(panel);
  }
  PlotPanel steps;
  steps.yLabel = "step [s]";
  // A logarithmic axis keeps steps of very different magnitude readable in one panel.
  steps.logY = true;
  // Columns 2 to 5 follow the header written above: accepted, element, convergence, error.
  steps.series.push_back({stepsPath, 1, 2, "accepted step", "points pt 7 ps 0.3"});
  steps.series.push_back({stepsPath, 1, 3, "rejected: element", "points pt 2 ps 0.8"});
  steps.series.push_back({stepsPath, 1, 4, "rejected: convergence", "points pt 6 ps 0.8"});
  steps.series.push_back({stepsPath, 1, 5, "rejected: error", "points pt 4 ps 0.8"});
  request.panels.push_back(steps);
  // The step table is removed whether or not the drawing succeeds. The rethrow keeps the
  // exception's type and message for runScenario.
  try {
    drawPlot(request);
  } catch (...) {
    std::remove(stepsPath.c_str());
    throw;
  }
  std::remove(stepsPath.c_str());
}

// Warnings are printed in element order and stop nothing; the caller carries on after them.
void printWarnings(const std::vector<ScenarioElement>& elements, std::ostream& err) {
  for (const ScenarioElement& element : elements)
    for (const std::string& warning : element.warnings)
      err << "trelvo-sim: warning: " << warning << '\n';
}

// Loads the scenario, simulates it, finishes the CSV, draws the picture and prints the summary, in
// that order. Failures to open, finish or draw are caught here, because runMain would give a
// general exception the simulation code instead of kExitOutput. Failures of loading or simulating
// pass through to runMain.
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
  // plotRun needs the step records, so they are asked for when there is a picture to draw.
  options.recordSteps = !command.plot.empty();

  // The rows go to the CSV as the run makes them; a picture without a CSV gets one for the while.
  std::string csvPath = command.csv.empty() ? scenario.output.file : command.csv;
  // The command line's CSV wins over the scenario's. With neither, a plot to "run.png" streams its
  // rows to "run.png.data.csv", which is removed at the end. Without a plot as well, csvPath stays
  // empty and no CSV is made.
  const bool temporary = csvPath.empty() && !command.plot.empty();
  if (temporary) csvPath = command.plot + ".data.csv";
  std::unique_ptr<CsvWriter> csv;
  try {
    // The file is opened before the simulation, so a path that cannot be opened is reported before
    // any computing.
    if (!csvPath.empty()) csv = std::make_unique<CsvWriter>(csvPath);
  } catch (const std::exception& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitOutput;
  }
  // Null when no CSV is wanted. The pointer does not own the writer, so csv has to stay alive
  // until simulate returns.
  options.sampleSink = csv.get();
  RunResult result;
  try {
    result = simulate(scenario, options);
  } catch (...) {
    // A run that fails leaves the rows it made in the CSV, but no temporary file behind.
    if (temporary) {
      // The writer is destroyed first, since some platforms refuse to delete a file that is still
      // open.
      csv.reset();
      std::remove(csvPath.c_str());
    }
    // Rethrown unchanged, so that runMain can still tell component, simulation and scenario errors
    // apart.
    throw;
  }

  try {
    // The writer has to be finished before plotRun, which draws from the same file.
    if (csv) csv->finish();
    if (!command.plot.empty()) {
      // A scenario without a title is named after its file, without the folders.
      const std::string title =
          scenario.title.empty() ? baseName(command.scenario) : scenario.title;
      try {
        plotRun(result, title, csvPath, command.plot);
      } catch (...) {
        // The temporary CSV goes on this path as well as after a successful plot; one the user or
        // the scenario named is kept even when the drawing fails.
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
    // A temporary CSV is not mentioned, as it no longer exists by now.
    if (!temporary && csv) out << "csv        " << csvPath << " (" << csv->rows() << " rows)\n";
    if (!command.plot.empty()) out << "plot       " << command.plot << '\n';
  }
  return kExitOk;
}

// The element to sweep: one of a scenario's (with its host quantities and curves), or none, and
// then the command's parameter text or settings on top.
ScenarioElement curveElement(const CurveCommand& command, CurveOptions& options,
                             std::ostream& err) {
  // Without a scenario this stays a default element, and --text or --set supply its parameters.
  ScenarioElement element;
  if (!command.scenario.empty()) {
    const Scenario scenario = loadScenarioFile(command.scenario);
    // Copied into options because the scenario ends with this block, while the sweep still needs
    // them to resolve host names.
    options.quantities = scenario.quantities;
    options.curves = scenario.curves;
    // Without --element there must be exactly one element. This also turns away a scenario with
    // none, for which front() below would be undefined.
    if (command.element.empty() && scenario.elements.size() != 1)
      throw std::invalid_argument("the scenario has " + std::to_string(scenario.elements.size()) +
                                  " elements; choose one with --element");
    const ScenarioElement* chosen =
        command.element.empty() ? &scenario.elements.front() : scenario.element(command.element);
    if (chosen == nullptr)
      throw std::invalid_argument("the scenario has no element '" + command.element + "'");
    // chosen points into the local scenario, so the element is copied before the scenario goes
    // away.
    element = *chosen;
    printWarnings({element}, err);
  } else if (!command.element.empty()) {
    throw std::invalid_argument("--element needs a scenario");
  }
  if (!command.text.empty()) {
    // A text from the command line replaces the scenario's parameters. It also sets parameterText,
    // so a --set beside it is refused in the loop below.
    element.parameterText = command.text;
    element.parametersWhere = {};  // the text of the command line, not of the scenario
  }
  for (const std::string& setting : command.settings) {
    // The first '=' splits the setting, so "A=b=c" gives keyword "A" and value "b=c". "A", "=1"
    // and "A=" are refused: both sides must have text.
    const auto eq = setting.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == setting.size())
      throw std::invalid_argument("--set takes KEYWORD=VALUE, not '" + setting + "'");
    // A positional text has no keywords to match, so a setting could not find its place in it.
    if (element.parameterText)
      throw std::invalid_argument("--set cannot amend a positional parameter text");
    const std::string keyword = setting.substr(0, eq);
    const std::string token = setting.substr(eq + 1);
    if (token.find(',') != std::string::npos)
      throw std::invalid_argument("--set " + keyword + ": no commas");
    // A setting of the same keyword is overwritten in place, otherwise a new one is appended. With
    // "--set A=1 --set A=2" the first appends and the second replaces, leaving A once with 2, so
    // the last one counts.
    bool replaced = false;
    for (ParameterSetting& existing : element.settings)
      if (existing.keyword == keyword) {
        existing.token = token;
        replaced = true;
      }
    if (!replaced) element.settings.push_back({keyword, token, {"--set", 0}});
  }
  return element;
}

// Gathers what the sweep needs. curveElement also writes the scenario's quantities and curves into
// options, so it must be given this same object.
CurveOptions curveOptions(const CurveCommand& command, std::ostream& err) {
  CurveOptions options;
  options.componentPath = command.component;
  const ScenarioElement element = curveElement(command, options, err);
  // An unnamed element leaves the default instance name of CurveOptions in place.
  if (!element.name.empty()) options.instanceName = element.name;
  {
    // The parameter text needs the catalogue's order.
    ComponentLibrary component(command.component.empty() ? defaultComponentPath()
                                                         : command.component);
    options.parameterText = parameterText(element, Catalogue::read(component));
  }
  // The parser admits DS and DV alone, so whatever is not DV is DS.
  options.sweep = command.sweep == "DV" ? CurveOptions::Sweep::VelocityDifference
                                        : CurveOptions::Sweep::PositionDifference;
  options.from = command.from;
  options.to = command.to;
  options.points = command.points;
  options.fixedPositionDifference = command.ds;
  options.fixedVelocityDifference = command.dv;
  options.outputs = command.outputs;
  options.minimumStep = command.minStep;
  options.messageSink = messagePrinter(err);
  return options;
}

// Writes a header line, then one line per row. The separator goes before each cell but the first,
// so no line ends in a comma.
void writeCurveTable(const CurveResult& curve, std::ostream& o) {
  for (std::size_t c = 0; c < curve.columns.size(); ++c)
    o << (c == 0 ? "" : ",") << curve.columns[c];
  o << '\n';
  for (const auto& row : curve.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) o << (c == 0 ? "" : ",") << numberToken(row[c]);
    o << '\n';
  }
}

// The stream closes when the function returns, so plotCurve can read the file right afterwards.
void writeCurveFile(const CurveResult& curve, const std::string& path) {
  std::ofstream file(path);
  if (!file) throw std::runtime_error("cannot write " + path);
  writeCurveTable(curve, file);
}

void plotCurve(const CurveResult& curve, const CurveOptions& options, const std::string& csvPath,
               const std::string& pngPath) {
  PlotRequest request;
  request.pngPath = pngPath;
  request.title =
      "static characteristic of '" + options.instanceName + "' (" + options.parameterText + ")";
  // The first column is the swept quantity, and its unit follows from which difference is swept.
  // The curve must have at least this column.
  request.xLabel = curve.columns[0] +
                   (options.sweep == CurveOptions::Sweep::PositionDifference ? " [m]" : " [m/s]");
  PlotPanel panel;
  panel.yLabel = "force [N]";
  // Column 0 is the shared x axis, so series start at 1. Plot columns count from 1, hence column c
  // is read from c + 1. The first series is drawn wide and grey so that thin lines over it leave
  // it visible.
  for (std::size_t c = 1; c < curve.columns.size(); ++c)
    panel.series.push_back({csvPath, 1, static_cast<int>(c) + 1, curve.columns[c],
                            c == 1 ? "lines lw 3 lc rgb '#bbbbbb'" : "lines lw 1.5"});
  request.panels.push_back(panel);
  drawPlot(request);
}

// The sweep runs outside the try block so that its exceptions keep their type for runMain; what
// fails while writing or drawing becomes kExitOutput.
int runCurve(const CurveCommand& command, std::ostream& out, std::ostream& err) {
  const CurveOptions options = curveOptions(command, err);
  const CurveResult curve = sweepCharacteristic(options);
  try {
    std::string csvPath = command.csv;
    // A named CSV gets the table. Without one, the table goes to the terminal, unless a plot was
    // asked for.
    if (!csvPath.empty())
      writeCurveFile(curve, csvPath);
    else if (command.plot.empty())
      writeCurveTable(curve, out);
    if (!command.plot.empty()) {
      const bool temporary = csvPath.empty();
      // Drawing reads from a file, so a plot without a CSV writes one beside the picture and
      // removes it again on success and on failure.
      if (temporary) {
        csvPath = command.plot + ".data.csv";
        writeCurveFile(curve, csvPath);
      }
      try {
        plotCurve(curve, options, csvPath, command.plot);
      } catch (...) {
        if (temporary) std::remove(csvPath.c_str());
        throw;
      }
      if (temporary) std::remove(csvPath.c_str());
      if (!command.quiet)
        out << "plot       " << command.plot << " (" << curve.rows.size() << " points)\n";
    }
  } catch (const std::exception& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitOutput;
  }
  return kExitOk;
}

// An empty path means the default component. The JSON form returns early, so the two forms never
// mix on out.
int listCatalogue(const std::string& path, bool json, std::ostream& out) {
  ComponentLibrary component(path.empty() ? defaultComponentPath() : path);
  const Catalogue catalogue = Catalogue::read(component);
  if (json) {
    printCatalogueJson(catalogue, component.path(), component.getVersionNumber(), out);
    return kExitOk;
  }
  char line[256];
  out << "component " << component.path() << " (version " << component.getVersionNumber()
      << ")\n\npins\n";
  for (const auto& pin : catalogue.pins) {
    // The widths pad but do not cut: a name longer than ten characters pushes the rest of its line
    // to the right.
    std::snprintf(line, sizeof line, "  %-10s %-16s %s\n", pin.name.c_str(), pin.nature.c_str(),
                  pin.description.c_str());
    out << line;
  }
  out << "\nparameters (in the order of the parameter text)\n";
  for (std::size_t i = 0; i < catalogue.parameters.size(); ++i) {
    const auto& p = catalogue.parameters[i];
    // Positions are printed from 1, so the first parameter of the text is listed as 1, not 0.
    std::snprintf(line, sizeof line, "  %2zu %-10s default %-4s %s\n", i + 1, p.name.c_str(),
                  p.defaultText.c_str(), p.description.c_str());
    out << line;
  }
  out << "\noutputs\n";
  for (const auto& o : catalogue.outputs) {
    std::snprintf(line, sizeof line, "  %-10s %s\n", o.name.c_str(), o.description.c_str());
    out << line;
  }
  return kExitOk;
}

}  // namespace

// Builds the parser, parses, then dispatches. The option structs are locals bound by reference, so
// they have to stay in scope until the chosen command returns.
int runMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"trelvo-sim: runs the trelvo1 element in a small network of masses and springs"};
  // Shows the bare program name in help and errors, without the path it was started by.
  app.name(args.empty() ? "trelvo-sim" : baseName(args[0]));
  // No subcommand is allowed, since that means running a scenario; two at once are a usage error.
  app.require_subcommand(0, 1);
  // Paths such as /work/x.toml are arguments, also on Windows (subcommands inherit this).
  app.allow_windows_style_options(false);

  RunCommand run;
  app.add_option("scenario", run.scenario, "scenario file (TOML)");
  app.add_option("-o,--output", run.csv,
                 "CSV of the chosen signals (default: the scenario's [output] file)");
  app.add_option("--plot", run.plot,
                 "draw the signals and the step sizes into this PNG (needs gnuplot)");
  app.add_flag("--every-step", run.everyStep,
               "sample every accepted step, not only the output times");
  app.add_option("--component", run.component,
                 "the component library (default: the one beside this program)");
  app.add_flag("-q,--quiet", run.quiet, "no summary");

  // NaN and infinities would sweep nothing or write rows of NaN.
  const CLI::Validator finite(
      [](std::string& text) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // For a CLI11 validator an empty result accepts the text and any other string is the error
        // message. "nan", "inf" and "1e999", which overflows to infinity, are all refused here.
        return std::isfinite(value) ? std::string() : "must be a finite number, not " + text;
      },
      "FINITE");

  CurveCommand curve;
  CLI::App* curveApp = app.add_subcommand(
      "curve", "sweep DS or DV and draw the element's static force characteristic");
  curveApp->add_option("scenario", curve.scenario,
                       "scenario whose element (and host names) to use");
  curveApp->add_option("--element", curve.element, "the element of the scenario");
  curveApp->add_option("--set", curve.settings, "a parameter KEYWORD=VALUE (repeatable)");
  curveApp->add_option("--text", curve.text, "the positional parameter text");
  // curveOptions relies on this check, as it takes anything but DV for DS.
  curveApp->add_option("--sweep", curve.sweep, "DS or DV")->check(CLI::IsMember({"DS", "DV"}));
  curveApp->add_option("--from", curve.from, "start of the sweep")
      ->capture_default_str()
      ->check(finite);
  curveApp->add_option("--to", curve.to, "end of the sweep")->capture_default_str()->check(finite);
  // Two is the least number of points that can hold both ends of the sweep.
  curveApp->add_option("--points", curve.points, "number of points")
      ->capture_default_str()
      ->check(CLI::Range(2, 1000000));
  curveApp->add_option("--ds", curve.ds, "DS while DV is swept [m]")
      ->capture_default_str()
      ->check(finite);
  curveApp->add_option("--dv", curve.dv, "DV while DS is swept [m/s]")
      ->capture_default_str()
      ->check(finite);
  // The delimiter lets one argument carry several names: "FSTF,FFRC" becomes two outputs.
  curveApp->add_option("--outputs", curve.outputs, "outputs to draw besides the force")
      ->delimiter(',')
      ->capture_default_str();
  curveApp->add_option("--min-step", curve.minStep, "the minimum step of every evaluation [s]")
      ->capture_default_str()
      ->check(finite);
  curveApp->add_option("-o,--output", curve.csv, "CSV of the sweep (default: the terminal)");
  curveApp->add_option("--plot", curve.plot,
                       "draw the characteristic into this PNG (needs gnuplot)");
  curveApp->add_option("--component", curve.component, "the component library");
  curveApp->add_flag("-q,--quiet", curve.quiet, "no summary");

  SweepCommand sweep;
  CLI::App* sweepApp = addSweepCommand(app, sweep);

  std::string cataloguePath;
  bool catalogueJson = false;
  CLI::App* catalogueApp =
      app.add_subcommand("catalogue", "list the element's pins, parameters and outputs");
  catalogueApp->add_option("--component", cataloguePath, "the component library");
  catalogueApp->add_flag("--json", catalogueJson, "as JSON");

  CheckCommand check;
  CLI::App* checkApp = addCheckCommand(app, check);

  ExportFmuCommand exportFmu;
  CLI::App* exportFmuApp = addExportFmuCommand(app, exportFmu);

  // CLI11's vector overload of parse takes the arguments last first and without the program name.
  // {"trelvo-sim", "curve", "--points", "5"} is reversed to {"5", "--points", "curve",
  // "trelvo-sim"}, and pop_back drops the name. The guard is needed because pop_back on an empty
  // vector is undefined.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  if (!reversed.empty()) reversed.pop_back();
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help, where exit prints the help and returns 0. Its other codes are
    // folded into kExitUsage, so they do not leak out as codes of this program.
    const int code = app.exit(e, out, err);
    return code == 0 ? kExitOk : kExitUsage;
  }

  try {
    // A CLI::App converts to true when it was on the command line, and at most one subcommand can
    // be. Falling through all five means a plain run.
    if (*curveApp) return runCurve(curve, out, err);
    if (*catalogueApp) return listCatalogue(cataloguePath, catalogueJson, out);
    if (*checkApp) return runCheck(check, out, err);
    if (*sweepApp) return runSweepCommand(sweep, out, err);
    if (*exportFmuApp) return runExportFmu(exportFmu, out, err);
    if (run.scenario.empty()) {
      err << "trelvo-sim: a scenario file is needed\n" << app.help();
      return kExitUsage;
    }
    return runScenario(run, out, err);
  } catch (const ScenarioError& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitUsage;
  } catch (const std::invalid_argument& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitUsage;
  } catch (const ComponentError& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitComponent;
  } catch (const SimulationError& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitSimulation;
  } catch (const std::exception& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitSimulation;
  }
}

}  // namespace trelvo::sim
