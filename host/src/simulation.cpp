// The host protocol from start to end: UDMInit, the catalogue, one record and descriptor per
// instance, ParseParameters and Initialize, the integration with Evaluate and AcceptStep, the
// outputs through LookupOutput and ReadOutput, and Release.
#include "simulation.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "element_instance.h"
#include "network.h"

namespace trelvo::sim {

namespace {

// Marks a sample entry that could not be computed, as for accelerations and element outputs in the
// row at t = 0. NaN compares unequal to everything, itself included, so a reader of the samples
// has to test with std::isnan.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// A signal label resolved once before the run, so that taking a sample needs no name comparisons.
// The kind decides whether index counts nodes or elements; outputIndex has a meaning for
// ElementOutput alone and stays 0 for nodes.
struct SignalSource {
  enum class Kind { NodeVelocity, NodePosition, NodeAcceleration, ElementOutput } kind;
  int index = 0;        // node, or element
  int outputIndex = 0;  // component's output index
};

// Node pins of each element in catalogue pin order, with errors naming the scenario's lines.
std::vector<int> connectPins(const Scenario& s, const ScenarioElement& element,
                             const Catalogue& catalogue) {
  // -1 stands for a pin without a node. It survives the loop when the scenario omits the pin or
  // when no node bears the given name, and the check at the end turns either case into the same
  // error.
  std::vector<int> nodes(catalogue.pins.size(), -1);
  for (const PinConnection& pin : element.pins) {
    const int position = catalogue.pinPosition(pin.pin);
    if (position < 0)
      throw ScenarioError(
          pin.where, pin.pin,
          "key '" + pin.pin + "' in the pins of [[element]] '" + element.name +
              "': the element has no pin of that name (its pins: " + catalogue.pinNames() + ")");
    for (std::size_t n = 0; n < s.nodes.size(); ++n)
      if (s.nodes[n].name == pin.node)
        nodes[static_cast<std::size_t>(position)] = static_cast<int>(n);
  }
  for (std::size_t p = 0; p < nodes.size(); ++p)
    if (nodes[p] < 0)
      throw ScenarioError(element.where, "pins",
                          "key 'pins' in [[element]] '" + element.name + "': pin " +
                              catalogue.pins[p].name + " is not connected");
  return nodes;
}

// Where the scenario gave a name that the host could not serve, for the error message.
SourcePlace placeOfName(const ScenarioElement& element, const std::string& problem,
                        std::string& key) {
  // This relies on the problem text quoting the name in single quotes, just as the token was
  // written. If two settings share a token, the first one is reported.
  for (const ParameterSetting& setting : element.settings)
    if (problem.find("'" + setting.token + "'") != std::string::npos) {
      key = setting.keyword;
      return setting.where;
    }
  // Reached when the parameters were given as positional text, which leaves no settings to search,
  // or when no token occurs in the message.
  key = "parameters";
  return element.where;
}

}  // namespace

// The result also indexes Sample::values, because columns and values are filled in the same order.
// -1 means that no column has this label.
int RunResult::column(const std::string& label) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == label) return static_cast<int>(i);
  return -1;
}

// Keyword settings may come in any order and are placed by catalogue position. With parameters A,
// B, C, D and the settings C = 5, A = 1, the text is "1,,5": the skipped B leaves an empty token
// and D is dropped.
std::string parameterText(const ScenarioElement& element, const Catalogue& catalogue) {
  if (element.parameterText) return *element.parameterText;
  std::vector<std::string> tokens(catalogue.parameters.size());
  std::vector<bool> given(catalogue.parameters.size(), false);
  std::size_t used = 0;
  for (const ParameterSetting& setting : element.settings) {
    const int position = catalogue.parameterPosition(setting.keyword);
    if (position < 0)
      throw ScenarioError(setting.where, setting.keyword,
                          "key '" + setting.keyword + "' in the parameters of [[element]] '" +
                              element.name + "': the element has no parameter of that name");
    const std::size_t p = static_cast<std::size_t>(position);
    given[p] = true;
    tokens[p] = setting.token;
    // One past the highest position given so far, so it stays 0 without settings and the text is
    // then empty.
    used = std::max(used, p + 1);
  }
  // Tokens after the last one given are left out: the component keeps their defaults.
  std::string text;
  for (std::size_t p = 0; p < used; ++p) text += (p == 0 ? "" : ",") + tokens[p];
  return text;
}

