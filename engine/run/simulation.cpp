// The host protocol from start to end: UDMInit, the catalogue, one record and descriptor per
// instance, ParseParameters and Initialize, the integration with Evaluate and AcceptStep, the
// outputs through LookupOutput and ReadOutput, and Release.
#include "run/simulation.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "element/element_instance.h"
#include "run/characteristic.h"
#include "run/energy.h"
#include "run/energy_watch.h"
#include "run/instances.h"
#include "run/network.h"
#include "run/scenario_names.h"
#include "run/signal_units.h"
#include "scenario/initial_state.h"
#include "text/nearest_name.h"

namespace trelvo::sim {

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// The element's local unknown that holds its position difference DS (it starts at DS0).
constexpr std::size_t kPositionDifferenceUnknown = 4;

struct SignalSource {
  enum class Kind {
    NodeVelocity,
    NodePosition,
    NodeAcceleration,
    NodeKineticEnergy,
    ElementOutput,
    ElementEnergy,  // outputIndex: the quantity, in the order of kElementEnergies
    NetworkEnergy   // outputIndex: the quantity, in the order of kNetworkEnergies
  } kind;
  int index = 0;        // node, or element
  int outputIndex = 0;  // component's output index
};

// The host's own signals of where the energy goes (J and W); see energy.h.
constexpr const char* kElementEnergies[] = {"stored_energy", "friction_power", "friction_work",
                                            "external_power", "external_work"};
constexpr const char* kNetworkEnergies[] = {"kinetic_energy", "stored_energy", "work_in",
                                            "dissipated", "balance_error"};
constexpr const char* kNetwork = "network";

template <std::size_t N>
int positionIn(const char* const (&names)[N], const std::string& name) {
  for (std::size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<int>(i);
  return -1;
}

// Node pins of each element in catalogue pin order, with errors naming the scenario's lines.
std::vector<int> connectPins(const std::unordered_map<std::string_view, int>& nodeIndex,
                             const ScenarioElement& element, const Catalogue& catalogue) {
  std::vector<int> nodes(catalogue.pins.size(), -1);
  for (const PinConnection& pin : element.pins) {
    const int position = catalogue.pinPosition(pin.pin);
    if (position < 0)
      throw ScenarioError(
          pin.where, pin.pin,
          "key '" + pin.pin + "' in the pins of [[element]] '" + element.name +
              "': the element has no pin of that name (its pins: " + catalogue.pinNames() + ")");
    const auto node = nodeIndex.find(pin.node);
    if (node != nodeIndex.end()) nodes[static_cast<std::size_t>(position)] = node->second;
  }
  for (std::size_t p = 0; p < nodes.size(); ++p)
    if (nodes[p] < 0)
      throw ScenarioError(element.where, "pins",
                          "key 'pins' in [[element]] '" + element.name + "': pin " +
                              catalogue.pins[p].name + " is not connected");
  return nodes;
}

// The parameter that gave the name the host could not serve, for the error message.
SourcePlace placeOfName(const ScenarioElement& element, const HostProblem& problem,
                        std::string& key) {
  for (const ParameterSetting& setting : element.settings)
    if (!problem.name.empty() && setting.token == problem.name) {
      key = setting.keyword;
      return setting.where;
    }
  key = "parameters";
  return element.where;
}

// The services of one run, and the component: loaded for this run alone and set up through these
// services, or shared with runs on other threads, set up before any of them started.
struct LoadedComponent {
  ScenarioNames names;
  HostServices services;
  std::unique_ptr<SharedComponent> own;
  const SharedComponent* shared = nullptr;

  LoadedComponent(const std::string& path, const Scenario& s, const RunOptions& options)
      : names(s.quantities, s.curves), services(names) {
    if (options.messageSink) services.onMessage(options.messageSink);
    if (options.shared != nullptr) {
      services.activate();
      shared = options.shared;
    } else {
      own = std::make_unique<SharedComponent>(path, &services);
      shared = own.get();
    }
  }
  const ComponentLibrary& library() const { return shared->library; }
  const Catalogue& catalogue() const { return shared->catalogue; }
};

// Tells the set-up's progress now and then, and at the last of a stage.
void tell(const RunOptions& options, const char* stage, std::size_t done, std::size_t total) {
  if (options.setUpProgress && (done % 256 == 0 || done == total))
    options.setUpProgress(stage, done, total);
}

Instances createInstances(const Scenario& s, LoadedComponent& component,
                          const RunOptions& options) {
  Instances result;
  // The last node of a name, as a search through the list from the front would have it.
  std::unordered_map<std::string_view, int> nodeIndex;
  for (std::size_t n = 0; n < s.nodes.size(); ++n) nodeIndex[s.nodes[n].name] = static_cast<int>(n);
  for (const ScenarioElement& entry : s.elements) {
    tell(options, "creating the instances", result.owned.size(), s.elements.size());
    result.pinNodes.push_back(connectPins(nodeIndex, entry, component.catalogue()));
    const std::string text = parameterText(entry, component.catalogue());
    result.owned.push_back(std::make_unique<ElementInstance>(
        component.library(), component.services, entry.name, component.shared->info.instanceSize));
    result.elements.push_back(result.owned.back().get());
    result.texts.push_back(text);
    result.owned.back()->parseParameters(text);
    if (result.owned.back()->unknownCount() < static_cast<int>(component.catalogue().pins.size()))
      throw ComponentError("element '" + entry.name + "' declares fewer unknowns than it has pins");
  }
  return result;
}

// Initialize on every instance; a name the host cannot serve is the scenario's mistake.
void initialiseInstances(const Scenario& s, Instances& instances, const HostServices& services,
                         const RunOptions& options) {
  for (std::size_t e = 0; e < instances.owned.size(); ++e) {
    tell(options, "initialising the instances", e, instances.owned.size());
    instances.owned[e]->initialize(0.0);
    if (!services.problems().empty()) {
      std::string key;
      const SourcePlace where = placeOfName(s.elements[e], services.problems().front(), key);
      throw ScenarioError(where, key, services.problems().front().text);
    }
  }
}

// The element's outputs at the start come from a twin of each instance, evaluated at the initial
// state (with the minimum step, so that it never rejects; derivatives 0) and then once more with
// the difference force that its equations give there: the run's own instances see their first
// Evaluate only in the first step, as before. The twins' messages would repeat the run's own.
void evaluateTwins(Instances& instances, LoadedComponent& component, const Network& network,
                   double minimumStep, const RunOptions& options) {
  const Eigen::VectorXd& y = network.initialState();
  const int pins = static_cast<int>(component.catalogue().pins.size());
  component.services.setQuiet(true);
  for (std::size_t e = 0; e < instances.owned.size(); ++e) {
    tell(options, "the outputs at the start", e, instances.owned.size());
    const ElementInstance& run = *instances.owned[e];
    auto twin = std::make_unique<ElementInstance>(component.library(), component.services,
                                                  run.name(), component.shared->info.instanceSize);
    try {
      twin->parseParameters(instances.texts[e]);
      twin->initialize(0.0);
      if (pins != 2 || twin->unknownCount() < TRELVO1_UNKNOWN_COUNT) throw ComponentError("");
      std::vector<double> x = twin->initialValues(), derivatives(x.size(), 0.0);
      const auto& placed = network.elements()[e];
      x[TRELVO1_X_V1] = y[placed.unknown[TRELVO1_X_V1]];
      x[TRELVO1_X_V2] = y[placed.unknown[TRELVO1_X_V2]];
      x[TRELVO1_X_INTERNAL] = x[TRELVO1_X_V1];
      SolverContext context{};
      context.step = minimumStep;
      context.integrationCoefficient = 1.0 / minimumStep;
      context.minimumStep = minimumStep;
      if (twin->evaluate(context, x.data(), derivatives.data()).rejected) throw ComponentError("");
      differenceForce(*twin, x, pins);
      if (twin->evaluate(context, x.data(), derivatives.data()).rejected) throw ComponentError("");
      instances.start.push_back(std::move(twin));
    } catch (const std::exception&) {
      instances.start.push_back(nullptr);
    }
  }
  component.services.setQuiet(false);
}

}  // namespace

std::vector<SignalChoice> chosenSignals(const Scenario& s, const Catalogue& catalogue) {
  if (!s.output.signals.empty()) return s.output.signals;
  std::vector<SignalChoice> signals;
  for (const ScenarioNode& node : s.nodes)
    if (node.kind == NodeKind::Mass) {
      signals.push_back({node.name, "x", node.where});
      signals.push_back({node.name, "v", node.where});
    }
  for (const ScenarioElement& element : s.elements)
    for (const char* output : {"DS", "DF"})
      if (catalogue.output(output) != nullptr)
        signals.push_back({element.name, output, element.where});
  return signals;
}

namespace {

SignalSource sourceOf(const Scenario& s, const SignalChoice& signal, Instances& instances,
                      const Catalogue& catalogue) {
  if (const ScenarioNode* node = s.node(signal.owner)) {
    const auto n = node - s.nodes.data();
    SignalSource source{SignalSource::Kind::NodeVelocity, static_cast<int>(n), 0};
    if (signal.quantity == "v")
      source.kind = SignalSource::Kind::NodeVelocity;
    else if (signal.quantity == "x")
      source.kind = SignalSource::Kind::NodePosition;
    else if (signal.quantity == "a")
      source.kind = SignalSource::Kind::NodeAcceleration;
    else if (signal.quantity == "kinetic_energy")
      source.kind = SignalSource::Kind::NodeKineticEnergy;
    else
      throw ScenarioError(signal.where, "signals",
                          "key 'signals' in [output]: '" + signal.label() +
                              "': a node has the signals x, v, a and kinetic_energy" +
                              didYouMean(signal.quantity, {"x", "v", "a", "kinetic_energy"}));
    return source;
  }
  if (const ScenarioElement* element = s.element(signal.owner)) {
    const auto e = static_cast<std::size_t>(element - s.elements.data());
    SignalSource source{SignalSource::Kind::ElementOutput, static_cast<int>(e), 0};
    if (const int energy = positionIn(kElementEnergies, signal.quantity); energy >= 0) {
      source.kind = SignalSource::Kind::ElementEnergy;
      source.outputIndex = energy;
      return source;
    }
    source.outputIndex = instances.owned[e]->lookupOutput(signal.quantity);
    if (source.outputIndex == 0) {
      std::vector<std::string> known = catalogue.outputNames();
      known.insert(known.end(), std::begin(kElementEnergies), std::end(kElementEnergies));
      throw ScenarioError(signal.where, "signals",
                          "key 'signals' in [output]: '" + signal.label() + "': element '" +
                              signal.owner + "' has no output '" + signal.quantity + "'" +
                              didYouMean(signal.quantity, known));
    }
    return source;
  }
  if (signal.owner == kNetwork) {
    const int energy = positionIn(kNetworkEnergies, signal.quantity);
    if (energy < 0)
      throw ScenarioError(signal.where, "signals",
                          "key 'signals' in [output]: '" + signal.label() +
                              "': the network has the signals kinetic_energy, stored_energy, "
                              "work_in, dissipated and balance_error" +
                              didYouMean(signal.quantity, {std::begin(kNetworkEnergies),
                                                           std::end(kNetworkEnergies)}));
    return {SignalSource::Kind::NetworkEnergy, 0, energy};
  }
  std::vector<std::string> owners{kNetwork};
  for (const ScenarioNode& node : s.nodes) owners.push_back(node.name);
  for (const ScenarioElement& element : s.elements) owners.push_back(element.name);
  throw ScenarioError(signal.where, "signals",
                      "key 'signals' in [output]: '" + signal.label() +
                          "': no node or element named '" + signal.owner + "'" +
                          didYouMean(signal.owner, owners));
}

// One row of the chosen signals at an accepted point; without a derivative (the start) the
// accelerations and the element outputs have no value yet.
// The row is written over, so that a row kept for every step needs no memory after the first.
void sampleInto(Sample& row, double t, double h, const Eigen::VectorXd& y,
                const Eigen::VectorXd* derivative, const std::vector<SignalSource>& sources,
                const Network& network, Instances& instances, const EnergyAccount& energy) {
  row.t = t;
  row.h = h;
  row.values.clear();
  row.values.reserve(sources.size());
  for (const SignalSource& source : sources) {
    switch (source.kind) {
      case SignalSource::Kind::NodeVelocity:
        row.values.push_back(y[network.velocityIndex(source.index)]);
        break;
      case SignalSource::Kind::NodePosition:
        row.values.push_back(y[network.positionIndex(source.index)]);
        break;
      case SignalSource::Kind::NodeAcceleration:
        row.values.push_back(
            derivative != nullptr ? (*derivative)[network.velocityIndex(source.index)] : kNoValue);
        break;
      case SignalSource::Kind::NodeKineticEnergy:
        row.values.push_back(energy.kinetic(source.index));
        break;
      case SignalSource::Kind::ElementEnergy: {
        const int e = source.index;
        const double values[] = {energy.stored(e), energy.frictionPower(e), energy.frictionWork(e),
                                 energy.externalPower(e), energy.externalWork(e)};
        row.values.push_back(values[static_cast<std::size_t>(source.outputIndex)]);
        break;
      }
      case SignalSource::Kind::NetworkEnergy: {
        const double values[] = {energy.totalKinetic(), energy.totalStored(), energy.workIn(),
                                 energy.dissipated(), energy.balanceError()};
        row.values.push_back(values[static_cast<std::size_t>(source.outputIndex)]);
        break;
      }
      case SignalSource::Kind::ElementOutput: {
        const std::size_t e = static_cast<std::size_t>(source.index);
        ElementInstance* from = derivative != nullptr        ? instances.owned[e].get()
                                : e < instances.start.size() ? instances.start[e].get()
                                                             : nullptr;
        row.values.push_back(from != nullptr ? from->readOutput(source.outputIndex) : kNoValue);
        break;
      }
    }
  }
}

Sample sampleAt(double t, double h, const Eigen::VectorXd& y, const Eigen::VectorXd* derivative,
                const std::vector<SignalSource>& sources, const Network& network,
                Instances& instances, const EnergyAccount& energy) {
  Sample row;
  sampleInto(row, t, h, y, derivative, sources, network, instances, energy);
  return row;
}

// The peak of a signal, its largest magnitude; -1 without a value.
double peakOf(double low, double high) {
  return low > high ? -1.0 : std::max(std::abs(low), std::abs(high));
}

EnergySummary summaryOf(const EnergyAccount& a) {
  EnergySummary summary;
  summary.workIn = a.workIn();
  summary.dissipated = a.dissipated();
  summary.stored = a.totalStored();
  summary.kinetic = a.totalKinetic();
  summary.balanceError = a.balanceError();
  summary.largestBalanceError = a.largestBalanceError();
  return summary;
}

// As the integrator's messages write a time.
std::string interruptedAt(double t) {
  char text[64];
  std::snprintf(text, sizeof text, "interrupted at t = %.9g s", t);
  return text;
}

}  // namespace

RunInterrupted::RunInterrupted(double timeReached)
    : SimulationError(interruptedAt(timeReached)), time(timeReached) {}

int RunResult::column(const std::string& label) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == label) return static_cast<int>(i);
  return -1;
}

