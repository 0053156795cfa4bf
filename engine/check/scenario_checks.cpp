// The checks of a scenario's elements.
#include "check/scenario_checks.h"

#include <stdexcept>

#include "run/simulation.h"

namespace trelvo::sim {

void checkScenarioTexts(TextChecks& checks, const Scenario& scenario,
                        const std::string& onlyElement) {
  if (!onlyElement.empty() && scenario.element(onlyElement) == nullptr)
    throw std::invalid_argument("the scenario has no element '" + onlyElement + "'");
  for (const ScenarioElement& element : scenario.elements)
    if (onlyElement.empty() || element.name == onlyElement)
      checks.addElement(scenario, element, parameterText(element, componentCatalogue()));
}

}  // namespace trelvo::sim
