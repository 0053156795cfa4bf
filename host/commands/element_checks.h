// The checks of `check`, run by every command on its elements before anything runs: each warning
// printed with the place it points to, counted in the summary, and an error under --strict.
#pragma once

#include <ostream>
#include <string>

#include "check/scenario_checks.h"
#include "check/text_checks.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

// Prints each warning on err ("trelvo-sim: warning: rig.toml:17: key 'KVSC' in ..."), a warning
// that several texts share once, and returns how many it printed.
std::size_t printCheckWarnings(const TextChecks& checks, std::ostream& err);

// checkScenarioTexts and printCheckWarnings in one: how many warnings it printed.
std::size_t checkAndPrint(const Scenario& scenario, std::ostream& err,
                          const std::string& onlyElement = "");

// Under --strict, when the checks found warnings: says so on err ("trelvo-sim: --strict: 2
// warnings on the elements' parameters; nothing was run ...") and returns true; the command then
// exits with kExitWarnings.
bool refusedUnderStrict(bool strict, std::size_t warnings, std::ostream& err);

}  // namespace trelvo::sim