std::string parameterText(const ScenarioElement& element, const Catalogue& catalogue) {
  if (element.parameterText) {
    // The element drops what lies past its last parameter with an error message only; a run
    // that goes on regardless would hide the mistake.
    const std::size_t tokens =
        static_cast<std::size_t>(
            std::count(element.parameterText->begin(), element.parameterText->end(), ',')) +
        1;
    if (tokens > catalogue.parameters.size() && !element.extraTokens) {
      const std::string problem = std::to_string(tokens) + " tokens for the element's " +
                                  std::to_string(catalogue.parameters.size()) + " parameters";
      if (element.parametersWhere.file.empty())
        throw std::invalid_argument("the parameter text has " + problem);
      throw ScenarioError(element.parametersWhere, "parameters",
                          "key 'parameters' in [[element]] '" + element.name + "': " + problem +
                              " (extra_tokens = true if that is meant)");
    }
    return *element.parameterText;
  }
  std::vector<std::string> tokens(catalogue.parameters.size());
  std::vector<bool> given(catalogue.parameters.size(), false);
  std::size_t used = 0;
  for (const ParameterSetting& setting : element.settings) {
    const int position = catalogue.parameterPosition(setting.keyword);
    if (position < 0)
      throw ScenarioError(setting.where, setting.keyword,
                          "unknown key '" + setting.keyword +
                              "' in the parameters of [[element]] '" + element.name +
                              "': the element has no parameter of that name" +
                              didYouMean(setting.keyword, catalogue.parameterNames()));
    const std::size_t p = static_cast<std::size_t>(position);
    given[p] = true;
    tokens[p] = setting.token;
    used = std::max(used, p + 1);
  }
  // Tokens after the last one given are left out: the component keeps their defaults.
  std::string text;
  for (std::size_t p = 0; p < used; ++p) text += (p == 0 ? "" : ",") + tokens[p];
  return text;
}

