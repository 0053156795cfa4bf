// Doubles as bit patterns, for exact comparisons that print readably when they fail.
#ifndef TRELVO1_TEST_BITS_H
#define TRELVO1_TEST_BITS_H

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace testhost {

inline uint64_t bitsOf(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

inline std::string hex(double v) {
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIx64, bitsOf(v));
  return text;
}

inline std::string describe(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (0x%016" PRIx64 ")", v, bitsOf(v));
  return text;
}

// Equal bit patterns; any NaN matches any NaN (its payload is the maths library's business).
inline ::testing::AssertionResult sameBits(double actual, double expected) {
  if (bitsOf(actual) == bitsOf(expected) || (std::isnan(actual) && std::isnan(expected)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "value " << describe(actual) << ", expected " << describe(expected);
}

}  // namespace testhost

#endif