RunResult simulate(const Scenario& s, const RunOptions& options) {
  RunResult result;
  result.componentPath =
      options.componentPath.empty() ? defaultComponentPath() : options.componentPath;
  // Destruction runs backwards: instances are released before the services and the library go.
  ComponentLibrary component(result.componentPath);
  HostServices services(s.quantities, s.curves);
  // Set before the component receives the services, so that messages from installation and parsing
  // can reach the sink too.
  if (options.messageSink) services.onMessage(options.messageSink);

  result.versionNumber = component.getVersionNumber();
  result.modelOption = component.modelOption();
  const ModelInfo info = services.install(component);
  if (info.instanceSize == 0) throw ComponentError("the component announces an instance size of 0");
  const Catalogue catalogue = Catalogue::read(component);
  if (catalogue.pins.empty()) throw ComponentError("the component's catalogue lists no pins");

  // The instances vector owns the objects, while elements lends plain pointers to the network.
  // Those pointers stay valid as the vector grows because each object has its own allocation. Both
  // vectors and pinNodes share the index order of s.elements.
  std::vector<std::unique_ptr<ElementInstance>> instances;
  std::vector<ElementInstance*> elements;
  std::vector<std::vector<int>> pinNodes;
  for (const ScenarioElement& entry : s.elements) {
    // Pins and parameter text are worked out before the instance is created, so a wrong pin or
    // keyword is reported against its scenario line without starting an instance.
    pinNodes.push_back(connectPins(s, entry, catalogue));
    const std::string text = parameterText(entry, catalogue);
    instances.push_back(
        std::make_unique<ElementInstance>(component, services, entry.name, info.instanceSize));
    elements.push_back(instances.back().get());
    instances.back()->parseParameters(text);
    if (instances.back()->unknownCount() < static_cast<int>(catalogue.pins.size()))
      throw ComponentError("element '" + entry.name + "' declares fewer unknowns than it has pins");
  }
  // Initialization starts once every element has been parsed. Problems are checked after each
  // element, since a check after the loop could no longer tell whose settings to search for the
  // name.
  for (std::size_t e = 0; e < instances.size(); ++e) {
    instances[e]->initialize(0.0);
    if (!services.problems().empty()) {
      std::string key;
      const SourcePlace where = placeOfName(s.elements[e], services.problems().front(), key);
      throw ScenarioError(where, key, services.problems().front());
    }
  }

  // Signals: the scenario's, or the element's position difference and force and each mass's motion.
  std::vector<SignalChoice> signals = s.output.signals;
  // For one mass m and one element e the defaults are m.x, m.v, e.DS and e.DF. DS and DF are added
  // only if the catalogue lists them, as an output that cannot be found stops the run below.
  if (signals.empty()) {
    for (const ScenarioNode& node : s.nodes)
      if (node.kind == NodeKind::Mass) {
        signals.push_back({node.name, "x", node.where});
        signals.push_back({node.name, "v", node.where});
      }
    for (const ScenarioElement& element : s.elements)
      for (const char* output : {"DS", "DF"})
        if (catalogue.output(output) != nullptr)
          signals.push_back({element.name, output, element.where});
  }
  // Entry i here, in result.columns and in each row's values belongs to the same signal, so the
  // two vectors must be extended together.
  std::vector<SignalSource> sources;
  for (const SignalChoice& signal : signals) {
    SignalSource source{SignalSource::Kind::NodeVelocity, 0, 0};
    bool found = false;
    // Nodes are searched before elements, so a node hides an element of the same name.
    for (std::size_t n = 0; n < s.nodes.size() && !found; ++n) {
      if (s.nodes[n].name != signal.owner) continue;
      found = true;
      source.index = static_cast<int>(n);
      if (signal.quantity == "v")
        source.kind = SignalSource::Kind::NodeVelocity;
      else if (signal.quantity == "x")
        source.kind = SignalSource::Kind::NodePosition;
      else if (signal.quantity == "a")
        source.kind = SignalSource::Kind::NodeAcceleration;
      else
        throw ScenarioError(signal.where, "signals",
                            "key 'signals' in [output]: '" + signal.label() +
                                "': a node has the signals x, v and a");
    }
    for (std::size_t e = 0; e < s.elements.size() && !found; ++e) {
      if (s.elements[e].name != signal.owner) continue;
      found = true;
      source.kind = SignalSource::Kind::ElementOutput;
      source.index = static_cast<int>(e);
      // Index 0 is taken as "no such output", so a usable index is never 0.
      source.outputIndex = instances[e]->lookupOutput(signal.quantity);
      if (source.outputIndex == 0)
        throw ScenarioError(signal.where, "signals",
                            "key 'signals' in [output]: '" + signal.label() + "': element '" +
                                signal.owner + "' has no output '" + signal.quantity + "'");
    }
    if (!found)
      throw ScenarioError(signal.where, "signals",
                          "key 'signals' in [output]: '" + signal.label() +
                              "': no node or element named '" + signal.owner + "'");
    sources.push_back(source);
    result.columns.push_back(signal.label());
  }

  Network network(s, elements, pinNodes);
  Integrator integrator(network, s.solver);
  result.nodeCount = static_cast<int>(s.nodes.size());
  result.elementCount = static_cast<int>(s.elements.size());
  result.unknownCount = network.size();
  result.endTime = s.solver.endTime;

  // Positions and velocities come from y, but element outputs are read from the instance itself,
  // so a row must be taken while the instance still holds the results for that step. A null
  // derivative means that nothing has been evaluated yet.
  auto sample = [&](double t, double h, const Eigen::VectorXd& y,
                    const Eigen::VectorXd* derivative) {
    Sample row;
    row.t = t;
    row.h = h;
    for (const SignalSource& source : sources) {
      switch (source.kind) {
        case SignalSource::Kind::NodeVelocity:
          row.values.push_back(y[network.velocityIndex(source.index)]);
          break;
        case SignalSource::Kind::NodePosition:
          row.values.push_back(y[network.positionIndex(source.index)]);
          break;
        case SignalSource::Kind::NodeAcceleration:
          // The derivative of a velocity unknown is the acceleration, hence the velocity index.
          row.values.push_back(derivative != nullptr
                                   ? (*derivative)[network.velocityIndex(source.index)]
                                   : kNoValue);
          break;
        case SignalSource::Kind::ElementOutput:
          // Before the first evaluation the element has computed nothing to report.
          row.values.push_back(derivative != nullptr
                                   ? instances[static_cast<std::size_t>(source.index)]->readOutput(
                                         source.outputIndex)
                                   : kNoValue);
          break;
      }
    }
    result.samples.push_back(std::move(row));
  };

  const bool everyStep = options.everyStep || s.output.everyStep;
  // Accepted and rejected attempts both count, which also ends a run that keeps rejecting steps.
  // The step is stored before the test, so a limit of 100 throws on attempt 101; 0 or less means
  // no limit.
  auto record = [&](const StepRecord& step) {
    result.steps.push_back(step);
    if (options.maxSteps > 0 && static_cast<long>(result.steps.size()) > options.maxSteps)
      throw SimulationError("more than " + std::to_string(options.maxSteps) +
                            " attempted steps at t = " + std::to_string(step.t) + " s");
  };
  // The initial state gets its own row with step size 0, in which only x and v have values.
  sample(0.0, 0.0, network.initialState(), nullptr);
  const auto started = std::chrono::steady_clock::now();
  integrator.run(
      [&](double t, double h, const Eigen::VectorXd& y, const Eigen::VectorXd& derivative,
          bool outputTime) {
        // A problem raised during the step ends the run before that step is recorded or sampled.
        if (!services.problems().empty()) throw SimulationError(services.problems().front());
        // Here t is the end of the step, while the record keeps its start: t = 0.3 with h = 0.1 is
        // stored as 0.2. The sample row keeps the end time.
        record({t - h, h, StepRecord::Kind::Accepted});
        if (outputTime || everyStep) sample(t, h, y, &derivative);
      },
      [&](double t, double h, Integrator::Cause cause) {
        // Rejected attempts are recorded but never sampled. Any cause other than Element or
        // Convergence counts as an error rejection.
        record({t, h,
                cause == Integrator::Cause::Element       ? StepRecord::Kind::RejectedByElement
                : cause == Integrator::Cause::Convergence ? StepRecord::Kind::RejectedByConvergence
                                                          : StepRecord::Kind::RejectedByError});
      });
  // The time covers the integration with its callbacks, but not the setup or the release.
  result.runSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  result.statistics = integrator.statistics();
  for (const auto& instance : instances) result.evaluations += instance->evaluations();
  // Released explicitly, ahead of the destructors, so that messages sent during release are still
  // part of the result copied below.
  for (const auto& instance : instances) instance->release();
  result.messages = services.messages();
  return result;
}

}  // namespace trelvo::sim