SharedComponent::SharedComponent(const std::string& path, HostServices* services) : library(path) {
  setUp(services);
}

SharedComponent::SharedComponent(const ComponentLibrary::Linked& entries, const std::string& name)
    : library(entries, name) {
  setUp(nullptr);
}

void SharedComponent::setUp(HostServices* services) {
  versionNumber = library.getVersionNumber();
  modelOption = library.modelOption();
  info = services != nullptr ? services->install(library) : HostServices::installShared(library);
  if (info.instanceSize == 0) throw ComponentError("the component announces an instance size of 0");
  catalogue = Catalogue::read(library);
  if (catalogue.pins.empty()) throw ComponentError("the component's catalogue lists no pins");
}

// Everything a run holds between its steps. Members are destroyed backwards: the instances go
// before the services and the library.
struct Simulation::State {
  const Scenario& s;
  RunOptions options;
  RunResult result;
  LoadedComponent component;
  Instances instances;
  std::vector<SignalSource> sources;
  std::unique_ptr<Network> network;
  std::unique_ptr<Integrator> integrator;
  std::unique_ptr<EnergyWatch> energy;
  long attempts = 0;
  Sample landed;  // the row of the step that landed on the last target
  bool released = false;
  bool stopped = false;          // interrupted from outside
  bool rangesOverSteps = false;  // run() widened the ranges at the steps between the rows
  bool running = false;          // run() integrates, since runStarted
  std::chrono::steady_clock::time_point runStarted;

