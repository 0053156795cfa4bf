// The reference host's engine for Python: the checker, the static characteristic, whole runs,
// stepped runs and the pieces of a sweep, over the component linked into this module. The thin
// layer in trelvo1/ turns what these give into NumPy arrays, pandas frames, warnings and
// exceptions of the package's own types. Every call that runs the element releases the
// interpreter's lock, and every run takes it back now and then for Ctrl-C.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "check/scenario_checks.h"
#include "element/component_library.h"
#include "element/element_catalogue.h"
#include "run/characteristic.h"
#include "run/signal_units.h"
#include "run/simulation.h"
#include "run/sweep.h"
#include "scenario/scenario.h"
#include "solver/integrator.h"

namespace py = pybind11;
using namespace trelvo::sim;

namespace {

// The component linked into this module, set up once for runs on any thread.
const SharedComponent& component() {
  // A function-local static is built on the first call, and C++ makes other threads wait until
  // that is done, so runs started at the same moment share one set-up. It lives until the process
  // ends, which keeps the pointers handed out through RunOptions and CharacteristicOptions valid.
  static const SharedComponent shared(ComponentLibrary::linkedIn(), "the trelvo1 module");
  return shared;
}

// The checker reads the component's process-wide tables: one check at a time.
std::mutex& inspection() {
  static std::mutex mutex;
  return mutex;
}

// --- messages in Python's words ---

// The engine words a value that did not come from the file as trelvo-sim's option that gave it
// ("--set stop.C: ...", "--set stop.C=1M: ...", "--zip needs ..."); in Python the same value is
// an item of a Scenario or of a sweep's values, and zip=True.
std::string inPythonWords(std::string text) {
  for (std::size_t at = text.find("--set "); at != std::string::npos;
       at = text.find("--set ", at)) {
    std::size_t end = at + 6;
    while (end < text.size() && text[end] != ':' && text[end] != ' ') ++end;
    std::string label = text.substr(at + 6, end - at - 6);
    const std::size_t eq = label.find('=');
    const std::string words = eq == std::string::npos
                                  ? "'" + label + "'"
                                  : "'" + label.substr(0, eq) + "' = " + label.substr(eq + 1);
    text.replace(at, end - at, words);
    at += words.size();
  }
  for (std::size_t at = text.find("--zip"); at != std::string::npos; at = text.find("--zip", at))
    text.replace(at, 5, "zip=True");
  return text;
}

// The element a message names: "[[element]] 'stop'", "element 'stop'" or the component's own
// "Trelvo1 - stop : ".
std::string elementNamed(const std::string& message) {
  for (const std::string marker : {"[[element]] '", "element '"}) {
    const std::size_t at = message.find(marker);
    if (at == std::string::npos) continue;
    const std::size_t begin = at + marker.size(), end = message.find('\'', begin);
    if (end != std::string::npos) return message.substr(begin, end - begin);
  }
  const std::size_t at = message.find("Trelvo1 - ");
  if (at != std::string::npos) {
    const std::size_t begin = at + 10, end = message.find(" : ", begin);
    if (end != std::string::npos) return message.substr(begin, end - begin);
  }
  return "";
}

// The time a run's failure names last ("... at t = 0.001 s"), or NaN.
double timeNamed(const std::string& message) {
  const std::size_t at = message.rfind("at t = ");
  if (at == std::string::npos) return std::nan("");
  const char* begin = message.c_str() + at + 7;
  char* end = nullptr;
  const double t = std::strtod(begin, &end);
  return end != begin ? t : std::nan("");
}

// The package's exception classes, handed over by trelvo1/__init__.py; kept for the life of the
// process.
struct ErrorTypes {
  py::handle scenario, simulation, component;
};
ErrorTypes& errorTypes() {
  static ErrorTypes types;
  return types;
}

void raiseWith(py::handle type, const std::string& message, const py::dict& attributes) {
  py::object error = py::reinterpret_borrow<py::object>(type)(message);
  for (const auto& [name, value] : attributes) py::setattr(error, name, value);
  PyErr_SetObject(type.ptr(), error.ptr());
}

// A mistake of the scenario named by the key the user gave, at the line of its owner.
ScenarioError keyError(const Scenario& s, const std::string& owner, const std::string& key,
                       const std::string& problem) {
  int line = 0;
  if (const ScenarioElement* e = s.element(owner)) line = e->where.line;
  if (const ScenarioNode* n = s.node(owner)) line = n->where.line;
  return ScenarioError({s.file, line}, key, inPythonWords(problem));
}

// checkSweepKeys, whose refusals are the scenario's mistakes in Python.
void checkKeys(const Scenario& s, const std::vector<SweepKey>& keys) {
  try {
    checkSweepKeys(s, keys, component().catalogue.parameterNames());
  } catch (const std::invalid_argument& e) {
    for (const SweepKey& key : keys) {
      const std::string prefix = "--set " + key.label() + ":";
      if (std::string(e.what()).rfind(prefix, 0) == 0)
        throw keyError(s, key.owner, key.key, e.what());
    }
    throw;
  }
}

// --- scenarios ---

std::vector<ScenarioOverride> overridesOf(const std::vector<std::vector<std::string>>& list) {
  std::vector<ScenarioOverride> overrides;
  for (const auto& o : list) {
    if (o.size() != 3) throw std::invalid_argument("an override is (owner, key, value)");
    overrides.push_back({o[0], o[1], o[2]});
  }
  return overrides;
}

// The scenario with the values set in Python, and the signals chosen there (none: the file's).
Scenario scenarioOf(const std::string& text, const std::string& name,
                    const std::vector<std::vector<std::string>>& overrides,
                    const std::optional<std::vector<std::string>>& signals = std::nullopt) {
  Scenario s = parseScenario(text, name, overridesOf(overrides));
  if (signals) {
    s.output.signals.clear();
    for (const std::string& label : *signals) {
      const std::size_t dot = label.rfind('.');
      if (dot == std::string::npos || dot == 0 || dot + 1 == label.size())
        throw std::invalid_argument(
            "signals: each signal is written 'owner.quantity', such as "
            "'spring.DS' or 'cart.x', not '" +
            label + "'");
      s.output.signals.push_back({label.substr(0, dot), label.substr(dot + 1), {name, 0}});
    }
  }
  return s;
}

py::object numberOrName(const NumberOrName& v) {
  return v.isName ? py::object(py::str(v.name)) : py::object(py::float_(v.number));
}

const char* kindName(NodeKind kind) {
  switch (kind) {
    case NodeKind::Mass:
      return "mass";
    case NodeKind::Prescribed:
      return "prescribed";
    case NodeKind::Fixed:
      break;
  }
  return "fixed";
}

// The solver's settings by the keys of [solver], as the run takes them.
py::dict solverValues(const SolverSettings& s) {
  py::dict d;
  d["end_time"] = s.endTime;
  d["output_interval"] = s.outputInterval;
  d["max_step"] = s.maxStep;
  d["min_step"] = s.minStep;
  d["initial_step"] = s.initialStep;
  d["rtol"] = s.relativeTolerance;
  d["atol"] = s.absoluteTolerance;
  d["max_newton_iterations"] = s.maxNewtonIterations;
  for (const std::string& key : scenarioSolverKeys())
    if (!d.contains(key)) throw std::logic_error("[solver] key '" + key + "' has no value here");
  return d;
}

// What the scenario holds and where: each element's settings (line and token) or positional
// text, each node's keys, the solver's settings, the signals the run records.
py::dict places(const std::string& text, const std::string& name,
                const std::vector<std::vector<std::string>>& overrides,
                const std::optional<std::vector<std::string>>& signals) {
  const Scenario s = scenarioOf(text, name, overrides, signals);
  py::dict elements;
  for (const ScenarioElement& e : s.elements) {
    py::dict settings;
    for (const ParameterSetting& setting : e.settings)
      settings[py::str(setting.keyword)] = py::make_tuple(setting.where.line, setting.token);
    py::dict element;
    element["line"] = e.where.line;
    element["parameters_line"] = e.parametersWhere.line;
    element["positional"] = e.parameterText ? py::object(py::str(*e.parameterText)) : py::none();
    element["settings"] = settings;
    element["warnings"] = e.warnings;
    elements[py::str(e.name)] = element;
  }
  py::dict nodes;
  for (const ScenarioNode& n : s.nodes) {
    py::dict values;
    if (n.kind == NodeKind::Mass) values["mass"] = n.mass;
    if (n.kind != NodeKind::Fixed) values["velocity"] = numberOrName(n.velocity);
    if (n.positionGiven) values["position"] = n.position;
    py::dict node;
    node["line"] = n.where.line;
    node["kind"] = kindName(n.kind);
    node["values"] = values;
    nodes[py::str(n.name)] = node;
  }
  py::list quantities;
  for (const HostQuantity& q : s.quantities) quantities.append(q.name);
  py::list chosen;
  for (const SignalChoice& c : chosenSignals(s, component().catalogue)) chosen.append(c.label());
  py::dict d;
  d["file"] = s.file;
  d["title"] = s.title;
  d["elements"] = elements;
  d["nodes"] = nodes;
  d["quantities"] = quantities;
  d["solver"] = solverValues(s.solver);
  d["signals"] = chosen;
  d["every_step"] = s.output.everyStep;
  return d;
}

// A key against the scenario, before its value is set: the owner must have it.
void checkKey(const std::string& text, const std::string& name, const std::string& owner,
              const std::string& key) {
  const Scenario s = parseScenario(text, name);
  checkKeys(s, {SweepKey{owner, key, {""}}});
}

// The columns a scenario's run records, checked as the run checks them (all its elements set up).
std::vector<std::string> runColumns(const std::string& text, const std::string& name,
                                    const std::vector<std::vector<std::string>>& overrides,
                                    const std::optional<std::vector<std::string>>& signals) {
  const Scenario s = scenarioOf(text, name, overrides, signals);
  py::gil_scoped_release unlocked;
  RunOptions options;
  options.shared = &component();
  Simulation run(s, options);
  return run.columns();
}

// --- the checker's warnings ---

// The values set in Python in the checker's words: "rig.toml, stop.C = 1M set on the Scenario".
void placeOverrides(Scenario& s, const std::vector<ScenarioOverride>& overrides,
                    const std::string& how) {
  for (ScenarioElement& e : s.elements)
    for (ParameterSetting& setting : e.settings)
      for (const ScenarioOverride& o : overrides)
        if (o.owner == e.name && o.key == setting.keyword)
          setting.where = {s.file + ", " + o.label() + " = " + o.value + " " + how, 0};
}

// Each warning once, as a dictionary: where (file, line; line 0 for a value set in Python),
// element, keyword, kind, the finding's text and the whole message.
void addWarnings(const TextChecks& checks, const std::string& file, py::list& out,
                 std::set<std::string>& seen) {
  const Catalogue& catalogue = component().catalogue;
  for (const CheckedText& t : checks.texts())
    for (const CheckWarning& w : t.warnings()) {
      const std::string message = inPythonWords(t.placed(w));
      if (!seen.insert(message).second) continue;
      const bool onToken =
          w.position >= 1 && w.position <= static_cast<int>(catalogue.parameters.size());
      const std::string keyword = onToken ? parameterInfo(w.position - 1).keyword : "";
      std::string says = w.text;
      if (!keyword.empty() && says.rfind(keyword + ": ", 0) == 0) says.erase(0, keyword.size() + 2);
      int line = t.parametersWhere.file == file ? t.parametersWhere.line : 0;
      if (!t.positional && onToken) {
        line = 0;
        for (const ParameterSetting& setting : t.settings)
          if (setting.keyword == keyword && setting.where.file == file) line = setting.where.line;
      }
      py::dict d;
      d["file"] = t.element.empty() ? std::string() : file;
      d["line"] = line;
      d["element"] = t.element;
      d["keyword"] = keyword;
      d["kind"] = w.kind;
      d["text"] = says;
      d["message"] = message;
      out.append(d);
    }
}

// The warnings of a scenario's elements, as trelvo-sim prints them before a run.
py::list scenarioWarnings(const std::string& text, const std::string& name,
                          const std::vector<std::vector<std::string>>& overrides) {
  const std::vector<ScenarioOverride> set = overridesOf(overrides);
  Scenario s = parseScenario(text, name, set);
  placeOverrides(s, set, "set on the Scenario");
  std::lock_guard<std::mutex> guard(inspection());
  TextChecks checks;
  checkScenarioTexts(checks, s);
  py::list out;
  std::set<std::string> seen;
  addWarnings(checks, s.file, out, seen);
  return out;
}

// The warnings of every distinct text an element takes over a sweep's variants, each once, as
// trelvo-sim sweep prints them. A variant whose scenario cannot be read is left out: its row
// says why.
py::list sweepWarnings(const std::string& text, const std::string& name,
                       const std::vector<std::vector<std::string>>& base,
                       const std::vector<std::vector<std::vector<std::string>>>& variants) {
  const std::vector<ScenarioOverride> set = overridesOf(base);
  const Scenario plain = parseScenario(text, name);
  py::list out;
  std::set<std::string> seen, tried;
  std::lock_guard<std::mutex> guard(inspection());
  for (const auto& v : variants) {
    const std::vector<ScenarioOverride> variant = overridesOf(v);
    std::string elementValues;
    for (const ScenarioOverride& o : variant)
      if (plain.element(o.owner) != nullptr) elementValues += o.label() + "=" + o.value + "\n";
    if (!tried.insert(elementValues).second) continue;
    std::vector<ScenarioOverride> all = set;
    all.insert(all.end(), variant.begin(), variant.end());
    TextChecks checks;
    try {
      Scenario s = parseScenario(text, name, all);
      placeOverrides(s, set, "set on the Scenario");
      placeOverrides(s, variant, "of the sweep");
      checkScenarioTexts(checks, s);
    } catch (const std::exception&) {
      continue;
    }
    addWarnings(checks, name, out, seen);
  }
  return out;
}

// The warnings of a parameter text of no scenario, for the characteristic.
py::list textWarnings(const std::string& text) {
  std::lock_guard<std::mutex> guard(inspection());
  TextChecks checks;
  checks.addText(text);
  py::list out;
  std::set<std::string> seen;
  addWarnings(checks, "", out, seen);
  return out;
}

// What an element's text, or a scenario's elements, would become: trelvo-sim check --json.
std::string checkJson(const std::string* text, const std::string& scenarioText,
                      const std::string& name,
                      const std::vector<std::vector<std::string>>& overrides,
                      const std::string& element) {
  py::gil_scoped_release unlocked;
  std::lock_guard<std::mutex> guard(inspection());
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

// --- Ctrl-C, stops and progress while the engine runs ---

using Clock = std::chrono::steady_clock;

// A stop asked for from another thread: a sweep's rows end when Ctrl-C reached the main thread.
struct Stop {
  std::atomic<bool> asked{false};
};

unsigned long& mainThread() {
  static unsigned long ident = 0;
  return ident;
}

// What a long call watches while it runs without the interpreter's lock: Ctrl-C (the
// interpreter's signal handlers run on its main thread only, with the lock held) and a progress
// callback, for both of which it takes the lock back every 20 ms of its run. Made and destroyed
// with the lock held.
class Watch {
 public:
  explicit Watch(py::object progress = py::none())
      : onMainThread_(PyThread_get_thread_ident() == mainThread()),
        progress_(std::move(progress)),
        next_(Clock::now() + kEvery) {}
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() {
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(trace_);
  }

  // RunOptions::interrupted; called on the run's thread, without the lock.
  std::function<bool()> poll() {
    if (!onMainThread_ && progress_.is_none()) return {};
    return [this] {
      const Clock::time_point now = Clock::now();
      if (now < next_) return false;
      next_ = now + kEvery;
      py::gil_scoped_acquire locked;
      if (onMainThread_ && PyErr_CheckSignals() != 0) {
        PyErr_Fetch(&type_, &value_, &trace_);
        return true;
      }
      if (!progress_.is_none()) {
        try {
          progress_(reached_);
        } catch (py::error_already_set& e) {
          e.restore();
          PyErr_Fetch(&type_, &value_, &trace_);
          return true;
        }
      }
      return false;
    };
  }
  void reached(double t) { reached_ = t; }

  // With the lock, after RunInterrupted: the exception that the signal handler (or the progress
  // callback) raised, saying where the run stopped; a stop asked for otherwise stays
  // RunInterrupted.
  [[noreturn]] void raise(const RunInterrupted& stopped, const std::string& after) {
    if (type_ == nullptr) throw stopped;
    PyErr_NormalizeException(&type_, &value_, &trace_);
    if (value_ != nullptr && PyObject_HasAttrString(value_, "add_note")) {
      const std::string note =
          "the run was stopped at t = " + numberToken(stopped.time) + " s" + after;
      PyObject* done = PyObject_CallMethod(value_, "add_note", "s", note.c_str());
      if (done == nullptr) PyErr_Clear();
      Py_XDECREF(done);
    }
    PyErr_Restore(type_, value_, trace_);
    type_ = value_ = trace_ = nullptr;
    throw py::error_already_set();
  }

 private:
  static constexpr std::chrono::milliseconds kEvery{20};
  bool onMainThread_;
  py::object progress_;
  Clock::time_point next_;
  double reached_ = 0.0;
  PyObject *type_ = nullptr, *value_ = nullptr, *trace_ = nullptr;
};

// The rows of a run as it makes them; the watch hears how far it got.
class Rows : public SampleSink {
 public:
  explicit Rows(Watch* watch = nullptr) : watch_(watch) {}
  void begin(const std::vector<std::string>&) override {}
  void add(const Sample& row) override {
    rows.push_back(row);
    if (watch_ != nullptr) watch_->reached(row.t);
  }
  std::vector<Sample> rows;

 private:
  Watch* watch_;
};

// --- runs ---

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
  // Per signal its range over every accepted step (a peak between two rows included), the rows'
  // own range and the final value, as trelvo-sim's summary table gives them.
  py::dict signals;
  for (std::size_t c = 0; c < r.columns.size() && c < r.ranges.size(); ++c) {
    const SignalRange& range = r.ranges[c];
    py::dict one;
    one["min"] = range.min;
    one["max"] = range.max;
    one["sampled_min"] = range.sampledMin;
    one["sampled_max"] = range.sampledMax;
    one["final"] = range.last;
    signals[py::str(r.columns[c])] = one;
  }
  d["signals"] = signals;
  return d;
}

// Gives (severity name, text) pairs in the order in which the messages were recorded; no messages
// give an empty list.
py::list messagesOf(const std::vector<HostMessage>& messages) {
  py::list list;
  for (const HostMessage& m : messages) list.append(py::make_tuple(severityName(m.code), m.text));
  return list;
}

// Rows as one array: a row per sample, the columns t, h and the signals.
py::array_t<double> tableOf(const std::vector<Sample>& samples, std::size_t columns) {
  // The two extra columns hold t and h, so 100 samples of 3 signals make a 100 by 5 array, and
  // signal c stands in column c + 2.
  py::array_t<double> table({samples.size(), columns + 2});
  // This view skips the bounds checks on each access, so the loops below must stay within the
  // shape given above.
  auto t = table.mutable_unchecked<2>();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    t(i, 0) = samples[i].t;
    t(i, 1) = samples[i].h;
    // A sample with fewer values than there are columns is padded with NaN, because the new
    // array's memory is not initialised; values beyond the last column are left out.
    for (std::size_t c = 0; c < columns; ++c)
      t(i, c + 2) = c < samples[i].values.size() ? samples[i].values[c] : std::nan("");
  }
  return table;
}

