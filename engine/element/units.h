// The units of the element's parameters and outputs as the host's and the FMUs' tables show them:
// the unit in brackets of the catalogue's text, and for the four laws' shape coefficients, whose
// texts give none, the unit their law needs (the argument of sinh and asinh has none).
#pragma once

#include <string>
#include <string_view>

namespace trelvo::sim {

// "N/m" from "Rigidity (stiffness) [N/m]"; "" for a text without a unit in brackets.
inline std::string bracketUnit(std::string_view description) {
  const auto open = description.find('[');
  if (open == std::string_view::npos) return "";
  const auto close = description.find(']', open);
  if (close == std::string_view::npos) return "";
  return std::string(description.substr(open + 1, close - open - 1));
}

// The unit of a catalogue entry (a parameter or an output) by its keyword and text; "" for a
// pure number.
inline std::string entryUnit(std::string_view keyword, std::string_view description) {
  // CPGR and CDGR scale DS (m), KPGR and KDGR scale DV (m/s).
  if (keyword == "CPGR" || keyword == "CDGR") return "1/m";
  if (keyword == "KPGR" || keyword == "KDGR") return "s/m";
  return bracketUnit(description);
}

}  // namespace trelvo::sim
