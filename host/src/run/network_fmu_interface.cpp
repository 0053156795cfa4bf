/*
 * Derives the inputs, outputs and token of a scenario's FMU. A caller first gets the input names
 * from inputQuantities, then hands them to networkFmuInterface, which adds start values and
 * descriptions. The order of that list matters twice: it numbers the value references and enters
 * the token's fingerprint.
 */
#include "run/network_fmu_interface.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "run/simulation.h"
#include "text/fingerprint.h"

namespace trelvo::sim {

namespace {

// The texts that fix the interface.
uint64_t fingerprint(std::string_view scenarioText, const std::vector<std::string>& inputs) {
  // The input names count too, so keeping another quantity inside is meant to change the token
  // although the scenario text is the same.
  Fingerprint print;
  print.add(scenarioText);
  for (const std::string& input : inputs) print.add(input);
  return print.value();
}

}  // namespace

std::vector<std::string> inputQuantities(const Scenario& s,
                                         const std::vector<std::string>& keepInside) {
  // May hold a name twice; it only serves for membership tests.
  std::vector<std::string> named;
  for (const ScenarioNode& node : s.nodes)
    if (node.kind == NodeKind::Prescribed && node.velocity.isName)
      named.push_back(node.velocity.name);
  for (const ScenarioForce& force : s.forces)
    if (force.value.isName) named.push_back(force.value.name);
  // A misspelt name throws here instead of silently leaving its quantity an input.
  for (const std::string& keep : keepInside)
    if (std::find(named.begin(), named.end(), keep) == named.end())
      throw std::invalid_argument("'" + keep +
                                  "' is no quantity behind a prescribed velocity or an applied "
                                  "force of the scenario");
  // Walking the quantities, not the uses, gives one input for a quantity that drives two forces.
  std::vector<std::string> inputs;
  for (const HostQuantity& q : s.quantities)
    if (std::find(named.begin(), named.end(), q.name) != named.end() &&
        std::find(keepInside.begin(), keepInside.end(), q.name) == keepInside.end())
      inputs.push_back(q.name);
  return inputs;
}

NetworkFmuInterface networkFmuInterface(const Scenario& s, std::string_view scenarioText,
                                        const std::vector<std::string>& inputs,
                                        const Catalogue& catalogue) {
  NetworkFmuInterface face;
  for (const std::string& name : inputs) {
    NetworkFmuInput input;
    input.quantity = name;
    // A name that matches no quantity keeps the start value 0.
    for (const HostQuantity& q : s.quantities)
      if (q.name == name) input.start = q.at(0.0);
    std::string drives;
    for (const ScenarioNode& node : s.nodes)
      if (node.kind == NodeKind::Prescribed && node.velocity.isName && node.velocity.name == name)
        drives += (drives.empty() ? "" : ", ") + ("velocity of node '" + node.name + "' (m/s)");
    for (const ScenarioForce& force : s.forces)
      if (force.value.isName && force.value.name == name)
        drives += (drives.empty() ? "" : ", ") + ("force on node '" + force.node + "' (N)");
    input.description = "Prescribed " + drives;
    face.inputs.push_back(std::move(input));
  }
  // With two inputs, the first label here gets value reference 3.
  for (const SignalChoice& signal : chosenSignals(s, catalogue))
    face.outputs.push_back(signal.label());
  char token[64];
  // Zero padding fixes the token at 34 characters, well within the buffer.
  std::snprintf(token, sizeof token, "{trelvo1-network-%016llx}",
                static_cast<unsigned long long>(fingerprint(scenarioText, inputs)));
  face.token = token;
  return face;
}

}  // namespace trelvo::sim