// One row as an array: t, h and the signals.
py::array_t<double> rowOf(const Sample& s) {
  py::array_t<double> row(static_cast<py::ssize_t>(s.values.size() + 2));
  double* at = row.mutable_data();
  at[0] = s.t;
  at[1] = s.h;
  for (std::size_t c = 0; c < s.values.size(); ++c) at[c + 2] = s.values[c];
  return row;
}

std::vector<std::string> unitsOf(const Scenario& s, const std::vector<std::string>& columns) {
  std::vector<std::string> units;
  for (const std::string& c : columns) units.push_back(signalUnit(s, component().catalogue, c));
  return units;
}

py::dict resultOf(const Scenario& s, RunResult&& r, const std::vector<Sample>& rows) {
  py::dict d;
  d["columns"] = r.columns;
  d["units"] = unitsOf(s, r.columns);
  d["rows"] = tableOf(rows, r.columns.size());
  d["summary"] = summaryOf(r);
  d["messages"] = messagesOf(r.messages);
  d["warnings"] = r.warnings;
  py::list steps;
  for (const StepRecord& step : r.steps)
    steps.append(py::make_tuple(step.t, step.h, static_cast<int>(step.kind)));
  d["steps"] = steps;
  return d;
}

py::dict runScenario(const std::string& text, const std::string& name,
                     const std::vector<std::vector<std::string>>& overrides,
                     const std::optional<std::vector<std::string>>& signals, bool everyStep,
                     const py::object& progress) {
  const Scenario s = scenarioOf(text, name, overrides, signals);
  Watch watch(progress);
  Rows rows(&watch);
  RunResult r;
  try {
    py::gil_scoped_release unlocked;
    RunOptions options;
    options.shared = &component();
    options.everyStep = everyStep;
    options.recordSteps = true;
    options.sampleSink = &rows;
    options.interrupted = watch.poll();
    r = simulate(s, options);
  } catch (const RunInterrupted& stopped) {
    watch.raise(stopped, "");
  }
  return resultOf(s, std::move(r), rows.rows);
}

