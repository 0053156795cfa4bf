// The five functions of the laws' maths and the arguments they get, for the maths benchmark and
// the accuracy check: each function over the range its law calls it on, the same reproducible set
// on every platform, computed by the portable library the element uses or by the platform's
// (glibc natively, mingw-w64's under Wine).
#ifndef TRELVO1_BENCH_MATHS_ARGUMENTS_H
#define TRELVO1_BENCH_MATHS_ARGUMENTS_H

#include <cstddef>
#include <vector>

namespace bench {

enum class MathsFunction { Pow, Exp, Log, Sinh, Cosh };
constexpr MathsFunction kMathsFunctions[] = {MathsFunction::Pow, MathsFunction::Exp,
                                             MathsFunction::Log, MathsFunction::Sinh,
                                             MathsFunction::Cosh};

// "pow", "exp", ...
const char* nameOf(MathsFunction f);
// Where the arguments lie, in words, for the tables.
const char* rangeOf(MathsFunction f);

// One call's arguments; y is pow's exponent and unused otherwise.
struct MathsArgument {
  double x, y;
};
// `count` arguments of the function's range, the same for every count's first ones:
// - pow: |h| log-uniform in [1e-6, 1e3] (a distance or velocity beyond the zone), the exponent
//   one of the random host's 0.5, 1.5, 2, 2.5, 3, 4, 6;
// - exp: the bell's -(g * d^e), minus log-uniform in [1e-3, 1e3] (the underflow to subnormal
//   results and to 0 included);
// - log: the degressive law's sqrt(u^2 + 1) + |u| for |u| log-uniform in [1e-6, 1e8];
// - sinh, cosh: the progressive law's u, either sign, |u| log-uniform in [1e-4, 100].
std::vector<MathsArgument> mathsArguments(MathsFunction f, std::size_t count);

// The function of the portable library (trelvo1_maths.h) or of the platform's <cmath>.
double portableMaths(MathsFunction f, MathsArgument a);
double platformMaths(MathsFunction f, MathsArgument a);

// `calls` calls of one of them, through the arguments in turn from `next` on (which it advances,
// wrapping around), each called directly in the loop; the sum of the results.
double callMaths(MathsFunction f, bool portable, const std::vector<MathsArgument>& arguments,
                 long long calls, std::size_t& next);

}  // namespace bench

#endif
