// The face of a scenario packed as a Co-Simulation FMU: which of its host quantities become the
// FMU's inputs, which signals its outputs, their value references, and the instantiation token
// that ties a model description to the scenario it was written for. The exporter and the FMU's
// binary both derive it from the same scenario text, so they agree on it.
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
  double start = 0.0;       // its value at t = 0
};

struct NetworkFmuInterface {
  static constexpr uint32_t kTimeReference = 0;
  std::vector<NetworkFmuInput> inputs;  // value references 1 ... n
  std::vector<std::string> outputs;     // signal labels; value references n + 1 ...
  std::string token;

  uint32_t inputReference(std::size_t i) const { return static_cast<uint32_t>(1 + i); }
  uint32_t outputReference(std::size_t i) const {
    return static_cast<uint32_t>(1 + inputs.size() + i);
  }
};

// The quantities behind the prescribed velocities and the applied forces of the scenario, in the
// order of its quantities, without those kept inside. Throws std::invalid_argument for a name to
// keep that is not among them.
std::vector<std::string> inputQuantities(const Scenario& scenario,
                                         const std::vector<std::string>& keepInside);

// The scenario's outputs are the signals it chooses (or the default set the catalogue gives).
NetworkFmuInterface networkFmuInterface(const Scenario& scenario, std::string_view scenarioText,
                                        const std::vector<std::string>& inputs,
                                        const Catalogue& catalogue);

// The log categories of the network FMU, in the order of its model description.
inline constexpr const char* kNetworkLogCategories[] = {"logStatusWarning", "logStatusError"};
inline constexpr const char* kNetworkModelIdentifier = "trelvo1_network";

// The files in the FMU's resources folder: the scenario as written, and its inputs a line each.
inline constexpr const char* kScenarioResource = "scenario.toml";
inline constexpr const char* kInputsResource = "inputs.txt";

}  // namespace trelvo::sim
