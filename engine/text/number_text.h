// Numbers as text: the shortest text that reads back as the same double, which parameter tokens,
// CSV cells, messages and the FMUs' model descriptions and start values all write; and the token
// of a number in an element's parameter text, which a scenario and the element FMU both form.
#pragma once

#include <array>
#include <charconv>
#include <string>

namespace trelvo::sim {

// The shortest text that reads back as the same double ("0.1", "1e-05", "-inf", "nan").
inline std::string numberToken(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A finite number as a token that the element reads back as a number: the shortest text of the
// double when the element's grammar can hold it (a decimal exponent within -308 ... 308), else the
// nearest number it can hold, and then `adjusted` says so. Written as it stands, a number beyond
// that grammar would become the name of a host quantity.
inline std::string elementNumberToken(double value, bool& adjusted) {
  // The element reads f * 10^e with f = 0.d1d2... and needs -308 <= e <= 308, so it holds
  // magnitudes from 1e-309 to just under 1e308, and 0.
  adjusted = false;
  if (value == 0.0) return numberToken(value);
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific);
  const std::string scientific(buffer.data(), result.ptr);
  const int exponent = std::stoi(scientific.substr(scientific.find('e') + 1)) + 1;
  if (exponent > 308) {
    adjusted = true;
    return value < 0 ? "-9.999999999999999e307" : "9.999999999999999e307";
  }
  if (exponent < -308) {
    adjusted = true;
    return value < 0 ? "-0" : "0";
  }
  return numberToken(value);
}

}  // namespace trelvo::sim
