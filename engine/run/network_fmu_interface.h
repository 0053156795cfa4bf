// The face of a scenario packed as a Co-Simulation FMU: which of its host quantities become the
// FMU's inputs, which signals its outputs, which of its numbers its parameters, their units,
// descriptions and value references, and the instantiation token that ties a model description
// to the scenario it was written for. The exporter and the FMU's binary both derive it from the
// same scenario text, so they agree on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "element/element_catalogue.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

struct NetworkFmuInput {
  std::string quantity;     // the host quantity, and the FMU variable's name
  std::string description;  // what it drives
  std::string unit;         // "" when it drives quantities of different units
  double start = 0.0;       // its value at t = 0
};

struct NetworkFmuOutput {
  std::string label;  // the signal's, "cart.v", and the FMU variable's name
  std::string description;
  std::string unit;  // "" for a signal without one
};

// A number of the scenario that the importer may set before the run starts: a mass, a node's
// initial position and velocity, an element parameter given as a number. The run takes what is
// set in place of the scenario's number, as trelvo-sim --set OWNER.KEY=VALUE does.
struct NetworkFmuParameter {
  std::string owner;  // the node or element
  std::string key;    // its key in the scenario: mass, position, velocity, or a parameter keyword
  std::string description;
  std::string unit;
  double start = 0.0;  // the scenario's number; for a position the scenario leaves out, where
                       // the elements' DS0 put the node
  std::string name() const { return owner + "." + key; }
};

struct SharedComponent;

struct NetworkFmuInterface {
  static constexpr uint32_t kTimeReference = 0;
  std::vector<NetworkFmuInput> inputs;          // value references 1 ... n
  std::vector<NetworkFmuOutput> outputs;        // n + 1 ... n + m
  std::vector<NetworkFmuParameter> parameters;  // n + m + 1 ...
  std::string token;

  uint32_t inputReference(std::size_t i) const { return static_cast<uint32_t>(1 + i); }
  uint32_t outputReference(std::size_t i) const {
    return static_cast<uint32_t>(1 + inputs.size() + i);
  }
  uint32_t parameterReference(std::size_t i) const {
    return static_cast<uint32_t>(1 + inputs.size() + outputs.size() + i);
  }
};

// The quantities behind the prescribed velocities and the applied forces of the scenario, in the
// order of its quantities, without those kept inside. Throws std::invalid_argument for a name to
// keep that is not among them.
std::vector<std::string> inputQuantities(const Scenario& scenario,
                                         const std::vector<std::string>& keepInside);

// The scenario's outputs are the signals it chooses (or the default set the catalogue gives). The
// component places the nodes whose positions the scenario leaves out, in a run set up for that
// (which throws what a run throws). A parameter whose name an input or an output has already is
// left out.
NetworkFmuInterface networkFmuInterface(const Scenario& scenario, std::string_view scenarioText,
                                        const std::vector<std::string>& inputs,
                                        const SharedComponent& component);

// The scenario's text with the parameters the importer set to values other than their starts;
// throws ScenarioError for values the scenario cannot take.
Scenario tunedScenario(std::string_view scenarioText, const NetworkFmuInterface& face,
                       const std::vector<double>& parameterValues);

// The log categories of the network FMU, in the order of its model description.
inline constexpr const char* kNetworkLogCategories[] = {"logStatusWarning", "logStatusError"};
inline constexpr const char* kNetworkModelIdentifier = "trelvo1_network";

// The files in the FMU's resources folder: the scenario as written, and its inputs a line each.
inline constexpr const char* kScenarioResource = "scenario.toml";
inline constexpr const char* kInputsResource = "inputs.txt";

}  // namespace trelvo::sim