// A time given by Python: a number, never a bool.
double timeArgument(py::handle t, const char* name) {
  if (PyBool_Check(t.ptr()) || std::string(Py_TYPE(t.ptr())->tp_name) == "numpy.bool_")
    throw py::type_error(std::string(name) + ": a time is a number (s), not a bool");
  const double value = PyFloat_AsDouble(t.ptr());
  if (value == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    throw py::type_error(std::string(name) + ": a time is a number (s), not " +
                         Py_TYPE(t.ptr())->tp_name);
  }
  return value;
}

// A run stepped by its caller, as the network FMU steps: the scenario's quantities may be set
// between the points, each then holding until it is set again. One thread at a time: a call
// while another thread's call runs is refused, never let in on the run's state.
class SteppedRun {
 public:
  SteppedRun(const std::string& text, const std::string& name,
             const std::vector<std::vector<std::string>>& overrides,
             const std::optional<std::vector<std::string>>& signals, bool everyStep)
      : scenario_(scenarioOf(text, name, overrides, signals)) {
    py::gil_scoped_release unlocked;
    RunOptions options;
    options.shared = &component();
    options.everyStep = everyStep;
    options.sampleSink = &rows_;
    options.warningSink = [this](const std::string& w) { warnings_.push_back(w); };
    options.interrupted = [this] { return interrupted_ && interrupted_(); };
    run_ = std::make_unique<Simulation>(scenario_, options);
    rows_.rows.push_back(run_->startSample());
  }

