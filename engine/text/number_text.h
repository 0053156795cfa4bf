// Numbers as text: the shortest text that reads back as the same double, which parameter tokens,
// CSV cells, messages and the FMUs' model descriptions and start values all write.
#pragma once

#include <charconv>
#include <string>

namespace trelvo::sim {

// The shortest text that reads back as the same double ("0.1", "1e-05", "-inf", "nan").
inline std::string numberToken(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace trelvo::sim
