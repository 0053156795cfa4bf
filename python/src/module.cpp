// The reference host's engine for Python: the checker, the static characteristic, whole runs,
// stepped runs and the pieces of a sweep, over the component linked into this module. The thin
// layer in trelvo1/ turns what these give into NumPy arrays, pandas frames and exceptions of the
// package's own types. Every call that runs the element releases the interpreter's lock.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "check/scenario_checks.h"
#include "element/component_library.h"
#include "element/element_catalogue.h"
#include "element/units.h"
#include "run/characteristic.h"
#include "run/simulation.h"
#include "run/sweep.h"
#include "scenario/scenario.h"
#include "solver/integrator.h"

namespace py = pybind11;
using namespace trelvo::sim;

namespace {

// The component linked into this module, set up once for runs on any thread.
const SharedComponent& component() {
  static const SharedComponent shared(ComponentLibrary::linkedIn(), "the trelvo1 module");
  return shared;
}

std::vector<ScenarioOverride> overridesOf(const std::vector<std::vector<std::string>>& list) {
  std::vector<ScenarioOverride> overrides;
  for (const auto& o : list) {
    if (o.size() != 3) throw std::invalid_argument("an override is (owner, key, value)");
    overrides.push_back({o[0], o[1], o[2]});
  }
  return overrides;
}

Scenario scenarioOf(const std::string& text, const std::string& name,
                    const std::vector<std::vector<std::string>>& overrides) {
  return parseScenario(text, name, overridesOf(overrides));
}

// The summary of a run as trelvo-sim prints it, as a dictionary.
py::dict summaryOf(const RunResult& r) {
  const SolverStatistics& s = r.statistics;
  py::dict rejected;
  rejected["element"] = s.rejectedByElement;
  rejected["convergence"] = s.rejectedByConvergence;
  rejected["error"] = s.rejectedByError;
  py::list orders;
  for (int k = 1; k <= 5; ++k) orders.append(s.stepsAtOrder[static_cast<std::size_t>(k)]);
  py::dict energy;
  energy["work_in"] = r.energy.workIn;
  energy["dissipated"] = r.energy.dissipated;
  energy["stored"] = r.energy.stored;
  energy["kinetic"] = r.energy.kinetic;
  energy["balance_error"] = r.energy.balanceError;
  energy["largest_balance_error"] = r.energy.largestBalanceError;
  py::dict d;
  d["accepted_steps"] = s.accepted;
  d["rejected_steps"] = rejected;
  d["newton_iterations"] = s.newtonIterations;
  d["factorizations"] = s.factorizations;
  d["steps_at_order"] = orders;
  d["highest_order"] = s.highestOrder();
  d["smallest_step"] = s.smallestStep;
  d["largest_step"] = s.largestStep;
  d["element_evaluations"] = r.evaluations;
  d["nodes"] = r.nodeCount;
  d["elements"] = r.elementCount;
  d["unknowns"] = r.unknownCount;
  d["run_seconds"] = r.runSeconds;
  d["energy"] = energy;
  return d;
}

py::list messagesOf(const std::vector<HostMessage>& messages) {
  py::list list;
  for (const HostMessage& m : messages) list.append(py::make_tuple(severityName(m.code), m.text));
  return list;
}

// Rows as one array: a row per sample, the columns t, h and the signals.
py::array_t<double> tableOf(const std::vector<Sample>& samples, std::size_t columns) {
  py::array_t<double> table({samples.size(), columns + 2});
  auto t = table.mutable_unchecked<2>();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    t(i, 0) = samples[i].t;
    t(i, 1) = samples[i].h;
    for (std::size_t c = 0; c < columns; ++c)
      t(i, c + 2) = c < samples[i].values.size() ? samples[i].values[c] : std::nan("");
  }
  return table;
}

py::dict resultOf(RunResult&& r) {
  py::dict d;
  d["columns"] = r.columns;
  d["rows"] = tableOf(r.samples, r.columns.size());
  d["summary"] = summaryOf(r);
  d["messages"] = messagesOf(r.messages);
  d["warnings"] = r.warnings;
  py::list steps;
  for (const StepRecord& s : r.steps)
    steps.append(py::make_tuple(s.t, s.h, static_cast<int>(s.kind)));
  d["steps"] = steps;
  return d;
}

py::dict runScenario(const std::string& text, const std::string& name,
                     const std::vector<std::vector<std::string>>& overrides, bool everyStep,
                     bool recordSteps) {
  RunResult r;
  {
    py::gil_scoped_release unlocked;
    const Scenario s = scenarioOf(text, name, overrides);
    RunOptions options;
    options.shared = &component();
    options.everyStep = everyStep;
    options.recordSteps = recordSteps;
    r = simulate(s, options);
  }
  return resultOf(std::move(r));
}