  std::vector<std::string> columns() const { return run_->columns(); }
  std::vector<std::string> units() const { return unitsOf(scenario_, run_->columns()); }
  std::vector<std::string> hostWarnings() const { return warnings_; }
  double endTime() const { return scenario_.solver.endTime; }

  double time() {
    const Turn turn(*this, "time");
    return run_->time();
  }
  std::size_t rowCount() {
    const Turn turn(*this, "len()");
    return rows_.rows.size();
  }
  std::string state() {
    const Turn turn(*this, "state");
    return state_;
  }

  py::array_t<double> start() {
    const Turn turn(*this, "start()");
    requireOpen();
    if (run_->time() > 0.0)
      throw std::runtime_error(
          "start() gives the row at t = 0, before the first advance_to; the "
          "run stands at t = " +
          numberToken(run_->time()) + " s");
    return rowOf(rows_.rows.front());
  }

  void setInput(const std::string& quantity, double value) {
    const Turn turn(*this, "set_input()");
    requireOpen();
    if (!std::isfinite(value))
      throw std::invalid_argument("set_input('" + quantity + "', ...): the value is not finite");
    bool found = false;
    for (HostQuantity& q : scenario_.quantities) {
      if (q.name != quantity) continue;
      found = true;
      if (q.kind != HostQuantity::Kind::Constant || q.value != value) changed_ = true;
      q.kind = HostQuantity::Kind::Constant;
      q.value = value;
    }
    if (!found) {
      std::string names;
      for (const HostQuantity& q : scenario_.quantities)
        names += (names.empty() ? "'" : ", '") + q.name + "'";
      throw std::invalid_argument("set_input: the scenario has no quantity '" + quantity + "'" +
                                  (names.empty() ? " (it has none)" : " (it has " + names + ")"));
    }
  }