  State(const Scenario& scenario, const RunOptions& runOptions, const std::string& path)
      : s(scenario), options(runOptions), component(path, scenario, runOptions) {}

  void record(const StepRecord& step) {
    if (options.recordSteps) result.steps.push_back(step);
    if (options.maxSteps > 0 && ++attempts > options.maxSteps)
      throw SimulationError("more than " + std::to_string(options.maxSteps) +
                            " attempted steps at t = " + std::to_string(step.t) + " s");
  }

  // Before each attempted step: a stop from outside ends the run at the last accepted point. The
  // integrator's history may be midway through a retreat then, so nothing steps it again.
  void pollInterruption() {
    if (stopped) throw RunInterrupted(integrator->time());
    if (!options.interrupted || !options.interrupted()) return;
    stopped = true;
    throw RunInterrupted(integrator->time());
  }

  // Every accepted step: the component's problems, the step's record and the energy account;
  // the row when one is wanted (then true).
  bool accepted(double t, double h, const Eigen::VectorXd& y, const Eigen::VectorXd& derivative,
                bool sample, Sample& row) {
    if (!component.services.problems().empty())
      throw SimulationError(component.services.problems().front().text);
    record({t - h, h, StepOutcome::Accepted});
    energy->step(t, h, *network, y);
    if (!sample) return false;
    sampleInto(row, t, h, y, &derivative, sources, *network, instances, energy->account());
    return true;
  }

