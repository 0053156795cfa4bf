// The curve command: the sweep's element chosen from a scenario or the command line, swept, and
// written as a table or drawn.
#include "commands/curve_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "commands/element_checks.h"
#include "commands/exit_codes.h"
#include "commands/terminal.h"
#include "element/component_library.h"
#include "element/element_catalogue.h"
#include "output/plot.h"
#include "output/report.h"
#include "run/characteristic.h"
#include "run/signal_units.h"
#include "run/simulation.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

namespace {

// The element to sweep: one of a scenario's (with its host quantities and curves), or none, and
// then the command's parameter text or settings on top.
ScenarioElement curveElement(const CurveCommand& command, CharacteristicOptions& options,
                             std::ostream& err) {
  ScenarioElement element;
  if (!command.scenario.empty()) {
    const Scenario scenario = loadScenarioFile(command.scenario);
    options.quantities = scenario.quantities;
    options.curves = scenario.curves;
    if (command.element.empty() && scenario.elements.size() != 1)
      throw std::invalid_argument("the scenario has " + std::to_string(scenario.elements.size()) +
                                  " elements; choose one with --element");
    const ScenarioElement* chosen =
        command.element.empty() ? &scenario.elements.front() : scenario.element(command.element);
    if (chosen == nullptr)
      throw std::invalid_argument("the scenario has no element '" + command.element + "'");
    element = *chosen;
    printWarnings({element}, err);
  } else if (!command.element.empty()) {
    throw std::invalid_argument("--element needs a scenario");
  }
  if (!command.text.empty()) {
    element.parameterText = command.text;
    element.parametersWhere = {};  // the text of the command line, not of the scenario
  }
  for (const std::string& setting : command.settings) {
    const auto eq = setting.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == setting.size())
      throw std::invalid_argument("--set takes KEYWORD=VALUE, not '" + setting + "'");
    if (element.parameterText)
      throw std::invalid_argument("--set cannot amend a positional parameter text");
    const std::string keyword = setting.substr(0, eq);
    const std::string token = setting.substr(eq + 1);
    if (token.find(',') != std::string::npos)
      throw std::invalid_argument("--set " + keyword + ": no commas");
    bool replaced = false;
    for (ParameterSetting& existing : element.settings)
      if (existing.keyword == keyword) {
        existing.token = token;
        existing.where = {"--set " + keyword, 0};
        replaced = true;
      }
    if (!replaced) element.settings.push_back({keyword, token, {"--set " + keyword, 0}});
  }
  return element;
}

// Also checks the element's text as `check` does and prints the warnings; their number goes to
// checkWarnings.
CharacteristicOptions curveOptions(const CurveCommand& command, std::ostream& err,
                                   std::size_t& checkWarnings) {
  CharacteristicOptions options;
  options.componentPath = command.component;
  const ScenarioElement element = curveElement(command, options, err);
  if (!element.name.empty()) options.instanceName = element.name;
  {
    // The parameter text needs the catalogue's order.
    ComponentLibrary component(command.component.empty() ? defaultComponentPath()
                                                         : command.component);
    options.parameterText = parameterText(element, Catalogue::read(component));
  }
  Scenario names;  // what serves the text's names: the scenario's quantities and curves
  names.quantities = options.quantities;
  names.curves = options.curves;
  TextChecks checks;
  checks.addElement(names, element, options.parameterText);
  checkWarnings = printCheckWarnings(checks, err);
  options.sweep = command.sweep == "DV" ? CharacteristicOptions::Sweep::VelocityDifference
                                        : CharacteristicOptions::Sweep::PositionDifference;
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

// The unit of a column of the table: DS or DV, the force, an output.
std::string columnUnit(const CharacteristicTable& curve, std::size_t c) {
  if (c == 0) return curve.columns[0] == "DS" ? "m" : "m/s";
  if (curve.columns[c] == "force") return "N";
  return outputUnit(componentCatalogue(), curve.columns[c]);
}

void writeCurveTable(const CharacteristicTable& curve, std::ostream& o, bool units) {
  for (std::size_t c = 0; c < curve.columns.size(); ++c)
    o << (c == 0 ? "" : ",")
      << (units ? headerCell(curve.columns[c], columnUnit(curve, c)) : curve.columns[c]);
  o << '\n';
  for (const auto& row : curve.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) o << (c == 0 ? "" : ",") << numberToken(row[c]);
    o << '\n';
  }
}

void writeCurveFile(const CharacteristicTable& curve, const std::string& path, bool units,
                    const OutputOptions& outputs = {}) {
  ReplacingFile file(path, outputs);
  writeCurveTable(curve, file.open(), units);
  file.commit();
}

