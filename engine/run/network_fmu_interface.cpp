/*
 * Builds the variable lists of a network FMU from a parsed scenario and turns values set by an
 * importer back into a scenario. inputQuantities comes first: its result is the input list that
 * networkFmuInterface takes. That function fills the inputs, then the outputs, then the
 * parameters, and the value references count through the three lists in that order, so a changed
 * order or length shifts the references behind it. tunedScenario needs the same face again,
 * because it pairs values with parameters by position.
 */
#include "run/network_fmu_interface.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "element/units.h"
#include "run/simulation.h"
#include "text/fingerprint.h"
#include "text/number_text.h"

namespace trelvo::sim {

namespace {

// The texts that fix the interface.
uint64_t fingerprint(std::string_view scenarioText, const std::vector<std::string>& inputs) {
  Fingerprint print;
  print.add(scenarioText);
  // The inputs count besides the text: a quantity kept inside changes the FMU's variables while
  // the scenario text stays the same.
  for (const std::string& input : inputs) print.add(input);
  return print.value();
}

}  // namespace

std::vector<std::string> inputQuantities(const Scenario& s,
                                         const std::vector<std::string>& keepInside) {
  // May hold a name twice, when one quantity drives several nodes; it is only searched, so that
  // does no harm.
  std::vector<std::string> named;
  for (const ScenarioNode& node : s.nodes)
    if (node.kind == NodeKind::Prescribed && node.velocity.isName)
      named.push_back(node.velocity.name);
  for (const ScenarioForce& force : s.forces)
    if (force.value.isName) named.push_back(force.value.name);
  // Checked against the driving names, not against the scenario's quantities: a quantity that
  // exists but drives nothing is refused too.
  for (const std::string& keep : keepInside)
    if (std::find(named.begin(), named.end(), keep) == named.end())
      throw std::invalid_argument("'" + keep +
                                  "' is no quantity behind a prescribed velocity or an applied "
                                  "force of the scenario");
  // Walking the quantities instead of 'named' gives their order and drops repeats. With quantities
  // a, b, c, named = {c, a, c} and keepInside = {a}, the result is {c}.
  std::vector<std::string> inputs;
  for (const HostQuantity& q : s.quantities)
    if (std::find(named.begin(), named.end(), q.name) != named.end() &&
        std::find(keepInside.begin(), keepInside.end(), q.name) == keepInside.end())
      inputs.push_back(q.name);
  return inputs;
}

namespace {

// One row of the tables below; outputOf joins description, owner and unit into a text such as
// "Velocity of node 'cart' [m/s]".
struct SignalKind {
  const char* quantity;
  const char* description;  // of the owner named after it
  const char* unit;
};

// The host's own signals of nodes, elements and the network (see energy.h for the energies).
constexpr SignalKind kNodeSignals[] = {{"x", "Position of node", "m"},
                                       {"v", "Velocity of node", "m/s"},
                                       {"a", "Acceleration of node", "m/s^2"},
                                       {"kinetic_energy", "Kinetic energy of node", "J"}};
// The names must match the list of the same name in simulation.cpp, by which sourceOf accepts a
// signal; one missing here would be looked up in the catalogue instead.
constexpr SignalKind kElementEnergies[] = {
    {"stored_energy", "Energy stored in the rigidity of element", "J"},
    {"friction_power", "Power dissipated by the friction of element", "W"},
    {"friction_work", "Work dissipated by the friction of element", "J"},
    {"external_power", "Power of the external force of element", "W"},
    {"external_work", "Work of the external force of element", "J"}};
constexpr SignalKind kNetworkEnergies[] = {
    {"kinetic_energy", "Kinetic energy of the masses", "J"},
    {"stored_energy", "Energy stored in the elements' rigidities", "J"},
    {"work_in", "Work done on the network by its forces and drives", "J"},
    {"dissipated", "Energy dissipated by the elements' friction", "J"},
    {"balance_error", "Error of the network's energy balance", "J"}};

// N is deduced from the array, so tables of different lengths share this search; null means that
// the table has no such quantity.
template <std::size_t N>
const SignalKind* kindOf(const SignalKind (&kinds)[N], const std::string& quantity) {
  for (const SignalKind& k : kinds)
    if (quantity == k.quantity) return &k;
  return nullptr;
}

NetworkFmuOutput outputOf(const Scenario& s, const SignalChoice& signal,
                          const Catalogue& catalogue) {
  // The label stands in as the description, with no unit, so a signal that nothing below
  // recognises still gives an output.
  NetworkFmuOutput out{signal.label(), signal.label(), ""};
  // Leaves 'out' untouched and returns false for a null kind, which lets the element branch go on
  // to the catalogue.
  auto described = [&](const SignalKind* kind, const std::string& of) {
    if (kind == nullptr) return false;
    out.description = std::string(kind->description) + of + " [" + kind->unit + "]";
    out.unit = kind->unit;
    return true;
  };
  const std::string named = " '" + signal.owner + "'";
  // Node, element, network is also the order in which sourceOf resolves an owner, so a node called
  // "network" is a node in both places.
  if (s.node(signal.owner) != nullptr) {
    described(kindOf(kNodeSignals, signal.quantity), named);
  } else if (s.element(signal.owner) != nullptr) {
    if (!described(kindOf(kElementEnergies, signal.quantity), named))
      if (const CatalogueEntry* entry = catalogue.output(signal.quantity)) {
        out.description = "Element" + named + ": " + entry->description;
        out.unit = entryUnit(entry->name, entry->description);
      }
  } else if (signal.owner == "network") {
    described(kindOf(kNetworkEnergies, signal.quantity), "");
  }
  return out;
}

// A parameter setting that the scenario gives as a number, and that number.
bool givenAsNumber(const std::string& token, double& value) {
  // The end pointer must reach the end of the token: "12abc" converts to 12 but stops early and is
  // refused. "inf" and "nan" do convert, hence the test for a finite value.
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  return result.ec == std::errc() && result.ptr == token.data() + token.size() &&
         std::isfinite(value);
}

// Where every node starts, as a run of the scenario places them.
std::vector<double> startPositions(const Scenario& s, const SharedComponent& component) {
  Scenario placed = s;
  // With exactly one "x" signal per node, in node order, value n of the start row is the position
  // of node n.
  placed.output.signals.clear();
  for (const ScenarioNode& node : s.nodes) placed.output.signals.push_back({node.name, "x", {}});
  RunOptions options;
  options.shared = &component;
  // The simulation keeps a reference to 'placed', which therefore has to be declared before it and
  // outlive it. No step is taken; the row comes from the initial state.
  const Simulation trial(placed, options);
  return trial.startSample().values;
}

std::vector<NetworkFmuParameter> parametersOf(const Scenario& s, const SharedComponent& component) {
  std::vector<NetworkFmuParameter> out;
  // A trial run creates and initialises all the element instances, so it is set up only when some
  // node lacks a position. Otherwise 'positions' stays empty and is not indexed below.
  const bool placed = std::all_of(s.nodes.begin(), s.nodes.end(),
                                  [](const ScenarioNode& node) { return node.positionGiven; });
  const std::vector<double> positions =
      placed ? std::vector<double>{} : startPositions(s, component);
  for (std::size_t n = 0; n < s.nodes.size(); ++n) {
    const ScenarioNode& node = s.nodes[n];
    const std::string named = " of node '" + node.name + "'";
    if (node.kind == NodeKind::Mass)
      out.push_back({node.name, "mass", "Mass" + named + " [kg]", "kg", node.mass});
    out.push_back(
        {node.name, "position",
         (node.kind == NodeKind::Fixed ? "Position" : "Initial position") + named + " [m]", "m",
         node.positionGiven ? node.position : positions[n]});
    // A prescribed velocity given by name gets no parameter, since a host quantity supplies its
    // value and there is no number to start from.
    if (node.kind == NodeKind::Mass)
      out.push_back({node.name, "velocity", "Initial velocity" + named + " [m/s]", "m/s",
                     node.velocity.number});
    else if (node.kind == NodeKind::Prescribed && !node.velocity.isName)
      out.push_back({node.name, "velocity", "Prescribed velocity" + named + " [m/s]", "m/s",
                     node.velocity.number});
  }
  for (const ScenarioElement& element : s.elements)
    for (const ParameterSetting& setting : element.settings) {
      double value = 0.0;
      // Settings that hold a name or other text have no number to offer and are passed over.
      if (!givenAsNumber(setting.token, value)) continue;
      // An unknown keyword gives a negative position; it then serves as its own description, and
      // the catalogue is not indexed.
      const int position = component.catalogue.parameterPosition(setting.keyword);
      const std::string description =
          position < 0
              ? setting.keyword
              : component.catalogue.parameters[static_cast<std::size_t>(position)].description;
      out.push_back({element.name, setting.keyword,
                     "Element '" + element.name + "': " + description,
                     entryUnit(setting.keyword, description), value});
    }
  return out;
}

}  // namespace

NetworkFmuInterface networkFmuInterface(const Scenario& s, std::string_view scenarioText,
                                        const std::vector<std::string>& inputs,
                                        const SharedComponent& component) {
  NetworkFmuInterface face;
  for (const std::string& name : inputs) {
    NetworkFmuInput input;
    input.quantity = name;
    for (const HostQuantity& q : s.quantities)
      if (q.name == name) input.start = q.at(0.0);
    // Collects each use of the quantity, for example "velocity of node 'a' (m/s), force on node
    // 'b' (N)".
    std::string drives;
    bool velocity = false, force = false;
    for (const ScenarioNode& node : s.nodes)
      if (node.kind == NodeKind::Prescribed && node.velocity.isName && node.velocity.name == name) {
        drives += (drives.empty() ? "" : ", ") + ("velocity of node '" + node.name + "' (m/s)");
        velocity = true;
      }
    for (const ScenarioForce& f : s.forces)
      if (f.value.isName && f.value.name == name) {
        drives += (drives.empty() ? "" : ", ") + ("force on node '" + f.node + "' (N)");
        force = true;
      }
    input.description = "Prescribed " + drives;
    // A quantity that drives both a velocity and a force has no single unit, so it gets "".
    input.unit = velocity && !force ? "m/s" : force && !velocity ? "N" : "";
    face.inputs.push_back(std::move(input));
  }
  for (const SignalChoice& signal : chosenSignals(s, component.catalogue))
    face.outputs.push_back(outputOf(s, signal, component.catalogue));
  // Runs last because the names are tested against the finished inputs and outputs. The name is
  // copied before p is moved from.
  for (NetworkFmuParameter& p : parametersOf(s, component)) {
    const std::string name = p.name();
    const bool taken = std::any_of(face.inputs.begin(), face.inputs.end(),
                                   [&](const NetworkFmuInput& i) { return i.quantity == name; }) ||
                       std::any_of(face.outputs.begin(), face.outputs.end(),
                                   [&](const NetworkFmuOutput& o) { return o.label == name; });
    if (!taken) face.parameters.push_back(std::move(p));
  }
  // The token takes 34 characters and the terminator: 17 before the number, 16 zero-padded hex
  // digits and the brace.
  char token[64];
  std::snprintf(token, sizeof token, "{trelvo1-network-%016llx}",
                static_cast<unsigned long long>(fingerprint(scenarioText, inputs)));
  face.token = token;
  return face;
}

// parameterValues needs a value for each entry of face.parameters, in the same order; the length
// is not checked.
Scenario tunedScenario(std::string_view scenarioText, const NetworkFmuInterface& face,
                       const std::vector<double>& parameterValues) {
  std::vector<ScenarioOverride> overrides;
  for (std::size_t i = 0; i < face.parameters.size(); ++i) {
    // Since 0.0 == -0.0, the sign bits are compared as well, so -0.0 set over a start of 0.0 still
    // becomes an override.
    const NetworkFmuParameter& p = face.parameters[i];
    // A parameter left at its start leaves the scenario as written: a position the scenario
    // leaves out keeps following the elements' DS0.
    if (parameterValues[i] == p.start && std::signbit(parameterValues[i]) == std::signbit(p.start))
      continue;
    overrides.push_back({p.owner, p.key, numberToken(parameterValues[i])});
  }
  // Parses the original text anew, so the overrides pass through the scenario's own reading;
  // without overrides the result is the scenario as written.
  return parseScenario(scenarioText, kScenarioResource, overrides);
}

}  // namespace trelvo::sim
