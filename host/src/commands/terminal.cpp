// The terminal's lines beside a command's results, in the program's own words.
#include "commands/terminal.h"

namespace trelvo::sim {

// The returned function keeps a reference to err, so the stream must outlive it.
std::function<void(const HostMessage&)> messagePrinter(std::ostream& err) {
  return [&err](const HostMessage& m) {
    err << "message (" << severityName(m.code) << "): " << m.text << '\n';
  };
}

void printWarnings(const std::vector<ScenarioElement>& elements, std::ostream& err) {
  for (const ScenarioElement& element : elements)
    for (const std::string& warning : element.warnings)
      err << "trelvo-sim: warning: " << warning << '\n';
}

std::string baseName(const std::string& path) {
  // Both separators count on every platform. A path that ends in one gives an empty name: "runs/"
  // becomes "".
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace trelvo::sim
