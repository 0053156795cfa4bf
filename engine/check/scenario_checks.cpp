// The checks of a scenario's elements.
#include "check/scenario_checks.h"

#include <stdexcept>

#include "run/simulation.h"

namespace trelvo::sim {

namespace {

// Every element to check, or the one named.
template <class Each>
void eachElement(const Scenario& scenario, const std::string& onlyElement, Each each) {
  // An empty name selects all the elements, in the scenario's order; a name that is not found
  // throws before `each` has run.
  if (!onlyElement.empty()) {
    const ScenarioElement* element = scenario.element(onlyElement);
    if (element == nullptr)
      throw std::invalid_argument("the scenario has no element '" + onlyElement + "'");
    each(*element);
    return;
  }
  for (const ScenarioElement& element : scenario.elements) each(element);
}

}  // namespace

void checkScenarioTexts(TextChecks& checks, const Scenario& scenario,
                        const std::string& onlyElement) {
  // The checks pile up in `checks`. If a later element throws, those added before it stay there.
  eachElement(scenario, onlyElement, [&](const ScenarioElement& element) {
    checks.addElement(scenario, element, parameterText(element, componentCatalogue()));
  });
}

void checkScenarioTextsOneByOne(const Scenario& scenario, const std::string& onlyElement,
                                const std::function<void(const CheckedText&)>& each) {
  eachElement(scenario, onlyElement, [&](const ScenarioElement& element) {
    // Lives for one element: its destructor frees the check when this call ends, so `each` must
    // not keep the reference or the check's pointer.
    TextChecks one;
    one.addElement(scenario, element, parameterText(element, componentCatalogue()));
    each(one.texts().front());
  });
}

}  // namespace trelvo::sim
