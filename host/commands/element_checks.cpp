// The checks of the elements' texts before a command runs.
#include "commands/element_checks.h"

#include <unordered_set>

namespace trelvo::sim {

std::size_t printCheckWarnings(const TextChecks& checks, std::ostream& err) {
  // Texts that differ only where nothing is wrong (a sweep's other values) warn alike: once.
  std::unordered_set<std::string> printed;
  for (const std::string& line : checks.placedWarnings())
    if (printed.insert(line).second) err << "trelvo-sim: warning: " << line << '\n';
  return printed.size();
}

std::size_t checkAndPrint(const Scenario& scenario, std::ostream& err,
                          const std::string& onlyElement) {
  TextChecks checks;
  checkScenarioTexts(checks, scenario, onlyElement);
  return printCheckWarnings(checks, err);
}

bool refusedUnderStrict(bool strict, std::size_t warnings, std::ostream& err) {
  if (!strict || warnings == 0) return false;
  err << "trelvo-sim: --strict: " << warnings << (warnings == 1 ? " warning" : " warnings")
      << " on the elements' parameters; nothing was run (trelvo-sim check --scenario FILE says "
         "more)\n";
  return true;
}

}  // namespace trelvo::sim