  py::array_t<double> advanceTo(py::handle time) {
    const Turn turn(*this, "advance_to()");
    requireOpen();
    const double t = landing(timeArgument(time, "advance_to"));
    Watch watch;
    interrupted_ = watch.poll();
    try {
      py::gil_scoped_release unlocked;
      // An input that jumped: the solver's history ends here.
      if (changed_) run_->restart();
      changed_ = false;
      run_->advanceTo(t);
    } catch (const RunInterrupted& stopped) {
      interrupted_ = {};
      end("interrupted", "the run was interrupted at t = " + numberToken(stopped.time) + " s");
      watch.raise(stopped, "; finish() gives its rows up to there");
    } catch (const std::exception& e) {
      interrupted_ = {};
      end("failed", "the run failed: " + std::string(e.what()));
      throw;
    }
    interrupted_ = {};
    return rowOf(rows_.rows.back());
  }

  py::dict finish() {
    const Turn turn(*this, "finish()");
    if (state_ == "finished") throw std::runtime_error("finish(): " + closed_);
    RunResult r;
    {
      py::gil_scoped_release unlocked;
      r = run_->finish();
    }
    state_ = "finished";
    closed_ = "the run has finished";
    return resultOf(scenario_, std::move(r), rows_.rows);
  }

  void close() {
    const Turn turn(*this, "close()");
    if (state_ == "finished") return;
    {
      py::gil_scoped_release unlocked;
      run_->finish();
    }
    state_ = "finished";
    closed_ = "the run has finished";
  }

