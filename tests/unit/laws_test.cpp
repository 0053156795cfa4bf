// The edge cases of the force-law primitives, as tables; doubles compared bit for
// bit, since the composition and the jump control depend on the exact results.
#include "force_model/laws.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "bits.h"
#include "trelvo1_maths.h"

namespace trelvo1 {
namespace {

// Stands both for an input and for an expected result, because the primitives treat a NaN
// differently: limit hands it through, signOf turns it into +0, and guardedPower gives 1 for a NaN
// exponent on a nonzero base.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Expected values that go through the maths library take it from the portable library the laws
// call (a folded constant of the compiler's is correctly rounded, a library result need not be),
// so that the tables test the laws' arithmetic bit for bit; the library itself is held to the
// standard's results below.
using testhost::sameBits;

TEST(Laws, LimitAndSign) {
  struct Row {
    const char* name;
    // The -0.0 row needs the bit comparison: -0.0 < 0 is false, so the value must come back with
    // its sign, while a plain == would also accept +0.0.
    double v, lo, hi, expected;
  } const limitRows[] = {
      {"below lo gives lo", -3, -1, 1, -1},
      {"above hi gives hi", 3, -1, 1, 1},
      {"inside is unchanged", 0.25, -1, 1, 0.25},
      {"at lo is unchanged", -1, -1, 1, -1},
      {"NaN passes unchanged", kNaN, -1, 1, kNaN},
      {"-0.0 into [0, 1] stays -0.0 (not < 0)", -0.0, 0, 1, -0.0},
      {"+inf to hi", kInf, -kForceLimit, kForceLimit, 1e16},
      {"-inf to lo", -kInf, -kForceLimit, kForceLimit, -1e16},
      {"conditioner floor: 0 into [1e-16, 1e16]", 0, 1e-16, 1e16, 1e-16},
  };
  for (const Row& row : limitRows) {
    // The trace adds the row's name to a failure message. Together with EXPECT, which does not end
    // the test, one run reports every failing row by name.
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(sameBits(limit(row.v, row.lo, row.hi), row.expected));
  }
  // limitForce is held to the same bounds as the kForceLimit rows above, so 2e16 becomes 1e16 and
  // -9.5e15, just inside, is returned as it is.
  EXPECT_TRUE(sameBits(limitForce(2e16), 1e16));
  EXPECT_TRUE(sameBits(limitForce(-2e16), -1e16));
  EXPECT_TRUE(sameBits(limitForce(-9.5e15), -9.5e15));
  EXPECT_TRUE(std::isnan(limitForce(kNaN)));

  struct SignRow {
    const char* name;
    // A zero or a NaN must give +0, never -0. The laws below multiply by this sign, so at zero the
    // signed part of a force drops out.
    double v, expected;
  } const signRows[] = {
      {"positive", 1e-300, 1},   {"negative", -1e-300, -1},  {"+inf", kInf, 1},
      {"+0 gives +0", 0.0, 0.0}, {"-0 gives +0", -0.0, 0.0}, {"NaN gives +0", kNaN, 0.0},
  };
  for (const SignRow& row : signRows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(sameBits(signOf(row.v), row.expected));
  }
}

TEST(Laws, GuardedPower) {
  struct Row {
    const char* name;
    double base, exponent, expected;
  } const rows[] = {
      {"0^0 = 1", 0, 0, 1},
      {"0^2 = 0", 0, 2, 0},
      {"0^-1 = 0, not inf", 0, -1, 0},
      {"-0^-1 = 0, not -inf", -0.0, -1, 0},
      {"0^NaN = 0", 0, kNaN, 0},
      {"2^-2 = 1 / 2^2", 2, -2, 0.25},
      {"3^0 = 1", 3, 0, 1},
      {"3^NaN = 1", 3, kNaN, 1},
      {"1.3^-3 is 1 / pow(1.3, 3), not pow(1.3, -3)", 1.3, -3, 1 / trelvo1_musl_pow(1.3, 3)},
      {"-2^3 = -8", -2, 3, -8},
      {"-2^-1 = -0.5", -2, -1, -0.5},
      {"negative base, non-integer exponent: NaN", -8, 1.0 / 3.0, kNaN},
      {"overflow to inf", 1e200, 2, kInf},
      // The exponents 2, 1 and 1/2 are the correctly rounded product, the base, the square root.
      {"1.1^2 is 1.1 * 1.1, correctly rounded", 1.1, 2, 1.2100000000000002},
      {"underflow of a square to 0", 1e-200, 2, 0},
      {"(-inf)^2 = inf", -kInf, 2, kInf},
      {"NaN^1 = NaN", kNaN, 1, kNaN},
      {"2^0.5 is the square root", 2, 0.5, 0x1.6a09e667f3bcdp+0},
      {"2^-0.5 is 1 / sqrt(2)", 2, -0.5, 1 / 0x1.6a09e667f3bcdp+0},
      {"inf^0.5 = inf", kInf, 0.5, kInf},
      {"(-inf)^0.5 = inf, as pow gives it, not sqrt's NaN", -kInf, 0.5, kInf},
      {"(-4)^0.5 is NaN", -4, 0.5, kNaN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(sameBits(guardedPower(row.base, row.exponent), row.expected));
  }
}

TEST(Laws, PolynomialLaw) {
  struct Row {
    const char* name;
    double x, slope, multiplier, exponent, zoneLimit, zoneRigidity;
    bool symmetric;
    double expected;
  } const rows[] = {
      {"x = 0, symmetric: zoneLimit * zoneRigidity", 0, 7, 3, 2, 0.5, 100, true, 50},
      {"x = -2, slope 1, multiplier 1, exponent 2: -6", -2, 1, 1, 2, 0, 0, true, -6},
      {"x = 2 mirrors x = -2", 2, 1, 1, 2, 0, 0, true, 6},
      {"inside the zone: negative h linear, |h| in the power", 1, 10, 1, 3, 3, 5, true,
       -20.0 + 8.0 + 15.0},
      {"inside the zone, exponent 0.5: |h| keeps the power real", 1, 0, 1, 0.5, 3, 0, true,
       std::sqrt(2.0)},
      {"below the backlash: sign(x) and the negative zone force", -3, 2, 0, 1, -1, 10, true,
       -4.0 - 10.0},
      {"non-symmetric (KVSCPOL), x = -2: even in x", -2, 0, 3, 2, 0, 0, false, 12},
      {"non-symmetric (KVSCPOL), x = 2", 2, 0, 3, 2, 0, 0, false, 12},
      {"power term limited to 1e16 before the multiplier", 1e10, 0, 1e-6, 2, 0, 0, true,
       1e16 * 1e-6},
      {"result limited to 1e16", 1e10, 0, 3, 2, 0, 0, true, 1e16},
      {"result limited to -1e16", -1e10, 0, 3, 2, 0, 0, true, -1e16},
      {"exponent 0 with x at the zone limit: |h|^0 of a zero h is 1", 2, 5, 4, 0, 2, 1, true,
       4.0 + 2.0},
      {"negative exponent with x at the zone limit: no inf", 2, 5, 4, -1, 2, 1, true, 2.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(sameBits(polynomialLaw(row.x, row.slope, row.multiplier, row.exponent,
                                       row.zoneLimit, row.zoneRigidity, row.symmetric),
                         row.expected));
  }
}

TEST(Laws, ProgressiveAndDegressiveLaws) {
  const double capAsinh = trelvo1_musl_log(1e16);  // the degressive law's cap, about 36.84
  struct Row {
    const char* name;
    double (*law)(double, double, double, double, double);
    double x, slope, shape, zoneLimit, zoneRigidity, expected;
  } const rows[] = {
      {"progressive u = 200 equals u = 100: exactly 1e16", progressiveLaw, 200, 1, 1, 0, 0, 1e16},
      {"progressive u = 100: exactly 1e16", progressiveLaw, 100, 1, 1, 0, 0, 1e16},
      {"progressive u = -200: exactly -1e16", progressiveLaw, -200, 1, 1, 0, 0, -1e16},
      {"progressive u = 1e300: no inf", progressiveLaw, 1e300, 1, 1, 0, 0, 1e16},
      {"progressive sinh limited before the slope factor", progressiveLaw, 50, 1e-6, 1, 0, 0,
       1e-6 * 1e16},
      {"progressive at x = zoneLimit: zoneLimit * zoneRigidity", progressiveLaw, 0.25, 3, 7, 0.25,
       8, 2},
      // With shape 3 (slope / shape) * s and slope * s / shape differ in the last bit.
      {"progressive (slope / shape) * sinh(u)", progressiveLaw, 1, 1, 3, 0, 0,
       (1.0 / 3.0) * trelvo1_musl_sinh(3.0)},
      {"progressive below the backlash", progressiveLaw, -1.5, 4, 2, -0.5, 10,
       (4.0 / 2.0) * trelvo1_musl_sinh(-2.0) + -0.5 * 10},
      {"progressive zero shape: NaN, no crash", progressiveLaw, 1, 1, 0, 0, 0, kNaN},
      {"degressive at x = zoneLimit: zoneLimit * zoneRigidity", degressiveLaw, 0.25, 3, 7, 0.25, 8,
       2},
      // With shape 7 log(a) * (slope / shape) and log(a) * slope / shape differ in the last bit.
      {"degressive log(a) * sign(u) * (slope / shape)", degressiveLaw, 1, 1, 7, 0, 0,
       trelvo1_musl_log(std::sqrt(7.0 * 7.0 + 1) + 7.0) * 1.0 * (1.0 / 7.0)},
      {"degressive odd: negative u", degressiveLaw, -1, 1, 7, 0, 0,
       trelvo1_musl_log(std::sqrt(7.0 * 7.0 + 1) + 7.0) * -1.0 * (1.0 / 7.0)},
      {"degressive above the backlash", degressiveLaw, 1.5, 4, 2, 0.5, 10,
       trelvo1_musl_log(std::sqrt(2.0 * 2.0 + 1) + 2.0) * 1.0 * (4.0 / 2.0) + 0.5 * 10},
      {"degressive a limited to 1e16: |u| = 1e20 caps at ln(1e16)", degressiveLaw, 1e20, 1, 1, 0, 0,
       capAsinh},
      {"degressive cap for negative u", degressiveLaw, -1e20, 1, 1, 0, 0, -capAsinh},
      {"degressive u = inf: capped, not inf", degressiveLaw, kInf, 1, 1, 0, 0, capAsinh},
      {"degressive result limited to 1e16", degressiveLaw, 1e20, 1e16, 1, 0, 0, 1e16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(sameBits(row.law(row.x, row.slope, row.shape, row.zoneLimit, row.zoneRigidity),
                         row.expected));
  }
}

TEST(Laws, ConditionedViscousCoefficient) {
  struct Row {
    const char* name;
    double x, outside, inside, exponent, conditioner, upper, lower, expected;
  } const rows[] = {
      // outside - (outside - inside) is 0.09999999999999998 here, not 0.1: the defining form.
      {"at the middle, b = 1: outside - (outside - inside)", 0, 1, 0.1, 2, 1, 1, -1, 1 - (1 - 0.1)},
      {"conditioner 1, exponent 2, at upper: b = exp(-1)", 1, 10, 3, 2, 1, 1, -1,
       10 - (10 - 3) * trelvo1_musl_exp(-1.0)},
      {"conditioner 4 widens the bell: b = exp(-0.25) at upper", 1, 10, 3, 2, 4, 1, -1,
       10 - (10 - 3) * trelvo1_musl_exp(-0.25)},
      // w = 0.1 - -1.1 = 1.2000000000000002, mid = 0.1 - 0.5 * w = -0.5000000000000001, where
      // (upper + lower) / 2 would give -0.5 and a result one ulp lower.
      {"mid = upper - 0.5 * w, not (upper + lower) / 2", 0, 10, 3, 2, 1, 0.1, -1.1,
       10 - (10 - 3) * trelvo1_musl_exp(
                           -(trelvo1_musl_pow(1 / (std::sqrt(1) * 1.2000000000000002 * 0.5), 2) *
                             trelvo1_musl_pow(0 - -0.5000000000000001, 2)))},
      {"odd exponent below the middle: b = exp(1) > 1", -1, 10, 3, 1, 1, 1, -1,
       10 - (10 - 3) * trelvo1_musl_exp(1.0)},
      {"odd exponent far below: b limited to 1e16", -100, 2, 1, 1, 1, 1, -1, 2 - 1e16},
      {"negative exponent at the middle: b = 0, outside", 0, 10, 3, -2, 1, 1, -1, 10},
      {"negative exponent far away: b = exp(-1e-6)", 1000, 10, 3, -2, 1, 1, -1,
       10 - (10 - 3) * trelvo1_musl_exp(-1e-6)},
      {"non-integer exponent below the middle: NaN", -0.5, 10, 3, 2.5, 1, 1, -1, kNaN},
      {"exponent 0.5 below the middle: NaN", -0.5, 10, 3, 0.5, 1, 1, -1, kNaN},
      {"zero-width zone away from the middle: outside", 2, 10, 3, 2, 1, 1, 1, 10},
      {"zero-width zone at the middle: NaN", 1, 10, 3, 2, 1, 1, 1, kNaN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(sameBits(conditionedViscousCoefficient(row.x, row.outside, row.inside, row.exponent,
                                                       row.conditioner, row.upper, row.lower),
                         row.expected));
  }
  EXPECT_NE(1 - (1 - 0.1), 0.1);  // the first row does tell the defining form from `inside`
}

// The portable library's results where C's Annex F fixes them, the same on every platform: the
// domain errors give NaN, overflow gives +-inf (well before the laws' limits of 1e16 catch it),
// underflow gives 0, NaN passes through; log of the degressive law's floor 1e-16 is the correctly
// rounded one, as the platform's libraries gave it.
TEST(Laws, PortableMathsGivesTheStandardResults) {
  struct Row {
    const char* name;
    double actual, expected;
  } const rows[] = {
      {"pow: negative base, non-integer exponent", trelvo1_musl_pow(-8, 1.0 / 3.0), kNaN},
      {"pow: negative base, odd integer exponent", trelvo1_musl_pow(-2, 3), -8},
      {"pow: negative base, even integer exponent", trelvo1_musl_pow(-2, 2), 4},
      {"pow: overflow to +inf", trelvo1_musl_pow(1e200, 2), kInf},
      {"pow: overflow of a negative base to -inf", trelvo1_musl_pow(-1e200, 3), -kInf},
      {"pow: underflow to 0", trelvo1_musl_pow(1e-200, 2), 0},
      {"pow: +0 to a negative power is +inf", trelvo1_musl_pow(0, -1), kInf},
      {"pow: -0 to an odd negative power is -inf", trelvo1_musl_pow(-0.0, -1), -kInf},
      {"pow: x^0 is 1, NaN included", trelvo1_musl_pow(kNaN, 0), 1},
      {"pow: 1^y is 1, NaN included", trelvo1_musl_pow(1, kNaN), 1},
      {"pow: NaN base", trelvo1_musl_pow(kNaN, 2), kNaN},
      {"pow: NaN exponent", trelvo1_musl_pow(2, kNaN), kNaN},
      {"exp: overflow to +inf", trelvo1_musl_exp(710), kInf},
      {"exp: underflow to 0", trelvo1_musl_exp(-746), 0},
      {"exp: -inf gives 0", trelvo1_musl_exp(-kInf), 0},
      {"exp: NaN", trelvo1_musl_exp(kNaN), kNaN},
      {"log: of the floor 1e-16", trelvo1_musl_log(1e-16), -0x1.26bb1bbb55516p+5},
      {"log: of 1 is +0", trelvo1_musl_log(1), 0},
      {"log: of 0 is -inf", trelvo1_musl_log(0), -kInf},
      {"log: of a negative number is NaN", trelvo1_musl_log(-1), kNaN},
      {"log: of +inf is +inf", trelvo1_musl_log(kInf), kInf},
      {"log: NaN", trelvo1_musl_log(kNaN), kNaN},
      {"sinh: overflow to +inf", trelvo1_musl_sinh(711), kInf},
      {"sinh: overflow to -inf", trelvo1_musl_sinh(-711), -kInf},
      {"sinh: of the laws' argument limit 100 is finite", trelvo1_musl_sinh(100),
       0x1.3494a9b171bf5p+143},
      {"sinh: -0 keeps its sign", trelvo1_musl_sinh(-0.0), -0.0},
      {"sinh: NaN", trelvo1_musl_sinh(kNaN), kNaN},
      {"cosh: overflow to +inf", trelvo1_musl_cosh(-711), kInf},
      {"cosh: of 0 is 1", trelvo1_musl_cosh(0), 1},
      {"cosh: NaN", trelvo1_musl_cosh(kNaN), kNaN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(sameBits(row.actual, row.expected));
  }
}

// A NaN argument comes out of every law as NaN, whatever the maths library does with it on the
// way (sign(NaN) is 0, and NaN times 0 stays NaN).
TEST(Laws, NaNPassesThroughEveryLaw) {
  struct Row {
    const char* name;
    double actual;
  } const rows[] = {
      {"polynomial, symmetric", polynomialLaw(kNaN, 1, 1, 2, 0, 0, true)},
      {"polynomial, KVSCPOL", polynomialLaw(kNaN, 0, 1, 1.5, 0, 0, false)},
      {"polynomial, NaN multiplier", polynomialLaw(1, 1, kNaN, 2, 0, 0, true)},
      {"progressive", progressiveLaw(kNaN, 1, 2, 0, 0)},
      {"progressive, NaN slope", progressiveLaw(1, kNaN, 2, 0, 0)},
      {"degressive", degressiveLaw(kNaN, 1, 2, 0, 0)},
      {"degressive, NaN zone limit", degressiveLaw(1, 1, 2, kNaN, 1)},
      {"conditioned viscosity", conditionedViscousCoefficient(kNaN, 10, 3, 2, 1, 1, -1)},
      {"conditioned viscosity, NaN conditioner",
       conditionedViscousCoefficient(0.5, 10, 3, 2, kNaN, 1, -1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(std::isnan(row.actual));
  }
}

#if defined(__x86_64__)
// The floating-point control state a host's thread runs with: MXCSR's rounding, masks and flush
// bits (its exception flags left out) and the x87 control word.
struct ControlState {
  uint32_t mxcsr;
  uint16_t x87;
};
ControlState controlState() {
  ControlState s;
  __asm__ volatile("stmxcsr %0" : "=m"(s.mxcsr));
  __asm__ volatile("fnstcw %0" : "=m"(s.x87));
  s.mxcsr &= ~0x3Fu;
  return s;
}
void setControlState(ControlState s) {
  __asm__ volatile("ldmxcsr %0" : : "m"(s.mxcsr));
  __asm__ volatile("fldcw %0" : : "m"(s.x87));
}

// Neither the laws nor their maths raise or handle a floating-point exception: overflow, invalid
// operations and NaN arguments leave the thread's control state (rounding, exception masks, x87
// precision) as the host set it, here as Windows starts a thread, and nothing traps.
TEST(Laws, LeaveTheFloatingPointControlStateAlone) {
  const ControlState host = controlState();
  setControlState({0x1F80, 0x27F});
  // As the machine holds it: valgrind keeps the x87 unit at extended precision whatever is set.
  const ControlState before = controlState();
  double sink = 0;
  for (double x : {kNaN, kInf, -kInf, 1e300, -1e300, 0.0, -0.0, 1e-310}) {
    sink += guardedPower(x, 2.5) + guardedPower(x, -3) + polynomialLaw(x, 1, 1e10, 40, 0, 0, true);
    sink += progressiveLaw(x, 1, 3, 0, 0) + degressiveLaw(x, 1, 3, 0, 0);
    sink += conditionedViscousCoefficient(x, 10, 3, 2.5, 1, 1, -1);
    sink += trelvo1_musl_pow(x, 0.5) + trelvo1_musl_exp(x) + trelvo1_musl_log(x) +
            trelvo1_musl_sinh(x) + trelvo1_musl_cosh(x);
  }
  const ControlState after = controlState();
  setControlState(host);
  EXPECT_TRUE(std::isnan(sink));
  EXPECT_EQ(after.mxcsr, before.mxcsr);
  EXPECT_EQ(after.x87, before.x87);
}
#endif

TEST(Laws, DetectJump) {
  struct Row {
    const char* name;
    // A ratio is the change over the previous number: from 5 to 12 it is 7 / 5 = 1.4, a jump, and
    // from 5 to 11 it is 1.2, which is not above the threshold. Either ratio suffices, and a
    // quantity whose previous number is 0 is skipped as long as the other one's is not. When both
    // are 0, a value or rate that differs from 0 is a jump, and a NaN differs from 0.
    double value, previousValue, rate, previousRate;
    bool expected;
  } const rows[] = {
      {"value ratio exactly 1.2: strict, no jump", 11, 5, 0, 0, false},
      {"value ratio 1.4", 12, 5, 0, 0, true},
      {"rate ratio 2 over a previous value 0", 5, 0, 3, 1, true},
      {"rate ratio 1: the value over a previous 0 is not looked at", 5, 0, 0, 1, false},
      {"all zero", 0, 0, 0, 0, false},
      {"both previous 0, tiny rate", 0, 0, 1e-300, 0, true},
      {"both previous 0, value nonzero", -2, 0, 0, 0, true},
      {"1 to -0.3: ratio 1.3", -0.3, 1, 2, 2, true},
      {"negative previous value: |ratio| 1.4", -12, -5, 0, 0, true},
      {"negative previous value: ratio -1.4 is still a jump", 2, -5, 0, 0, true},
      {"value ratio 1.2 downwards: no jump", -1, 5, 0, 0, false},
      {"previous rate 0: the rate is not looked at", 5, 5, 100, 0, false},
      {"rate ratio 9 with a steady value", 5, 5, 10, 1, true},
      {"-0.0 previous numbers count as 0", 0, -0.0, 0, -0.0, false},
      {"-0.0 previous numbers, value nonzero", 1, -0.0, 0, -0.0, true},
      {"NaN value: NaN ratio never exceeds 1.2", kNaN, 1, 0, 0, false},
      {"NaN previous value counts as nonzero, ratio NaN", 1, kNaN, 0, 0, false},
      {"NaN rate over both previous 0", 0, 0, kNaN, 0, true},
      {"-0.0 value and rate over both previous 0", -0.0, 0, -0.0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(detectJump(row.value, row.previousValue, row.rate, row.previousRate), row.expected);
  }
}

}  // namespace
}  // namespace trelvo1