  // The signals whose rows miss the peak they reach between them by more than a tenth: the
  // steps went much finer than the output interval there. A signal far below the others of its
  // unit (a wave that has hardly reached an element) is left out, and a few are named.
  void warnOfMissedPeaks() {
    constexpr std::size_t kNamed = 3;
    constexpr double kNegligible = 1e-6;  // of the largest peak of the unit
    std::vector<std::string> units;
    std::unordered_map<std::string, double> largest;
    for (std::size_t c = 0; c < result.ranges.size(); ++c) {
      units.push_back(signalUnit(s, component.catalogue(), result.columns[c]));
      double& peak = largest[units.back()];
      peak = std::max(peak, peakOf(result.ranges[c].min, result.ranges[c].max));
    }
    std::size_t missed = 0;
    for (std::size_t c = 0; c < result.ranges.size(); ++c) {
      const SignalRange& range = result.ranges[c];
      const double stepped = peakOf(range.min, range.max);
      const double sampled = peakOf(range.sampledMin, range.sampledMax);
      if (!(stepped > kNegligible * largest[units[c]]) || sampled >= 0.9 * stepped) continue;
      if (++missed > kNamed) continue;
      char numbers[96];
      std::snprintf(numbers, sizeof numbers, "by %.0f %% (%.4g of %.4g",
                    100.0 * (1.0 - std::max(sampled, 0.0) / stepped), std::max(sampled, 0.0),
                    stepped);
      warn("the rows at the output times miss the peak of " + result.columns[c] + " " + numbers +
           (units[c].empty() ? "" : " " + units[c]) +
           "): the steps there were much finer than output_interval = " +
           numberToken(s.solver.outputInterval) +
           " s; the summary's min and max are over every step, and --every-step or a smaller "
           "output_interval writes them");
    }
    if (missed > kNamed)
      warn("and " + std::to_string(missed - kNamed) +
           " more signals whose rows miss their peak by more than 10 %");
  }