 private:
  // The one call at a time on this run.
  class Turn {
   public:
    Turn(SteppedRun& run, const char* call) : lock_(run.busy_, std::try_to_lock) {
      if (!lock_.owns_lock())
        throw std::runtime_error(
            std::string(call) + ": this Simulation is in use on another thread (" +
            run.running_.load() +
            " is running); a Simulation takes one call at a time: give each thread a "
            "Simulation of its own, or a lock around the calls");
      run.running_ = call;
    }

   private:
    std::unique_lock<std::mutex> lock_;
  };

  void requireOpen() const {
    if (state_ != "running") throw std::runtime_error(closed_);
  }
  void end(const std::string& state, const std::string& why) {
    state_ = state;
    closed_ = why + "; finish() gives the run's rows up to there";
  }

  // Where advance_to(t) lands: within a relative 1e-12 of an output time (or the end), on that
  // time, as the whole run lands on it (the k-th output time is the product k * output_interval,
  // which a sum of steps such as round(t + 1e-3, 9) misses by a rounding); never beyond the end.
  double landing(double t) const {
    const SolverSettings& s = scenario_.solver;
    if (!std::isfinite(t))
      throw std::invalid_argument("advance_to(" + numberToken(t) + "): the time is not finite");
    if (std::abs(t - s.endTime) <= 1e-12 * s.endTime) t = s.endTime;
    if (s.outputInterval > 0.0 && t < s.endTime) {
      const double output =
          std::min(s.endTime, std::round(t / s.outputInterval) * s.outputInterval);
      if (std::abs(t - output) <= 1e-12 * std::abs(output)) t = output;
    }
    if (!(t > run_->time()))
      throw std::invalid_argument("advance_to(" + numberToken(t) + "): the run stands at t = " +
                                  numberToken(run_->time()) + " s; a time after it goes on");
    if (t > s.endTime)
      throw std::invalid_argument("advance_to(" + numberToken(t) +
                                  "): the scenario ends at end_time = " + numberToken(s.endTime) +
                                  " s; set scenario[\"solver.end_time\"] for a longer run");
    return t;
  }