// The force of the element's equations (grey) and the outputs in newtons on one panel, each other
// unit on a panel of its own: a coefficient in Ns/m never shares an axis with a force.
void plotCurve(const CharacteristicTable& curve, const CharacteristicOptions& options,
               const std::string& csvPath, const std::string& pngPath,
               const OutputOptions& outputs) {
  PlotRequest request;
  request.pngPath = pngPath;
  request.output = outputs;
  request.title =
      "static characteristic of '" + options.instanceName + "' (" + options.parameterText + ")";
  request.xLabel = withUnit(curve.columns[0], columnUnit(curve, 0));
  std::vector<std::string> units;
  for (std::size_t c = 1; c < curve.columns.size(); ++c) {
    const std::string unit = columnUnit(curve, c);
    auto at = std::find(units.begin(), units.end(), unit);
    if (at == units.end()) {
      units.push_back(unit);
      PlotPanel panel;
      panel.yLabel = unit == "N" ? "force [N]" : withUnit("", unit);
      request.panels.push_back(panel);
      at = units.end() - 1;
    }
    PlotPanel& panel = request.panels[static_cast<std::size_t>(at - units.begin())];
    // The outputs dashed each their own way over the grey force, so that an output equal to the
    // force, or to another output, is still seen.
    const std::size_t n = panel.series.size();
    panel.series.push_back({csvPath, 1, static_cast<int>(c) + 1, curve.columns[c],
                            c == 1 ? std::string("lines lw 4 lc rgb '#bbbbbb'")
                                   : "lines lw 1.5 dt " + std::to_string(n % 5 + 1) + " lc " +
                                         std::to_string(n % 8 + 1)});
  }
  // A panel of one output other than the force names the output on its axis.
  for (std::size_t p = 0; p < request.panels.size(); ++p)
    if (units[p] != "N" && request.panels[p].series.size() == 1)
      request.panels[p].yLabel = withUnit(request.panels[p].series.front().title, units[p]);
  drawPlot(request);
}

}  // namespace

CLI::App* addCurveCommand(CLI::App& app, CurveCommand& command) {
  // NaN and infinities would sweep nothing or write rows of NaN.
  const CLI::Validator finite(
      [](std::string& text) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        return std::isfinite(value) ? std::string() : "must be a finite number, not " + text;
      },
      "FINITE");

  CLI::App* sub = app.add_subcommand(
      "curve", "sweep DS or DV and draw the element's static force characteristic");
  sub->add_option("scenario", command.scenario, "scenario whose element (and host names) to use");
  sub->add_option("--element", command.element, "the element of the scenario");
  sub->add_option("--set", command.settings, "a parameter KEYWORD=VALUE (repeatable)")
      ->allow_extra_args(false);
  sub->add_option("--text", command.text, "the positional parameter text");
  sub->add_option("--sweep", command.sweep, "DS or DV")->check(CLI::IsMember({"DS", "DV"}));
  sub->add_option("--from", command.from, "start of the sweep")
      ->capture_default_str()
      ->check(finite);
  sub->add_option("--to", command.to, "end of the sweep")->capture_default_str()->check(finite);
  sub->add_option("--points", command.points, "number of points")
      ->capture_default_str()
      ->check(CLI::Range(2, 1000000));
  sub->add_option("--ds", command.ds, "DS while DV is swept [m]")
      ->capture_default_str()
      ->check(finite);
  sub->add_option("--dv", command.dv, "DV while DS is swept [m/s]")
      ->capture_default_str()
      ->check(finite);
  sub->add_option("--outputs", command.outputs, "outputs to draw besides the force")
      ->delimiter(',')
      ->capture_default_str();
  sub->add_option("--min-step", command.minStep, "the minimum step of every evaluation [s]")
      ->capture_default_str()
      ->check(finite);
  sub->add_option("-o,--output", command.csv,
                  "CSV of the sweep; - for standard output (default: the terminal)");
  sub->add_flag("--force", command.force,
                "replace a read-only CSV or picture (keeping its mode) instead of refusing");
  sub->add_option("--plot", command.plot, "draw the characteristic into this PNG (needs gnuplot)");
  sub->add_option("--component", command.component, "the component library");
  sub->add_flag("--units", command.units, "each CSV column name with its unit: DS [m]");
  sub->add_flag("--strict", command.strict,
                "compute and write nothing when the check of the parameters warns (exit status 5)");
  sub->add_flag("-q,--quiet", command.quiet, "no summary");

  return sub;
}

int runCurve(const CurveCommand& command, std::ostream& out, std::ostream& err) {
  OutputOptions outputs;
  outputs.force = command.force;
  outputs.standardOutput = &out;
  if (isStandardOutput(command.csv) && isStandardOutput(command.plot))
    throw std::invalid_argument("the table and the picture cannot both go to standard output");
  for (const std::string& path : {command.csv, command.plot})
    if (!path.empty()) requireWritablePlace(path, outputs);
  std::size_t checkWarnings = 0;
  const CharacteristicOptions options = curveOptions(command, err, checkWarnings);
  if (refusedUnderStrict(command.strict, checkWarnings, err)) return kExitWarnings;
  const CharacteristicTable curve = sweepCharacteristic(options);
  bool csvReadable = false;
  if (!command.csv.empty()) {
    ReplacingFile file(command.csv, outputs);
    writeCurveTable(curve, file.open(), command.units);
    csvReadable = !file.direct();
    file.commit();
  } else if (command.plot.empty()) {
    writeCurveTable(curve, out, command.units);
  }
  if (!command.plot.empty()) {
    // The picture reads a file of the program's own when the CSV cannot be read back.
    std::unique_ptr<PrivateFolder> own;
    std::string csvPath = command.csv;
    if (!csvReadable) {
      own = std::make_unique<PrivateFolder>();
      csvPath = own->file("curve.csv");
      writeCurveFile(curve, csvPath, false);
    }
    plotCurve(curve, options, csvPath, command.plot, outputs);
    if (!command.quiet)
      (isStandardOutput(command.plot) ? err : out)
          << "plot       "
          << (isStandardOutput(command.plot) ? std::string("standard output") : command.plot)
          << " (" << curve.rows.size() << " points)\n";
  }
  return kExitOk;
}

}  // namespace trelvo::sim
