// Text inside the attributes of a model description: the one XML escaper of our generators.
#pragma once

#include <string>

namespace trelvo1::fmu {

// &, <, > and " as entities; everything else as it is.
inline std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace trelvo1::fmu