  Scenario scenario_;  // the run reads its quantities from here
  Rows rows_;
  std::vector<std::string> warnings_;
  std::function<bool()> interrupted_;
  std::unique_ptr<Simulation> run_;
  bool changed_ = false;
  std::string state_ = "running";
  std::string closed_;
  std::mutex busy_;
  std::atomic<const char*> running_{""};
};

// --- the characteristic and sweeps ---

// The unit of a column of the characteristic, as trelvo-sim curve --units gives it.
std::string characteristicUnit(const std::string& column) {
  if (column == "DS") return "m";
  if (column == "DV") return "m/s";
  if (column == "force") return "N";
  return outputUnit(component().catalogue, column);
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
  std::vector<std::string> units;
  for (const std::string& c : table.columns) units.push_back(characteristicUnit(c));
  py::dict d;
  d["columns"] = table.columns;
  d["units"] = units;
  d["rows"] = rows;
  d["messages"] = messagesOf(table.messages);
  return d;
}

using KeyList = std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>;

std::vector<SweepKey> keysOf(const KeyList& keys) {
  std::vector<SweepKey> result;
  for (const auto& [owner, key, values] : keys) {
    if (values.empty())
      throw std::invalid_argument("sweep key '" + owner + "." + key + "' has no values");
    result.push_back({owner, key, values});
  }
  return result;
}

std::vector<std::vector<std::vector<std::string>>> variantsOf(const KeyList& keys, bool zip) {
  std::vector<std::vector<std::vector<std::string>>> result;
  for (const auto& variant : sweepVariants(keysOf(keys), zip)) {
    std::vector<std::vector<std::string>> overrides;
    for (const ScenarioOverride& o : variant) overrides.push_back({o.owner, o.key, o.value});
    result.push_back(overrides);
  }
  return result;
}

// The sweep table's columns and their units; a misspelt key stops the sweep before anything
// runs, as trelvo-sim's sweep does.
py::dict sweepTable(const std::string& text, const std::string& name, const KeyList& keys,
                    bool zip) {
  const std::vector<SweepKey> swept = keysOf(keys);
  const Scenario base = parseScenario(text, name);
  checkKeys(base, swept);
  const std::vector<std::string> columns = sweepColumns(text, name, swept, zip);
  std::vector<std::string> units;
  for (const std::string& c : columns)
    units.push_back(sweepColumnUnit(base, component().catalogue, swept, c));
  py::dict d;
  d["columns"] = columns;
  d["units"] = units;
  return d;
}

// One row of a sweep; with a stop, None once the stop is asked for (the run's row would say
// where it stopped, and the sweep keeps none of them).
py::object sweepRowOf(const std::string& text, const std::string& name,
                      const std::vector<std::vector<std::string>>& overrides, const Stop* stop) {
  const auto variant = overridesOf(overrides);
  std::vector<std::string> row;
  {
    py::gil_scoped_release unlocked;
    std::function<bool()> interrupted;
    if (stop != nullptr) interrupted = [stop] { return stop->asked.load(); };
    row = sweepRow(text, name, variant, component(), interrupted);
  }
  if (stop != nullptr && stop->asked) return py::none();
  for (std::string& cell : row) cell = inPythonWords(cell);
  return py::cast(row);
}

}  // namespace

