// The accuracy of the laws' maths over their arguments: for each function the largest error in
// units in the last place of the portable library (what the element computes with) and of the
// platform's (glibc here), against MPFR's result at 200 bits; in how many results the two differ;
// and in how many the portable library's results change when the thread flushes subnormals to
// zero (MXCSR's flush-to-zero and denormals-are-zero bits, which some hosts set).
//   trelvo1_maths_accuracy [arguments per function]     default 1000000
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "maths_arguments.h"

namespace {

using bench::MathsArgument;
using bench::MathsFunction;

uint64_t bitsOf(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The exact value, to 200 bits.
void exact(mpfr_t r, MathsFunction f, MathsArgument a) {
  mpfr_set_d(r, a.x, MPFR_RNDN);
  switch (f) {
    case MathsFunction::Pow: {
      mpfr_t y;
      mpfr_init2(y, 64);
      mpfr_set_d(y, a.y, MPFR_RNDN);
      mpfr_pow(r, r, y, MPFR_RNDN);
      mpfr_clear(y);
      break;
    }
    case MathsFunction::Exp:
      mpfr_exp(r, r, MPFR_RNDN);
      break;
    case MathsFunction::Log:
      mpfr_log(r, r, MPFR_RNDN);
      break;
    case MathsFunction::Sinh:
      mpfr_sinh(r, r, MPFR_RNDN);
      break;
    case MathsFunction::Cosh:
      mpfr_cosh(r, r, MPFR_RNDN);
      break;
  }
}

// |computed - exact| in units of the last place of a double at the exact value (2^-1074 below the
// normal range); -1 for an infinite or NaN result of a finite exact value.
double ulpError(double computed, const mpfr_t r, mpfr_t scratch) {
  if (!std::isfinite(computed)) return -1;
  if (mpfr_zero_p(r)) return computed == 0 ? 0 : -1;
  long e = mpfr_get_exp(r);  // r = m * 2^e, 0.5 <= |m| < 1
  if (e - 53 < -1074) e = -1074 + 53;
  mpfr_set_d(scratch, computed, MPFR_RNDN);
  mpfr_sub(scratch, scratch, r, MPFR_RNDN);
  mpfr_abs(scratch, scratch, MPFR_RNDN);
  mpfr_mul_2si(scratch, scratch, -(e - 53), MPFR_RNDN);
  return mpfr_get_d(scratch, MPFR_RNDU);
}

void setFlushToZero(bool on) {
#if defined(__x86_64__)
  uint32_t mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr = on ? (mxcsr | 0x8040u) : (mxcsr & ~0x8040u);
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#else
  (void)on;
#endif
}

struct Worst {
  double ulps = 0;
  MathsArgument at{0, 0};
  uint64_t infinite = 0;
  void take(double e, MathsArgument a) {
    if (e < 0) {
      ++infinite;
    } else if (e > ulps) {
      ulps = e;
      at = a;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  mpfr_t r, scratch;
  mpfr_init2(r, 200);
  mpfr_init2(scratch, 200);
  std::printf("%zu arguments per function; errors against MPFR at 200 bits, in ulps\n\n", count);
  std::printf("%-5s %-52s %9s %9s %9s %10s %10s\n", "", "arguments", "portable", "platform",
              "differ", "subnormal", "FTZ/DAZ");
  for (MathsFunction f : bench::kMathsFunctions) {
    const std::vector<MathsArgument> arguments = bench::mathsArguments(f, count);
    Worst portable, platform;
    uint64_t differ = 0, subnormal = 0, flushed = 0;
    std::vector<double> results(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const MathsArgument a = arguments[i];
      exact(r, f, a);
      results[i] = bench::portableMaths(f, a);
      const double other = bench::platformMaths(f, a);
      portable.take(ulpError(results[i], r, scratch), a);
      platform.take(ulpError(other, r, scratch), a);
      differ += bitsOf(results[i]) != bitsOf(other) ? 1 : 0;
      subnormal += std::fpclassify(results[i]) == FP_SUBNORMAL ? 1 : 0;
    }
    setFlushToZero(true);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      flushed += bitsOf(bench::portableMaths(f, arguments[i])) != bitsOf(results[i]) ? 1 : 0;
    }
    setFlushToZero(false);
    std::printf("%-5s %-52s %9.3f %9.3f %9llu %10llu %10llu\n", bench::nameOf(f), bench::rangeOf(f),
                portable.ulps, platform.ulps, static_cast<unsigned long long>(differ),
                static_cast<unsigned long long>(subnormal),
                static_cast<unsigned long long>(flushed));
    if (f == MathsFunction::Pow) {
      std::printf("      worst: portable's at x = %a, y = %g; platform's at x = %a, y = %g\n",
                  portable.at.x, portable.at.y, platform.at.x, platform.at.y);
    } else {
      std::printf("      worst: portable's at x = %a; platform's at x = %a\n", portable.at.x,
                  platform.at.x);
    }
    if (portable.infinite + platform.infinite > 0) {
      std::printf("      infinite or NaN for a finite exact value: portable %llu, platform %llu\n",
                  static_cast<unsigned long long>(portable.infinite),
                  static_cast<unsigned long long>(platform.infinite));
    }
  }
  std::printf(
      "\nportable: the portable library (trelvo1_maths); platform: <cmath>'s; differ: results of "
      "the "
      "two that differ;\nsubnormal: the portable library's subnormal results; FTZ/DAZ: its results "
      "that change with MXCSR's flush bits set\n");
  mpfr_clear(r);
  mpfr_clear(scratch);
  return 0;
}
