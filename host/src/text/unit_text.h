// The unit that a catalogue description names in brackets: "N/m" from "Rigidity (stiffness)
// [N/m]", "" for a pure number.
#pragma once

#include <string>

namespace trelvo::sim {

inline std::string unitInBrackets(const std::string& description) {
  const std::size_t open = description.find('[');
  if (open == std::string::npos) return "";
  const std::size_t close = description.find(']', open);
  if (close == std::string::npos) return "";
  return description.substr(open + 1, close - open - 1);
}

}  // namespace trelvo::sim