PYBIND11_MODULE(_trelvo1, m) {
  m.doc() = "The reference host's engine over the trelvo1 element linked into this module";
  mainThread() =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();

  m.def(
      "use_errors",
      [](py::handle scenario, py::handle simulation, py::handle component) {
        errorTypes() = {scenario.inc_ref(), simulation.inc_ref(), component.inc_ref()};
      },
      py::arg("scenario"), py::arg("simulation"), py::arg("component"));
  py::register_exception_translator([](std::exception_ptr p) {
    const ErrorTypes& types = errorTypes();
    try {
      if (p) std::rethrow_exception(p);
    } catch (const ScenarioError& e) {
      const std::string message = inPythonWords(e.what());
      py::dict attributes;
      attributes["file"] = e.file();
      attributes["line"] = e.line();
      attributes["key"] = e.key();
      attributes["element"] = elementNamed(message);
      raiseWith(types.scenario ? types.scenario : PyExc_ValueError, message, attributes);
    } catch (const RunInterrupted& e) {
      PyErr_SetString(PyExc_KeyboardInterrupt, e.what());
    } catch (const SimulationError& e) {
      const std::string message = inPythonWords(e.what());
      py::dict attributes;
      attributes["time"] = timeNamed(message);
      attributes["element"] = elementNamed(message);
      raiseWith(types.simulation ? types.simulation : PyExc_RuntimeError, message, attributes);
    } catch (const ComponentError& e) {
      py::dict attributes;
      attributes["element"] = elementNamed(e.what());
      raiseWith(types.component ? types.component : PyExc_RuntimeError, e.what(), attributes);
    } catch (const std::invalid_argument& e) {
      PyErr_SetString(PyExc_ValueError, inPythonWords(e.what()).c_str());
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
  m.def("scenario_warnings", &scenarioWarnings, py::arg("text"), py::arg("name"),
        py::arg("overrides"));
  m.def("sweep_warnings", &sweepWarnings, py::arg("text"), py::arg("name"), py::arg("base"),
        py::arg("variants"));
  m.def("text_warnings", &textWarnings, py::arg("text"));
  m.def("characteristic", &characteristic, py::arg("text"), py::arg("sweep_ds"), py::arg("start"),
        py::arg("stop"), py::arg("points"), py::arg("ds"), py::arg("dv"), py::arg("outputs"));
  m.def("simulate", &runScenario, py::arg("text"), py::arg("name"), py::arg("overrides"),
        py::arg("signals"), py::arg("every_step"), py::arg("progress"));
  m.def(
      "read_scenario", [](const std::string& path) { return py::bytes(readScenarioText(path)); },
      py::arg("path"));
  m.def("places", &places, py::arg("text"), py::arg("name"), py::arg("overrides"),
        py::arg("signals"));
  m.def("parameter_names", [] { return component().catalogue.parameterNames(); });
  m.def("check_key", &checkKey, py::arg("text"), py::arg("name"), py::arg("owner"), py::arg("key"));
  m.def("columns", &runColumns, py::arg("text"), py::arg("name"), py::arg("overrides"),
        py::arg("signals"));
  m.def("sweep_variants", &variantsOf, py::arg("keys"), py::arg("zip"));
  m.def("sweep_table", &sweepTable, py::arg("text"), py::arg("name"), py::arg("keys"),
        py::arg("zip"));
  m.def(
      "sweep_row",
      [](const std::string& text, const std::string& name,
         const std::vector<std::vector<std::string>>& overrides,
         const Stop* stop) { return sweepRowOf(text, name, overrides, stop); },
      py::arg("text"), py::arg("name"), py::arg("overrides"), py::arg("stop") = nullptr);

  py::class_<Stop>(m, "Stop")
      .def(py::init<>())
      .def("set", [](Stop& s) { s.asked = true; })
      .def("is_set", [](const Stop& s) { return s.asked.load(); });

  py::class_<SteppedRun>(m, "SteppedRun")
      .def(py::init<const std::string&, const std::string&,
                    const std::vector<std::vector<std::string>>&,
                    const std::optional<std::vector<std::string>>&, bool>(),
           py::arg("text"), py::arg("name"), py::arg("overrides"), py::arg("signals"),
           py::arg("every_step"))
      .def("columns", &SteppedRun::columns)
      .def("units", &SteppedRun::units)
      .def("host_warnings", &SteppedRun::hostWarnings)
      .def("end_time", &SteppedRun::endTime)
      .def("time", &SteppedRun::time)
      .def("row_count", &SteppedRun::rowCount)
      .def("state", &SteppedRun::state)
      .def("start", &SteppedRun::start)
      .def("set_input", &SteppedRun::setInput, py::arg("quantity"), py::arg("value"))
      .def("advance_to", &SteppedRun::advanceTo, py::arg("t"))
      .def("finish", &SteppedRun::finish)
      .def("close", &SteppedRun::close);
}