  void warn(const std::string& warning) {
    result.warnings.push_back(warning);
    if (options.warningSink) options.warningSink(warning);
  }

  void release() {
    if (released) return;
    released = true;
    for (const auto& instance : instances.owned) instance->release();
    for (const auto& twin : instances.start)
      if (twin != nullptr) twin->release();
  }
};

Simulation::Simulation(const Scenario& s, const RunOptions& options) {
  const std::string path = options.shared != nullptr       ? options.shared->library.path()
                           : options.componentPath.empty() ? defaultComponentPath()
                                                           : options.componentPath;
  state_ = std::make_unique<State>(s, options, path);
  State& st = *state_;
  RunResult& result = st.result;
  result.componentPath = path;
  result.versionNumber = st.component.shared->versionNumber;
  result.modelOption = st.component.shared->modelOption;
  st.instances = createInstances(s, st.component, options);
  initialiseInstances(s, st.instances, st.component.services, options);

  for (const SignalChoice& signal : chosenSignals(s, st.component.catalogue())) {
    st.sources.push_back(sourceOf(s, signal, st.instances, st.component.catalogue()));
    result.columns.push_back(signal.label());
  }

  std::vector<double> ds0;  // per element, its DS0 (NaN for one without that unknown)
  for (const auto& instance : st.instances.owned)
    ds0.push_back(instance->initialValues().size() > kPositionDifferenceUnknown
                      ? instance->initialValues()[kPositionDifferenceUnknown]
                      : kNoValue);
  const InitialPositions start = initialPositions(s, st.instances.pinNodes, ds0);
  result.warnings = start.warnings;
  if (options.warningSink)
    for (const std::string& warning : start.warnings) options.warningSink(warning);

  tell(options, "assembling the network", 0, 0);
  st.network =
      std::make_unique<Network>(s, st.instances.elements, st.instances.pinNodes, start.position);
  tell(options, "ordering the equations", 0, 0);
  st.integrator = std::make_unique<Integrator>(*st.network, s.solver);
  result.nodeCount = static_cast<int>(s.nodes.size());
  result.elementCount = static_cast<int>(s.elements.size());
  result.unknownCount = st.network->size();
  result.endTime = s.solver.endTime;

  evaluateTwins(st.instances, st.component, *st.network, s.solver.minStep, options);
  st.energy = std::make_unique<EnergyWatch>(s, st.instances, ds0, options.energyFromOutputs);
  st.energy->start(*st.network, st.network->initialState());
  st.integrator->begin();
}

// Instances not released by finish() are released by their own destructors.
Simulation::~Simulation() {
  if (state_ != nullptr && state_->options.shared != nullptr) state_->component.services.activate();
}

const std::vector<std::string>& Simulation::columns() const { return state_->result.columns; }

double Simulation::time() const { return state_->integrator->time(); }

Sample Simulation::startSample() const {
  State& st = *state_;
  return sampleAt(0.0, 0.0, st.network->initialState(), nullptr, st.sources, *st.network,
                  st.instances, st.energy->account());
}