// What an element's text, or a scenario's elements, would become: trelvo-sim check --json.
std::string checkJson(const std::string* text, const std::string& scenarioText,
                      const std::string& name,
                      const std::vector<std::vector<std::string>>& overrides,
                      const std::string& element) {
  py::gil_scoped_release unlocked;
  static std::mutex inspection;  // the checker reads the component's process-wide tables
  std::lock_guard<std::mutex> guard(inspection);
  TextChecks checks;
  std::ostringstream out;
  if (text != nullptr) {
    checks.addText(*text);
    printCheckJson(checks, false, "", out);
  } else {
    const Scenario s = scenarioOf(scenarioText, name, overrides);
    checkScenarioTexts(checks, s, element);
    printCheckJson(checks, true, name, out);
  }
  return out.str();
}

py::dict characteristic(const std::string& text, bool sweepDS, double from, double to, int points,
                        double ds, double dv, const std::vector<std::string>& outputs) {
  if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(ds) || !std::isfinite(dv))
    throw std::invalid_argument("the sweep's range and fixed values must be finite numbers");
  CharacteristicTable table;
  {
    py::gil_scoped_release unlocked;
    CharacteristicOptions options;
    options.component = &component().library;
    options.parameterText = text;
    options.sweep = sweepDS ? CharacteristicOptions::Sweep::PositionDifference
                            : CharacteristicOptions::Sweep::VelocityDifference;
    options.from = from;
    options.to = to;
    options.points = points;
    options.fixedPositionDifference = ds;
    options.fixedVelocityDifference = dv;
    options.outputs = outputs;
    static std::mutex calls;  // each sweep sets the component's callbacks up for itself
    std::lock_guard<std::mutex> guard(calls);
    table = sweepCharacteristic(options);
  }
  py::array_t<double> rows({table.rows.size(), table.columns.size()});
  auto r = rows.mutable_unchecked<2>();
  for (std::size_t i = 0; i < table.rows.size(); ++i)
    for (std::size_t c = 0; c < table.columns.size(); ++c) r(i, c) = table.rows[i][c];
  py::dict d;
  d["columns"] = table.columns;
  d["rows"] = rows;
  d["messages"] = messagesOf(table.messages);
  return d;
}

// The units of the element's parameters and outputs, from the catalogue's texts ("[N/m]").
py::dict catalogueUnits() {
  const Catalogue& c = component().catalogue;
  py::dict parameters, outputs;
  for (const auto& p : c.parameters) parameters[py::str(p.name)] = bracketUnit(p.description);
  for (const auto& o : c.outputs) outputs[py::str(o.name)] = bracketUnit(o.description);
  py::dict d;
  d["parameters"] = parameters;
  d["outputs"] = outputs;
  return d;
}

// Where the scenario names things: each element's line, and the line of each keyword setting.
py::dict places(const std::string& text, const std::string& name,
                const std::vector<std::vector<std::string>>& overrides) {
  const Scenario s = scenarioOf(text, name, overrides);
  py::dict elements;
  for (const ScenarioElement& e : s.elements) {
    py::dict settings;
    for (const ParameterSetting& setting : e.settings)
      settings[py::str(setting.keyword)] = setting.where.line;
    py::dict element;
    element["line"] = e.where.line;
    element["parameters_line"] = e.parametersWhere.line;
    element["settings"] = settings;
    elements[py::str(e.name)] = element;
  }
  py::list nodes;
  for (const ScenarioNode& n : s.nodes) nodes.append(n.name);
  py::list quantities;
  for (const HostQuantity& q : s.quantities) quantities.append(q.name);
  py::dict d;
  d["file"] = s.file;
  d["title"] = s.title;
  d["elements"] = elements;
  d["nodes"] = nodes;
  d["quantities"] = quantities;
  return d;
}

// A run stepped by its caller, as the network FMU steps: the scenario's quantities may be set
// between the points, each then holding until it is set again.
class SteppedRun {
 public:
  SteppedRun(const std::string& text, const std::string& name,
             const std::vector<std::vector<std::string>>& overrides)
      : scenario_(scenarioOf(text, name, overrides)) {
    py::gil_scoped_release unlocked;
    RunOptions options;
    options.shared = &component();
    run_ = std::make_unique<Simulation>(scenario_, options);
  }

  std::vector<std::string> columns() const { return run_->columns(); }
  double time() const { return run_->time(); }
  py::tuple start() const { return rowOf(run_->startSample()); }

  void setInput(const std::string& quantity, double value) {
    if (!std::isfinite(value))
      throw std::invalid_argument("input '" + quantity + "': the value is not finite");
    bool found = false;
    for (HostQuantity& q : scenario_.quantities) {
      if (q.name != quantity) continue;
      found = true;
      if (q.kind != HostQuantity::Kind::Constant || q.value != value) changed_ = true;
      q.kind = HostQuantity::Kind::Constant;
      q.value = value;
    }
    if (!found) throw std::invalid_argument("the scenario has no quantity '" + quantity + "'");
  }

