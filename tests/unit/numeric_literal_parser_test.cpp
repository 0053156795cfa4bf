// The edge-case table of the numeric literal parser, one row per case, values
// compared bit for bit (the parser's own arithmetic is part of the behaviour).
#include "parameters/numeric_literal_parser.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bits.h"

namespace trelvo1 {
namespace {

using testhost::sameBits;

struct Row {
  // Shown by SCOPED_TRACE when the row fails; the text itself may be null or hundreds of
  // characters long.
  const char* name;
  const char* text;  // may be null
  int32_t valid;
  double value;  // 0.0 (positive zero) for every rejected text
};

TEST(NumericLiteralParser, EdgeCaseTable) {
  // Three digits more than the parser counts. They do not raise the magnitude either, so the
  // result equals that of ones127, about 1.11e126, and not 1.11e129.
  const std::string ones130(130, '1');
  const std::string ones127(127, '1');
  // The x sits at position 201, past the window of positions 0 to 126, and goes unseen. In the
  // next text a unit letter comes first, and then the tail is checked to its end, so the same x
  // rejects the text.
  const std::string oneBlanksX = "1" + std::string(200, ' ') + "x";
  const std::string oneKBlanksX = "1k" + std::string(200, ' ') + "x";
  // The pair brackets the window's edge: the k at position 126 is its last character and scales to
  // 1000, the k at position 127 is ignored and leaves 1.
  const std::string unitAt126 = "1" + std::string(125, ' ') + "k";
  const std::string unitAt127 = "1" + std::string(126, ' ') + "k";
  // Only the letter e is inside the window; its digit 5 at position 127 must still be read, giving
  // 100000.
  const std::string exponentAt126 = "1" + std::string(125, ' ') + "e5";
  const std::string oneZeros126 = "1" + std::string(126, '0');
  // Forty zeros before the 5 show that the exponent is bounded by its value and not by its number
  // of digits.
  const std::string longZeroExponent = "1e" + std::string(40, '0') + "5";
  // Forty nines exceed even a 64-bit integer, so the parser has to saturate while it reads them;
  // the text is then rejected as out of range, and so is its negative twin.
  const std::string longNineExponent = "1e" + std::string(40, '9');
  const std::string longNegativeExponent = "1e-" + std::string(40, '9');

  // The rows keep bare pointers into the strings above, so those strings must outlive the table
  // and stay unmodified. In the names, e is the power of ten applied to a fraction 0.d1d2...:
  // 1e308 is 0.1 * 10^309 and is rejected, 9e307 has e = 308 and passes. At the low end -308
  // passes and -309 does not.
  const Row rows[] = {
      // The reference cases, in their order.
      {"1.5: f = 0.1 + 0.05 rounded, times 10", "1.5", 1, 1.5000000000000002},
      {"1.5k", "1.5k", 1, 1500.0000000000002},
      {"10 m: blank skipped, m is milli", "10 m", 1, 0.010000000000000002},
      {"2,5: comma separator", "2,5", 1, 2.5},
      {"-3e-2", "-3e-2", 1, -0.03},
      {"2.5E+3", "2.5E+3", 1, 2500.0},
      {"125", "125", 1, 125.0},
      {"0.05", "0.05", 1, 0.05},
      {".5", ".5", 1, 0.5},
      {"5.", "5.", 1, 5.0},
      {"1M: upper-case M is milli too", "1M", 1, 0.001},
      {"4.7u", "4.7u", 1, 4.700000000000001e-06},
      {"33n", "33n", 1, 3.3e-08},
      {"100p", "100p", 1, 1.0000000000000002e-10},
      {"7 ,5", "7 ,5", 1, 7.5},
      {"1 2: blanks inside the digits", "1 2", 1, 12.000000000000002},
      {"5-: sign after the digits", "5-", 1, -5.0},
      {"1e 5", "1e 5", 1, 100000.0},
      {"1e5-3: exponent digits read as 53", "1e5-3", 1, 1e-53},
      {"9e307: e = 308", "9e307", 1, 9e+307},
      {"1e-309: subnormal, e = -308", "1e-309", 1, 1e-309},
      {".: no digit is zero", ".", 1, 0.0},
      {"-: no digit is negative zero", "-", 1, -0.0},
      {"1e308: e = 309", "1e308", 0, 0.0},
      {"1e400", "1e400", 0, 0.0},
      {"1e20000000000: exponent at full size", "1e20000000000", 0, 0.0},
      {"abc", "abc", 0, 0.0},
      {"1.5x", "1.5x", 0, 0.0},
      {"k5: unit letter before any digit", "k5", 0, 0.0},
      {"E5: exponent letter before any digit", "E5", 0, 0.0},
      {"1.2.3: second separator", "1.2.3", 0, 0.0},
      {"1,2.3: second separator", "1,2.3", 0, 0.0},
      {"--5: second sign", "--5", 0, 0.0},
      {"+-5: second sign", "+-5", 0, 0.0},
      {"1E: empty exponent field", "1E", 0, 0.0},
      {"5e+: sign without a digit to its right", "5e+", 0, 0.0},
      {"5e3k: letter in the exponent field", "5e3k", 0, 0.0},
      {"1e-3k: letter in the exponent field", "1e-3k", 0, 0.0},
      {"5k3: non-blank after a unit letter", "5k3", 0, 0.0},
      {"the empty text", "", 0, 0.0},
      {"blanks only", "    ", 0, 0.0},
      {"tab then 1: a tab is not a blank", "\t1", 0, 0.0},
      {"digit 1 written 130 times: only 127 digits count", ones130.c_str(), 1,
       1.1111111111111112e+126},
      {"1, 200 blanks, x: the x is beyond the window", oneBlanksX.c_str(), 1, 1.0},
      {"1k, 200 blanks, x: a unit tail is examined to the end", oneKBlanksX.c_str(), 0, 0.0},

      // Regression rows.
      {"null text is like the empty text", nullptr, 0, 0.0},
      {"0 is positive zero", "0", 1, 0.0},
      {"-0 is negative zero", "-0", 1, -0.0},
      {"0- is negative zero", "0-", 1, -0.0},
      {"-.5", "-.5", 1, -0.5},
      {"+5", "+5", 1, 5.0},
      {"0.005: leading zeros after the separator move the point", "0.005", 1, 0.005},
      {"00012: leading zeros before the separator count nothing", "00012", 1, 12.000000000000002},
      {"1e22: 10^23 nearest double (glibc pow(10, 23) is one ulp above)", "1e22", 1, 1e22},
      {"1e125: 10^126 nearest double (repeated *10 is 3 ulp off)", "1e125", 1, 1e125},
      {"1e-308: 10^-307 nearest double (1 / 10^307 is 2 ulp off)", "1e-308", 1, 1e-308},
      {"1 and 126 zeros: 10^n up to n = 127", oneZeros126.c_str(), 1, 1.0000000000000001e+126},
      {"digit 1 written 127 times", ones127.c_str(), 1, 1.1111111111111112e+126},
      {"1e-310: e = -309 is out of range", "1e-310", 0, 0.0},
      {"1e-0", "1e-0", 1, 1.0},
      {"1e5 : blank at the end of the exponent field", "1e5 ", 1, 100000.0},
      {"1 e5: blank before the exponent letter", "1 e5", 1, 100000.0},
      {"1e5+: sign right of the last exponent digit", "1e5+", 0, 0.0},
      {"1e+-5: second sign in the exponent", "1e+-5", 0, 0.0},
      {"1e : exponent field of blanks only", "1e ", 0, 0.0},
      {"1e.5: separator in the exponent field", "1e.5", 0, 0.0},
      {"exponent 0...05: leading zeros do not saturate", longZeroExponent.c_str(), 1, 100000.0},
      {"exponent of forty 9s saturates, no overflow", longNineExponent.c_str(), 0, 0.0},
      {"exponent of minus forty 9s saturates, no overflow", longNegativeExponent.c_str(), 0, 0.0},
      {"1k with trailing blanks", "1k   ", 1, 1000.0},
      {"5 k: blank before the unit letter", "5 k", 1, 5000.0},
      {"1K: upper-case kilo", "1K", 1, 1000.0},
      {"1k then tab: a tab is not a blank", "1k\t", 0, 0.0},
      {"1g: no unit G", "1g", 0, 0.0},
      {"1m3: non-blank after the milli letter", "1m3", 0, 0.0},
      {"1ke: non-blank after a unit letter", "1ke", 0, 0.0},
      {"unit letter at position 126 counts", unitAt126.c_str(), 1, 1000.0},
      {"unit letter at position 127 lies beyond the window", unitAt127.c_str(), 1, 1.0},
      {"exponent letter at position 126 reads its field beyond the window", exponentAt126.c_str(),
       1, 100000.0},
      {"byte 0xB5 (latin-1 micro) is no unit letter", "1\xb5", 0, 0.0},
      {"byte 0xB0 before the digits", "\xb0 5", 0, 0.0},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const NumericLiteralResult result = NumericLiteralParser::parse(row.text);
    EXPECT_EQ(result.valid, row.valid);
    // A tolerant comparison would hide the parser's own rounding: "1.5" must give
    // 1.5000000000000002, which EXPECT_DOUBLE_EQ would take for 1.5.
    EXPECT_TRUE(sameBits(result.value, row.value));
    // The == ignores the sign of zero, so accepted texts such as "0" and "-0" both come here and a
    // wrong sign is reported on its own. Rejected texts are left out; their value is the positive
    // zero compared above.
    if (row.valid == 1 && row.value == 0.0) {
      EXPECT_EQ(std::signbit(result.value), std::signbit(row.value));
    }
  }
}

}  // namespace
}  // namespace trelvo1