Sample Simulation::advanceTo(double t) {
  State& st = *state_;
  // Runs that share a component take turns on a thread: the callbacks go to this run's services.
  if (st.options.shared != nullptr) st.component.services.activate();
  if (!(t > st.integrator->time()))
    throw SimulationError("cannot advance from t = " + std::to_string(st.integrator->time()) +
                          " s to t = " + std::to_string(t) + " s");
  // With a sample sink, the rows go there as well: the landing one, and with every_step each
  // accepted step's.
  SampleSink* sink = st.options.sampleSink;
  const bool everyStep = sink != nullptr && (st.options.everyStep || st.s.output.everyStep);
  st.pollInterruption();
  st.integrator->advance(
      t,
      [&](double now, double h, const Eigen::VectorXd& y, const Eigen::VectorXd& derivative,
          bool landing) {
        Sample row;
        if (st.accepted(now, h, y, derivative, landing || everyStep, row)) {
          if (sink != nullptr) sink->add(row);
          if (landing) st.landed = std::move(row);
        }
        st.pollInterruption();
      },
      [&](double now, double h, StepOutcome cause) {
        st.record({now, h, cause});
        st.pollInterruption();
      });
  return st.landed;
}

void Simulation::restart() { state_->integrator->restart(); }

RunResult Simulation::run() {
  State& st = *state_;
  const Scenario& s = st.s;
  RunResult& result = st.result;
  const RunOptions& options = st.options;
  const bool everyStep = options.everyStep || s.output.everyStep;
  result.ranges.resize(result.columns.size());
  st.rangesOverSteps = !everyStep;
  if (options.sampleSink != nullptr) options.sampleSink->begin(result.columns);
  // Every accepted step widens the ranges, the steps between the rows too; only a row is kept.
  auto widen = [&](const Sample& row, bool kept) {
    for (std::size_t c = 0; c < row.values.size(); ++c) {
      const double v = row.values[c];
      if (std::isnan(v)) continue;
      SignalRange& range = result.ranges[c];
      range.min = std::min(range.min, v);
      range.max = std::max(range.max, v);
      if (!kept) continue;
      range.sampledMin = std::min(range.sampledMin, v);
      range.sampledMax = std::max(range.sampledMax, v);
      range.last = v;
    }
  };
  auto take = [&](const Sample& row) {
    ++result.sampleCount;
    widen(row, true);
    if (options.sampleSink != nullptr)
      options.sampleSink->add(row);
    else
      result.samples.push_back(row);
  };
  take(startSample());
  st.pollInterruption();
  st.runStarted = std::chrono::steady_clock::now();
  st.running = true;
  Sample row;
  st.integrator->run(
      [&](double t, double h, const Eigen::VectorXd& y, const Eigen::VectorXd& derivative,
          bool outputTime) {
        st.accepted(t, h, y, derivative, true, row);
        if (outputTime || everyStep) {
          take(row);
        } else {
          widen(row, false);
          if (options.sampleSink != nullptr) options.sampleSink->between(row);
        }
        st.pollInterruption();
      },
      [&](double t, double h, StepOutcome cause) {
        st.record({t, h, cause});
        st.pollInterruption();
      });
  return finish();
}

RunResult Simulation::finish() {
  State& st = *state_;
  if (st.options.shared != nullptr) st.component.services.activate();
  RunResult& result = st.result;
  // Also after a run that failed or was stopped: the time and the work up to there.
  if (st.running)
    result.runSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - st.runStarted).count();
  st.running = false;
  result.timeReached = st.integrator->time();
  result.statistics = st.integrator->statistics();
  result.energy = summaryOf(st.energy->account());
  if (st.rangesOverSteps) st.warnOfMissedPeaks();
  st.rangesOverSteps = false;
  for (const auto& instance : st.instances.owned) {
    result.evaluations += instance->evaluations();
    result.traffic += instance->traffic();
  }
  st.release();
  result.messages = st.component.services.messages();
  return std::move(result);
}

RunResult simulate(const Scenario& s, const RunOptions& options) {
  return Simulation(s, options).run();
}

}  // namespace trelvo::sim
