// The laws' argument ranges, drawn with integer arithmetic and correctly rounded operations only,
// so that every platform draws the same doubles.
#include "maths_arguments.h"

#include <cmath>
#include <cstdint>

#include "trelvo1_maths.h"

namespace bench {

namespace {

// Makes reproducible arguments for five maths functions and evaluates them with either the
// portable or the platform library. A 64-bit state, stepped by a constant and then mixed, feeds
// the range draws, and mathsArguments collects these per function. callMaths picks function and
// library once, then callEach cycles through the collected arguments.
struct Draw {
  uint64_t state;
  uint64_t next() {
    uint64_t z = state += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // The top 53 bits convert to a double exactly, so the largest result is 1 - 2^-53.
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
  // Log-uniform in [lo, hi]: a power of two times a mantissa, without the platform's exp or log.
  double logUniform(double lo, double hi) {
    int loExponent = 0, hiExponent = 0;
    // Both bounds must be positive with lo <= hi, as only their binary exponents set the choice
    // below.
    std::frexp(lo, &loExponent);
    std::frexp(hi, &hiExponent);
    for (;;) {
      // Picks a power-of-two interval evenly, then a point evenly within it. For 1e-3 to 1e3 the
      // exponents are -9 and 10, so e takes one of 20 values: -9 gives values from 2^-10, and 10
      // gives values from 512 up to 1024.
      const int e = loExponent +
                    static_cast<int>(next() % static_cast<uint64_t>(hiExponent - loExponent + 1));
      const double v = std::ldexp(1.0 + unit(), e - 1);
      // The end intervals reach past the bounds, such as 1010 for hi = 1000. Such a value is
      // dropped and the exponent drawn again too, so one result may use several pairs of draws.
      if (v >= lo && v <= hi) return v;
    }
  }
};

// rangeOf spells out this list, so the two must change together.
constexpr double kExponents[] = {0.5, 1.5, 2, 2.5, 3, 4, 6};

}  // namespace

const char* nameOf(MathsFunction f) {
  switch (f) {
    case MathsFunction::Pow:
      return "pow";
    case MathsFunction::Exp:
      return "exp";
    case MathsFunction::Log:
      return "log";
    case MathsFunction::Sinh:
      return "sinh";
    case MathsFunction::Cosh:
      return "cosh";
  }
  return "?";
}

const char* rangeOf(MathsFunction f) {
  switch (f) {
    case MathsFunction::Pow:
      return "x in [1e-6, 1e3], y in {0.5, 1.5, 2, 2.5, 3, 4, 6}";
    case MathsFunction::Exp:
      return "x in [-1e3, -1e-3]";
    case MathsFunction::Log:
      return "x = sqrt(u*u + 1) + u, u in [1e-6, 1e8]";
    case MathsFunction::Sinh:
    case MathsFunction::Cosh:
      return "|x| in [1e-4, 100]";
  }
  return "?";
}

std::vector<MathsArgument> mathsArguments(MathsFunction f, std::size_t count) {
  // The seed depends on the function but not on count, so a longer set begins with the shorter
  // one. Reordering the enumerators changes the arguments.
  Draw draw{0x7265'6c76'6f31'0000ULL + static_cast<uint64_t>(f)};
  std::vector<MathsArgument> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    MathsArgument a{0, 0};
    switch (f) {
      case MathsFunction::Pow:
        a.x = draw.logUniform(1e-6, 1e3);
        a.y = kExponents[draw.next() % (sizeof kExponents / sizeof kExponents[0])];
        break;
      case MathsFunction::Exp:
        a.x = -draw.logUniform(1e-3, 1e3);
        break;
      case MathsFunction::Log: {
        const double u = draw.logUniform(1e-6, 1e8);
        // With u positive the sum has no cancellation; x runs from about 1.000001 to 2e8.
        a.x = std::sqrt(u * u + 1) + u;
        break;
      }
      case MathsFunction::Sinh:
      case MathsFunction::Cosh:
        a.x = draw.logUniform(1e-4, 100);
        // The sign takes a draw of its own, leaving the magnitude's distribution untouched.
        if (draw.next() & 1) a.x = -a.x;
        break;
    }
    out.push_back(a);
  }
  return out;
}

double portableMaths(MathsFunction f, MathsArgument a) {
  switch (f) {
    case MathsFunction::Pow:
      return trelvo1_musl_pow(a.x, a.y);
    case MathsFunction::Exp:
      return trelvo1_musl_exp(a.x);
    case MathsFunction::Log:
      return trelvo1_musl_log(a.x);
    case MathsFunction::Sinh:
      return trelvo1_musl_sinh(a.x);
    case MathsFunction::Cosh:
      return trelvo1_musl_cosh(a.x);
  }
  return 0;
}

double platformMaths(MathsFunction f, MathsArgument a) {
  switch (f) {
    case MathsFunction::Pow:
      return std::pow(a.x, a.y);
    case MathsFunction::Exp:
      return std::exp(a.x);
    case MathsFunction::Log:
      return std::log(a.x);
    case MathsFunction::Sinh:
      return std::sinh(a.x);
    case MathsFunction::Cosh:
      return std::cosh(a.x);
  }
  return 0;
}

namespace {

// Needs a non-empty vector and next below its size, since the element is read before the wrap
// test. With 4 arguments, next = 3 and 2 calls, it reads 3 then 0 and leaves next at 1.
template <typename Function>
double callEach(const std::vector<MathsArgument>& arguments, long long calls, std::size_t& next,
                Function function) {
  double sum = 0;
  std::size_t j = next;
  for (long long i = 0; i < calls; ++i) {
    sum += function(arguments[j]);
    if (++j == arguments.size()) j = 0;
  }
  next = j;
  return sum;
}

}  // namespace

double callMaths(MathsFunction f, bool portable, const std::vector<MathsArgument>& arguments,
                 long long calls, std::size_t& next) {
  const auto& a = arguments;
  // Each lambda has its own type, so callEach is instantiated per function and library, and the
  // loop holds neither a switch nor a function pointer.
  switch (f) {
    case MathsFunction::Pow:
      return portable
                 ? callEach(a, calls, next,
                            [](MathsArgument v) { return trelvo1_musl_pow(v.x, v.y); })
                 : callEach(a, calls, next, [](MathsArgument v) { return std::pow(v.x, v.y); });
    case MathsFunction::Exp:
      return portable
                 ? callEach(a, calls, next, [](MathsArgument v) { return trelvo1_musl_exp(v.x); })
                 : callEach(a, calls, next, [](MathsArgument v) { return std::exp(v.x); });
    case MathsFunction::Log:
      return portable
                 ? callEach(a, calls, next, [](MathsArgument v) { return trelvo1_musl_log(v.x); })
                 : callEach(a, calls, next, [](MathsArgument v) { return std::log(v.x); });
    case MathsFunction::Sinh:
      return portable
                 ? callEach(a, calls, next, [](MathsArgument v) { return trelvo1_musl_sinh(v.x); })
                 : callEach(a, calls, next, [](MathsArgument v) { return std::sinh(v.x); });
    case MathsFunction::Cosh:
      return portable
                 ? callEach(a, calls, next, [](MathsArgument v) { return trelvo1_musl_cosh(v.x); })
                 : callEach(a, calls, next, [](MathsArgument v) { return std::cosh(v.x); });
  }
  return 0;
}

}  // namespace bench
