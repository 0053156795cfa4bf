// The checks of a scenario's elements: each element's text as the host puts it together for the
// run, checked with the scenario's values and names.
#pragma once

#include <functional>
#include <string>

#include "check/text_checks.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

// Every element of the scenario (or only the one named) as the host puts its text together.
// Throws ScenarioError for a text the host cannot put together, and std::invalid_argument for an
// element the scenario does not have.
void checkScenarioTexts(TextChecks& checks, const Scenario& scenario,
                        const std::string& onlyElement = "");

// The same one element at a time: each text checked on its own, handed to `each` and released,
// so that a large network needs the memory of one check. Throws as checkScenarioTexts.
void checkScenarioTextsOneByOne(const Scenario& scenario, const std::string& onlyElement,
                                const std::function<void(const CheckedText&)>& each);

}  // namespace trelvo::sim