  py::tuple advanceTo(double t) {
    if (!std::isfinite(t)) throw std::invalid_argument("the time to advance to is not finite");
    if (!(t > run_->time()))
      throw std::invalid_argument("the time to advance to lies at or before the run's time");
    Sample row;
    {
      py::gil_scoped_release unlocked;
      // An input that jumped: the solver's history ends here.
      if (changed_) run_->restart();
      changed_ = false;
      row = run_->advanceTo(t);
    }
    return rowOf(row);
  }

  py::dict finish() {
    RunResult r;
    {
      py::gil_scoped_release unlocked;
      r = run_->finish();
    }
    return resultOf(std::move(r));
  }

 private:
  static py::tuple rowOf(const Sample& s) { return py::make_tuple(s.t, s.h, s.values); }

  Scenario scenario_;  // the run reads its quantities from here
  std::unique_ptr<Simulation> run_;
  bool changed_ = false;
};

std::vector<SweepKey> keysOf(
    const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>& keys) {
  std::vector<SweepKey> result;
  for (const auto& [owner, key, values] : keys) {
    if (values.empty())
      throw std::invalid_argument("sweep key " + owner + "." + key + " has no values");
    result.push_back({owner, key, values});
  }
  return result;
}

std::vector<std::vector<std::vector<std::string>>> variantsOf(
    const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>& keys,
    bool zip) {
  std::vector<std::vector<std::vector<std::string>>> result;
  for (const auto& variant : sweepVariants(keysOf(keys), zip)) {
    std::vector<std::vector<std::string>> overrides;
    for (const ScenarioOverride& o : variant) overrides.push_back({o.owner, o.key, o.value});
    result.push_back(overrides);
  }
  return result;
}

}  // namespace

PYBIND11_MODULE(_trelvo1, m) {
  m.doc() = "The reference host's engine over the trelvo1 element linked into this module";

  static py::exception<ScenarioError> scenarioError(m, "ScenarioError", PyExc_ValueError);
  static py::exception<SimulationError> simulationError(m, "SimulationError", PyExc_RuntimeError);
  static py::exception<ComponentError> componentError(m, "ComponentError", PyExc_RuntimeError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const ScenarioError& e) {
      py::object error = py::reinterpret_borrow<py::object>(scenarioError.ptr())(e.what());
      error.attr("file") = e.file();
      error.attr("line") = e.line();
      error.attr("key") = e.key();
      PyErr_SetObject(scenarioError.ptr(), error.ptr());
    } catch (const SimulationError& e) {
      simulationError(e.what());
    } catch (const ComponentError& e) {
      componentError(e.what());
    }
  });

  m.def(
      "check_text", [](const std::string& text) { return checkJson(&text, "", "", {}, ""); },
      py::arg("text"));
  m.def(
      "check_scenario",
      [](const std::string& text, const std::string& name,
         const std::vector<std::vector<std::string>>& overrides,
         const std::string& element) { return checkJson(nullptr, text, name, overrides, element); },
      py::arg("text"), py::arg("name"), py::arg("overrides"), py::arg("element"));
  m.def("characteristic", &characteristic, py::arg("text"), py::arg("sweep_ds"), py::arg("start"),
        py::arg("stop"), py::arg("points"), py::arg("ds"), py::arg("dv"), py::arg("outputs"));
  m.def("simulate", &runScenario, py::arg("text"), py::arg("name"), py::arg("overrides"),
        py::arg("every_step"), py::arg("record_steps"));
  m.def("places", &places, py::arg("text"), py::arg("name"), py::arg("overrides"));
  m.def("catalogue_units", &catalogueUnits);
  m.def("sweep_variants", &variantsOf, py::arg("keys"), py::arg("zip"));
  m.def(
      "sweep_columns",
      [](const std::string& text, const std::string& name,
         const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>& keys,
         bool zip) {
        // A misspelt key stops the sweep before anything runs, as trelvo-sim's sweep does.
        const std::vector<SweepKey> swept = keysOf(keys);
        checkSweepKeys(parseScenario(text, name), swept, component().catalogue.parameterNames());
        return sweepColumns(text, name, swept, zip);
      },
      py::arg("text"), py::arg("name"), py::arg("keys"), py::arg("zip"));
  m.def(
      "sweep_row",
      [](const std::string& text, const std::string& name,
         const std::vector<std::vector<std::string>>& overrides) {
        const auto variant = overridesOf(overrides);
        py::gil_scoped_release unlocked;
        return sweepRow(text, name, variant, component());
      },
      py::arg("text"), py::arg("name"), py::arg("overrides"));

  py::class_<SteppedRun>(m, "SteppedRun")
      .def(py::init<const std::string&, const std::string&,
                    const std::vector<std::vector<std::string>>&>(),
           py::arg("text"), py::arg("name"), py::arg("overrides"))
      .def("columns", &SteppedRun::columns)
      .def("time", &SteppedRun::time)
      .def("start", &SteppedRun::start)
      .def("set_input", &SteppedRun::setInput, py::arg("quantity"), py::arg("value"))
      .def("advance_to", &SteppedRun::advanceTo, py::arg("t"))
      .def("finish", &SteppedRun::finish);
}
