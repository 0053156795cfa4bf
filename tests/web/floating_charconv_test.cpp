// The floating-point to_chars and from_chars that the web build supplies to emscripten's C++
// library give, natively, the texts and values of GCC's own: the explorer's module writes the
// numbers of parameter texts and scenarios as trelvo-sim does.
#include "compat/floating_charconv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string gccText(double value, bool scientific) {
  char buffer[64];
  const auto result = scientific ? std::to_chars(buffer, buffer + sizeof buffer, value,
                                                 std::chars_format::scientific)
                                 : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

double fromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void expectSameText(double value) {
  for (bool scientific : {false, true})
    ASSERT_EQ(trelvo::web_compat::shortestText(value, scientific), gccText(value, scientific))
        << (scientific ? "scientific, " : "") << "bits " << std::hex << [&] {
             uint64_t bits;
             std::memcpy(&bits, &value, sizeof bits);
             return bits;
           }();
}

// Numbers that parameter texts and scenarios hold, the ends of the range, the subnormals, the
// ties between the fixed and the scientific form, and the powers of two, beside which the values
// that read back reach further on one side.
TEST(FloatingCharconv, ChosenValuesWriteAsGccWritesThem) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0.1,
                                1e4,
                                1e5,
                                1e-5,
                                1e-4,
                                0.001,
                                123456.0,
                                1e15,
                                1e16,
                                1e21,
                                1e22,
                                1e23,
                                2e-3,
                                -2e-3,
                                1.5,
                                0.3,
                                1e300,
                                5e-324,
                                2.2250738585072014e-308,
                                1.7976931348623157e308,
                                9.999999999999999e307,
                                123456789012345680000.0,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
  for (int e = -1074; e <= 1023; ++e) values.push_back(std::ldexp(1.0, e));
  for (int e = -30; e <= 30; ++e) values.push_back(std::pow(10.0, e));
  for (double v : values) {
    expectSameText(v);
    expectSameText(std::nextafter(v, 0.0));
    expectSameText(std::nextafter(v, std::numeric_limits<double>::infinity()));
  }
}

TEST(FloatingCharconv, RandomBitPatternsWriteAsGccWritesThem) {
  std::mt19937_64 random(20261225);
  for (int i = 0; i < 100000; ++i) {
    const double v = fromBits(random());
    if (std::isnan(v)) continue;
    expectSameText(v);
  }
  // Numbers of a few digits, as people type them.
  std::uniform_int_distribution<int> mantissa(1, 99999), exponent(-12, 12);
  for (int i = 0; i < 100000; ++i)
    expectSameText(mantissa(random) * std::pow(10.0, exponent(random)));
}

// One row per text: what from_chars reads of it, and where it stops.
TEST(FloatingCharconv, ReadsTheTextsGccReads) {
  const char* texts[] = {"0",     "-0",     "1e4",    "1e+4",  "1E-4",      "0.5",   ".5",
                         "5.",    "-.5",    "1e",     "1e+",   "1ex",       "+1",    " 1",
                         "",      "-",      ".",      "inf",   "-Infinity", "nan",   "NaN",
                         "1e400", "-1e400", "1e-400", "12abc", "0x10",      "1.5.5", "2e-3,5"};
  for (const char* text : texts) {
    const char* end = text + std::strlen(text);
    double gcc = -7.0, ours = -7.0;
    const auto expected = std::from_chars(text, end, gcc);
    const auto got = trelvo::web_compat::readDouble(text, end, ours);
    EXPECT_EQ(got.ec, expected.ec) << "'" << text << "'";
    EXPECT_EQ(got.ptr - text, expected.ptr - text) << "'" << text << "'";
    if (expected.ec == std::errc() && !std::isnan(gcc)) {
      EXPECT_EQ(std::memcmp(&ours, &gcc, sizeof gcc), 0) << "'" << text << "': " << ours;
    }
  }
}

}  // namespace
