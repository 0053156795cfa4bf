// The random host. Everything it computes itself is integer work or plain IEEE arithmetic on
// values it chose, so that it behaves the same on every platform: only the element's own maths
// may make two traces differ.
#include "random_host.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "trelvo1_globalmem.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace numbers {

namespace {

// --- reproducible randomness ---

uint64_t mix(uint64_t z) {
  // Shifts with xor and multiplications by odd constants can each be undone modulo 2^64, so
  // different inputs give different outputs. Zero maps to zero, which is why runSequence adds 1 to
  // the index before mixing.
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The state is a plain counter and mix does the scrambling. Since each draw moves the counter on,
// adding, dropping or reordering a single draw changes all that follows in the sequence, and with
// it the digests kept in golden files.
struct Rng {
  uint64_t state;
  uint64_t next() { return mix(state += 0x9e3779b97f4a7c15ULL); }
  // The result lies in 0 ... n - 1, and n must not be zero. percent builds on this: percent(0) is
  // never true and percent(100) always.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  bool percent(uint32_t p) { return below(100) < p; }
  // The upper 53 bits fill a double's significand exactly, so neither the conversion nor the
  // scaling rounds, and the largest result stays below 1.
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
  double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
  double sign() { return percent(50) ? 1.0 : -1.0; }
};

// Exact powers of ten, as the compiler reads the literals.
constexpr double kPow10[] = {1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
                             1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,  1e1,
                             1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,  1e10,
                             1e11,  1e12,  1e13,  1e14,  1e15,  1e16};
// e must lie in -16 ... 16: pow10(-2) reads element 14, which is 1e-2. A table is used because
// std::pow may round differently from one maths library to the next.
double pow10(int e) { return kPow10[e + 16]; }

// Copying the bits keeps 0 and -0 apart, which a comparison of doubles would not.
uint64_t bitsOf(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Passing an earlier result as h continues that hash as if the data were joined, which is how
// callers hash several values into one. With n = 0 the result is h itself.
uint64_t fnv(const void* data, size_t n, uint64_t h = 0xcbf29ce484222325ULL) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
  return h;
}

// --- the parameter text ---

// What kind of number a position takes when it takes a sensible one: a decimal exponent range
// and whether it may be negative.
struct Magnitude {
  // The range applies to the leading digit, whatever the number of digits that follow it: -3 to -2
  // covers values from 0.001 to just under 0.1.
  int lowExponent, highExponent;
  bool negative;  // always negative (lower limits)
  bool exponent;  // a law's exponent: small integers and halves
};
// The index is the parameter's position in the text, so the rows must keep the order of the
// parameters. tokenFor also refers to some positions by number, and these would have to move along
// with a row.
constexpr Magnitude kMagnitudes[31] = {
    {2, 6, false, false},    // C
    {-1, 3, false, false},   // KVSC
    {2, 8, false, false},    // CMUL
    {0, 0, false, true},     // CEXP
    {-1, 3, false, false},   // KMUL
    {0, 0, false, true},     // KEXP
    {-1, 4, false, false},   // KVSCMUL
    {0, 0, false, true},     // KVSCEXP
    {0, 3, false, false},    // CPGR
    {0, 3, false, false},    // KPGR
    {0, 3, false, false},    // CDGR
    {0, 3, false, false},    // KDGR
    {-3, -2, false, false},  // DSBKLU
    {-3, -2, true, false},   // DSBKLL
    {1, 5, false, false},    // CBKL
    {-1, 3, false, false},   // KBKL
    {0, 0, false, true},     // KBKLEXP
    {0, 1, false, false},    // KBKLCND
    {-3, -1, false, false},  // DSSTPU
    {-3, -1, true, false},   // DSSTPL
    {2, 7, false, false},    // CSTP
    {-1, 3, false, false},   // KSTP
    {0, 0, false, true},     // KSTPEXP
    {0, 1, false, false},    // KSTPCND
    {-1, 3, false, false},   // FSTFCH
    {-1, 0, false, false},   // KSTFCH
    {-1, 3, false, false},   // FFRCCH
    {-1, 0, false, false},   // KFRCCH
    {-1, 3, false, false},   // FEXT
    {-1, 0, false, false},   // KEXT
    {-3, -2, false, false},  // DS0
};
// Positions at which tokenFor offers names more often than elsewhere; at the first two it prefers
// names of curves.
constexpr int kFstfch = 24, kFfrcch = 26, kFext = 28;

std::string digitsOf(uint64_t m) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, m);
  return text;
}

// m * 10^e written as a plain decimal: "12.5", "0.0031", "4500".
std::string plainDecimal(uint64_t m, int e, Rng& rng) {
  std::string digits = digitsOf(m);
  if (e >= 0) {
    // A non-negative exponent just adds zeros: 45 with e = 2 becomes "4500", now and then with a
    // bare point at the end.
    digits.append(static_cast<size_t>(e), '0');
    if (rng.percent(10)) digits += '.';
    return digits;
  }
  const size_t shift = static_cast<size_t>(-e);
  // Zeros are put in front until one digit is left of the point. For m = 31 and e = -4, three
  // zeros make "00031" and the point goes in after the first digit: "0.0031". With m = 125 and e =
  // -1 no zeros are needed and the result is "12.5".
  if (digits.size() <= shift) digits.insert(0, shift - digits.size() + 1, '0');
  digits.insert(digits.size() - shift, ".");
  if (digits[0] == '0' && rng.percent(20)) digits.erase(0, 1);  // ".5"
  return digits;
}

// A number token in one of the notations hosts meet.
std::string numberText(uint64_t m, int e, Rng& rng) {
  // Four in ten numbers are plain decimals, three scientific and three carry a unit letter. All
  // three branches write the same value m * 10^e.
  const uint32_t notation = rng.below(10);
  std::string s;
  if (notation < 4) {
    s = plainDecimal(m, e, rng);
  } else if (notation < 7) {
    // Scientific: d.ddd followed by the exponent of the leading digit.
    const std::string digits = digitsOf(m);
    s = digits.substr(0, 1);
    if (digits.size() > 1) s += "." + digits.substr(1);
    char exponent[16];
    // The exponent is that of the leading digit: m = 125 and e = -5 give "1.25" and -5 + 3 - 1 =
    // -3, written as "e-3" or "E-03".
    std::snprintf(exponent, sizeof exponent, rng.percent(50) ? "e%d" : "E%+03d",
                  e + static_cast<int>(digits.size()) - 1);
    s += exponent;
  } else {
    // A unit letter at the end: k, m (and M, milli too), u, n, p.
    static const char kLetters[] = {'k', 'm', 'M', 'u', 'n', 'p'};
    // Runs parallel to the letters. The letter's exponent is subtracted before the digits are
    // written, so that the letter restores it: 125 * 10^-5 with u becomes 125 * 10^1 and then
    // "1250u".
    static const int kExponents[] = {3, -3, -3, -6, -9, -12};
    const uint32_t u = rng.below(6);
    s = plainDecimal(m, e - kExponents[u], rng) + kLetters[u];
  }
  // The blank may land at either end or inside the number, so the parser meets split tokens as
  // well as padded ones.
  if (rng.percent(4)) s.insert(rng.below(static_cast<uint32_t>(s.size()) + 1), " ");
  if (rng.percent(3)) s.insert(0, "+");
  return s;
}

// A token for parameter position p.
std::string tokenFor(int p, Rng& rng) {
  // One draw is split by rising limits: below 44 the token is blank, below 51 a name, below 92 a
  // number, and the rest are oddities. The curve positions raise the limit for names to 80 and
  // kFext to 70, at the expense of numbers.
  const uint32_t kind = rng.below(100);
  if (kind < 44) return rng.percent(20) ? " " : "";
  if (kind < 51 || ((p == kFstfch || p == kFfrcch) && kind < 80) || (p == kFext && kind < 70)) {
    static const char* kNames[] = {"q0", "q1", "q2", "q3", "q4", "c0", "c1", "c2", "zz", "Q1"};
    const bool curve = p == kFstfch || p == kFfrcch;
    // Elements 5 to 7 are c0 to c2, so the order of the list matters. The draw from all ten also
    // yields names that handlesOf does not know, such as "zz".
    return kNames[curve && rng.percent(80) ? 5 + rng.below(3) : rng.below(10)];
  }
  if (kind < 92) {
    const Magnitude& g = kMagnitudes[p];
    std::string s;
    if (g.exponent) {
      static const char* kExponents[] = {"1", "2", "2", "3", "4", "1.5", "0.5", "2.0", "6"};
      s = kExponents[rng.below(9)];
      // At these two positions, KBKLEXP and KSTPEXP in the table, an exponent may also be
      // negative.
      if (p == 16 || p == 22) {
        if (rng.percent(15)) s = "-" + s;
      }
      return s;
    }
    const uint32_t digits = 1 + rng.below(6);
    // The first digit is 1 to 9, so m is not zero and has exactly the drawn number of digits, at
    // most six.
    uint64_t m = 1 + rng.below(9);
    for (uint32_t i = 1; i < digits; ++i) m = m * 10 + rng.below(10);
    const int span = g.highExponent - g.lowExponent + 1;
    // Subtracting digits - 1 puts the leading digit at the drawn exponent: for -3 and m = 125, e =
    // -3 - 3 + 1 = -5, which gives 0.00125.
    const int e = g.lowExponent + static_cast<int>(rng.below(static_cast<uint32_t>(span))) -
                  static_cast<int>(digits) + 1;
    s = numberText(m, e, rng);
    // Lower limits are negative each time, positions from FSTFCH onward often, the others rarely.
    // The tests short-circuit, so their order decides how many random numbers are drawn.
    const bool negative = g.negative || ((p >= 24) && rng.percent(30)) || rng.percent(3);
    if (negative) s.insert(0, "-");
    return s;
  }
  // Tokens at the edge of the grammar and of the range of double: 1e400 is too large for one and
  // 1e-400 too small. The draw below takes its limit from the array, so entries can be added
  // freely, though this changes the sequences.
  static const char* kOdd[] = {".",      "-",    "0",      "-0",      "0e5",  "9.",   "1e400",
                               "1e-400", "2e17", "0 .5",   "1. 3e-2", "00",   "e5",   "1.2.3",
                               "--1",    "5k0",  "1e+308", "3,",      "0x10", "1e16", "-1e16"};
  return kOdd[rng.below(sizeof kOdd / sizeof kOdd[0])];
}

std::string parameterText(Rng& rng) {
  // Most texts name all 31 positions; the others stop after 0 to 30 of them, so that trailing
  // parameters are absent and not just blank.
  int count = 31;
  if (rng.percent(15)) count = static_cast<int>(rng.below(31));
  std::string text;
  for (int p = 0; p < count; ++p) {
    if (p > 0) text += rng.percent(3) ? ", " : ",";
    text += tokenFor(p, rng);
  }
  if (rng.percent(5)) text += ",1,2";  // tokens beyond the last parameter
  return text;
}

// --- the host's world: named quantities and curves ---

struct Quantity {
  double a, b;  // value a + b * t
};
struct Curve {
  int knots;
  double x[6], y[6];
  double at(double v) const {
    // A curve needs at least two knots with ascending x. The bound i + 2 < knots keeps i + 1
    // inside the curve: with three knots i ends at 0 or 1. A v equal to an inner knot stays in the
    // segment to its left.
    int i = 0;
    while (i + 2 < knots && v > x[i + 1]) ++i;  // the segment of v; the ends extrapolate
    const double slope = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    return y[i] + slope * (v - x[i]);
  }
};

struct World {
  // The sizes are repeated as limits in handlesOf and onQuery, and must be changed there too.
  Quantity quantities[5];
  Curve curves[3];
};

World makeWorld(Rng& rng) {
  World w{};
  for (Quantity& q : w.quantities) {
    // Exponents from -3 to 3 spread the start values from about 0.001 to 10000 in magnitude.
    const int e = static_cast<int>(rng.below(7)) - 3;
    q.a = rng.sign() * rng.between(1, 10) * pow10(e);
    // Four in ten quantities are constant; the others drift with time at a rate up to ten times
    // larger in scale than their start value.
    q.b = rng.percent(40) ? 0.0 : rng.sign() * rng.between(0, 10) * pow10(e + 1);
  }
  for (Curve& c : w.curves) {
    c.knots = 2 + static_cast<int>(rng.below(5));
    const double width = rng.between(1, 10) * pow10(-2 - static_cast<int>(rng.below(2)));
    // The first knot lies at -width and the others follow to its right, so curves often cover both
    // signs of the argument.
    double x = -width;
    for (int k = 0; k < c.knots; ++k) {
      c.x[k] = x;
      // Each knot lies at least a fifth of the width beyond the last, so at() does not divide by
      // zero.
      x += rng.between(0.2, 1.0) * width;
      c.y[k] = rng.sign() * rng.between(0, 10) * pow10(static_cast<int>(rng.below(5)));
    }
  }
  return w;
}

// --- the session the callbacks serve ---

struct Session {
  // Both pointers refer to locals of runSequence and are not owned. call stays 0 until the first
  // Driver call, so what is recorded around init carries the number 0.
  const World* world = nullptr;
  Trace* trace = nullptr;
  uint32_t call = 0;
  int16_t callType = 0;
  double time = 0.0;
  void record(Field f, uint16_t index, uint64_t bits) {
    trace->items.push_back(Item{call, callType, f, index, bits});
  }
};
// The callbacks receive no pointer of the host's own, so they find their session here. One process
// can therefore run one sequence at a time; runSequence sets the pointer at its start and clears
// it at its end.
Session* g_session = nullptr;

void onMessage(int32_t code, const char* text) {
  if (g_session == nullptr) return;
  // The wording is part of the comparison: a build that reports the same code with another text
  // differs. A null text is recorded as 0.
  const uint64_t h = text == nullptr ? 0 : fnv(text, std::strlen(text));
  g_session->record(Field::Message, static_cast<uint16_t>(code), h);
}

// Resolves q0 ... q4 to quantities, c0 ... c2 to curves; anything else is unknown to this host.
bool handlesOf(const char* name, double out[2]) {
  // The name must have exactly two characters. Those below '0' are refused here and those above
  // the last valid digit by the limits on i.
  if (name == nullptr || std::strlen(name) != 2 || name[1] < '0') return false;
  const int i = name[1] - '0';
  // Each name gets a pair of handles: q3 gives 13 and 23, c1 gives 31 and 41. The ranges do not
  // overlap, so onQuery can tell a curve's handle from a quantity's.
  if (name[0] == 'q' && i < 5) {
    out[0] = 10 + i;
    out[1] = 20 + i;
    return true;
  }
  if (name[0] == 'c' && i < 3) {
    out[0] = 30 + i;
    out[1] = 40 + i;
    return true;
  }
  return false;
}

// Returns 0 when the query is answered and 1 when it is refused. The query is recorded before it
// is answered, so refused ones show up in the trace as well.
int32_t onQuery(int32_t mode, char* text, const double* in, intptr_t fourth) {
  Session* s = g_session;
  if (s == nullptr) return 1;
  uint64_t h = fnv(&mode, sizeof mode);
  // The text is hashed for name queries alone, where it is input. For the instance name it is a
  // buffer that this function fills, and its earlier content says nothing about the build's
  // numbers.
  if (text != nullptr && mode == TRELVO1_QUERY_RESOLVE_NAME) h = fnv(text, std::strlen(text), h);
  if (in != nullptr) {
    // A characteristic takes two handles and the argument, a value just its two handles. In other
    // modes the array is not read.
    const int n = mode == TRELVO1_QUERY_CHARACTERISTIC ? 3
                  : mode == TRELVO1_QUERY_READ_VALUE   ? 2
                                                       : 0;
    for (int i = 0; i < n; ++i) h = fnv(&in[i], sizeof in[i], h);
  }
  s->record(Field::Query, static_cast<uint16_t>(mode), h);

  // The address of the results arrives as an integer. Resolving a name writes two doubles there,
  // the other queries that use it write one.
  double* out = reinterpret_cast<double*>(fourth);
  switch (mode) {
    case TRELVO1_QUERY_RESOLVE_NAME:
      return handlesOf(text, out) ? 0 : 1;
    case TRELVO1_QUERY_READ_VALUE: {
      const int i = static_cast<int>(in[0]) - 10;
      // Both handles must belong together: 13 with 23 is accepted, 13 with 24 refused. This shows
      // a build that mixes up the handles it was given.
      if (i < 0 || i >= 5 || in[1] != 20 + i) return 1;
      const Quantity& q = s->world->quantities[i];
      // The time is the one Driver::call took from the context, so all reads within one call see
      // the same value.
      out[0] = q.a + q.b * s->time;
      return 0;
    }
    case TRELVO1_QUERY_CHARACTERISTIC: {
      const int i = static_cast<int>(in[0]) - 30;
      if (i < 0 || i >= 3 || in[1] != 40 + i) return 1;
      out[0] = s->world->curves[i].at(in[2]);
      return 0;
    }
    case TRELVO1_QUERY_INSTANCE_NAME:
      std::strcpy(text, "spring");
      return 0;
    default:
      return 1;
  }
}

// --- one instance's blocks ---

constexpr uint16_t kValues = 13, kDerivatives = 77, kRightHandSide = 141;
// Four arrays of 16 entries share the matrix block: columns fill bytes 3 to 66, rows 71 to 134,
// values 139 to 266, flags 269 to 284. Most offsets are odd and leave the numbers unaligned, so
// they are reached through memcpy.
constexpr uint16_t kColumns = 3, kRows = 71, kEntryValues = 139, kEntryFlags = 269;
constexpr size_t kSolutionSize = 211, kMatrixSize = 293;

template <typename T>
T load(HGLOBAL block, size_t offset) {
  T v;
  // A movable block's handle is not its address; the pointer holds only while the block is locked.
  // Hence each access locks, copies and unlocks, and no pointer is kept.
  const auto* p = static_cast<const unsigned char*>(GlobalLock(block));
  std::memcpy(&v, p + offset, sizeof v);
  GlobalUnlock(block);
  return v;
}
template <typename T>
void store(HGLOBAL block, size_t offset, T v) {
  auto* p = static_cast<unsigned char*>(GlobalLock(block));
  std::memcpy(p + offset, &v, sizeof v);
  GlobalUnlock(block);
}

struct Blocks {
  // The four handles belong to this object and are freed with it.
  HGLOBAL record, descriptor, solution, matrix;
  Blocks() {
    record = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, TRELVO1_INSTANCE_SIZE);
    descriptor = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ExchangeDescriptor));
    solution = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kSolutionSize);
    matrix = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kMatrixSize);
    ExchangeDescriptor d{};
    d.hostWord0 = 0xA5A5;
    d.solutionBlock = solution;
    d.valuesOffset = kValues;
    d.derivativesOffset = kDerivatives;
    d.rightHandSideOffset = kRightHandSide;
    d.matrixBlock = matrix;
    d.columnIndexOffset = kColumns;
    d.rowIndexOffset = kRows;
    d.entryValueOffset = kEntryValues;
    d.entryFlagOffset = kEntryFlags;
    // The descriptor is built locally and copied into its block, since main receives the block's
    // handle and finds the other blocks and offsets through it.
    store(descriptor, 0, d);
  }
  ~Blocks() {
    for (HGLOBAL h : {record, descriptor, solution, matrix}) GlobalFree(h);
  }
  // A copy would free the same four handles a second time.
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;
};

// --- the sequence ---

class Driver {
 public:
  // The driver keeps references, so component, session and blocks must outlive it. Its context and
  // reply are public and persist between calls: runSequence fills the one before a call and reads
  // the other after it.
  Driver(const Component& c, Session& s, Blocks& b) : c_(c), s_(s), b_(b) {}

  int32_t call(int32_t type, const char* text = nullptr) {
    // Counting up first makes the first call number 1, and its time element 0 of times. describe
    // relies on this shift when it looks up a call's time.
    ++s_.call;
    s_.callType = static_cast<int16_t>(type);
    s_.time = context.time;
    s_.trace->times.push_back(context.time);
    // The build gets a writable copy, so the caller's text stays as generated whatever main does
    // with its argument.
    std::string copy = text == nullptr ? std::string() : std::string(text);
    const int32_t code = c_.main(type, text == nullptr ? nullptr : &copy[0], &context, &reply,
                                 b_.record, b_.descriptor);
    // Widening through int64_t keeps the sign, so -1 becomes sixteen hex f digits. What the
    // callbacks recorded during main already stands before this item.
    s_.record(Field::Code, 0, static_cast<uint64_t>(static_cast<int64_t>(code)));
    recordResults(type);
    return code;
  }

  void setState(const double values[6], const double derivatives[6]) {
    for (int i = 0; i < 6; ++i) {
      store(b_.solution, kValues + 8u * i, values[i]);
      store(b_.solution, kDerivatives + 8u * i, derivatives[i]);
    }
  }
  double value(int i) const { return load<double>(b_.solution, kValues + 8u * i); }

  SolverContext context{};
  SolverReply reply{};

 private:
  void recordResults(int32_t type) {
    // Each type adds the results listed for it; AcceptStep and Release leave just their return
    // code. Adding an item here changes the digest of each sequence that makes such a call.
    switch (type) {
      case TRELVO1_CALL_PARSE_PARAMETERS:
        for (uint16_t w = 1; w < 4; ++w)
          s_.record(Field::Header, w, load<uint16_t>(b_.descriptor, 2u * w));
        break;
      case TRELVO1_CALL_INITIALIZE:
        for (uint16_t k = 0; k < 16; ++k) {
          s_.record(Field::EntryRow, k, load<uint32_t>(b_.matrix, kRows + 4u * k));
          s_.record(Field::EntryColumn, k, load<uint32_t>(b_.matrix, kColumns + 4u * k));
          s_.record(Field::EntryFlag, k, load<uint8_t>(b_.matrix, kEntryFlags + k));
        }
        for (uint16_t i = 0; i < 6; ++i) s_.record(Field::Unknown, i, bitsOf(value(i)));
        recordEntries();
        break;
      case TRELVO1_CALL_EVALUATE:
        recordReply();
        recordEntries();
        for (uint16_t i = 0; i < 6; ++i)
          s_.record(Field::RightHandSide, i,
                    bitsOf(load<double>(b_.solution, kRightHandSide + 8u * i)));
        break;
      case TRELVO1_CALL_LOOKUP_OUTPUT:
        recordReply();
        break;
      case TRELVO1_CALL_READ_OUTPUT:
        s_.record(Field::Output, indexLabel(context.outputIndex), bitsOf(reply.answer));
        break;
      default:
        break;
    }
  }
  // The output index as a label: the index itself, 0xFFFF for one outside 0 ... 65535.
  static uint16_t indexLabel(double index) {
    // The range is tested before the cast, because converting a double that does not fit is
    // undefined. 56.9 becomes 56, while -0.5, 65545 and NaN, for which the comparison is false,
    // become 0xFFFF.
    return index >= 0 && index < 65535 ? static_cast<uint16_t>(index) : 0xFFFF;
  }
  void recordReply() {
    s_.record(Field::Answer, 0, bitsOf(reply.answer));
    s_.record(Field::ProposedStep, 0, bitsOf(reply.proposedStep));
  }
  void recordEntries() {
    for (uint16_t k = 0; k < 16; ++k)
      s_.record(Field::EntryValue, k, bitsOf(load<double>(b_.matrix, kEntryValues + 8u * k)));
  }

  const Component& c_;
  Session& s_;
  Blocks& b_;
};

// A call out of the usual order, now and then: a second Initialize, a new parse (after a release,
// as a host that reuses a record: a parse drops the name copies of the one before), an acceptance
// with no evaluation, a release in mid-run, odd output names and indices.
void outOfOrderCall(Driver& d, Rng& rng, const std::string& text) {
  // The draws below use 7 as the length of both lists, so it must change with them.
  static const char* kNames[] = {"FSTF", "fstf", "", "DS0", "KVSCRES", "FEXT_VAL", "NOPE"};
  static const double kIndices[] = {0, -1, 57, 65536 + 9, 1e12, -0.5, 56.9};
  switch (rng.below(6)) {
    case 0:
      d.call(TRELVO1_CALL_INITIALIZE);
      break;
    case 1:
      d.call(TRELVO1_CALL_RELEASE);
      d.call(TRELVO1_CALL_PARSE_PARAMETERS, text.c_str());
      break;
    case 2:
      d.call(TRELVO1_CALL_ACCEPT_STEP);
      break;
    case 3:
      d.call(TRELVO1_CALL_RELEASE);
      break;
    // Nothing is parsed again here, so a run that is under way carries on with a released
    // instance.
    case 4:
      d.call(TRELVO1_CALL_LOOKUP_OUTPUT, kNames[rng.below(7)]);
      break;
    default:
      d.context.outputIndex = kIndices[rng.below(7)];
      d.call(TRELVO1_CALL_READ_OUTPUT);
      break;
  }
}

void readAllOutputs(Driver& d) {
  for (int i = 1; i <= TRELVO1_OUTPUT_COUNT; ++i) {
    d.context.outputIndex = i;
    d.call(TRELVO1_CALL_READ_OUTPUT);
  }
}

}  // namespace

// error must be empty on entry, because any text in it at the end counts as a failure and clears
// the component.
Component loadComponent(const std::string& path, std::string& error) {
  Component c;
  c.name = path;
  if (path == "linked") {
    c.getVersionNumber = &GetVersionNumber;
    c.modelOption = &UDCmodelOpt;
    c.init = &UDMInit;
    c.listNodeInfo = &ListNodeInfo2;
    c.main = &UDMMain64;
    return c;
  }
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path.c_str());
  auto find = [&](const char* name) {
    return module == nullptr ? nullptr : reinterpret_cast<void*>(GetProcAddress(module, name));
  };
  // The error code is read at once, as a later system call could overwrite it.
  if (module == nullptr) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
#else
  // RTLD_NOW makes an unresolved symbol fail here and not in mid-run. RTLD_LOCAL keeps this
  // library's symbols from serving libraries loaded later, which matters when two builds export
  // the same names.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto find = [&](const char* name) { return module == nullptr ? nullptr : dlsym(module, name); };
  if (module == nullptr) error = dlerror();
#endif
  // The library stays loaded for the life of the program.
  c.getVersionNumber = reinterpret_cast<GetVersionNumberFn>(find("GetVersionNumber"));
  c.modelOption = reinterpret_cast<UDCmodelOptFn>(find("UDCmodelOpt"));
  c.init = reinterpret_cast<UDMInitFn>(find("UDMInit"));
  c.listNodeInfo = reinterpret_cast<ListNodeInfo2Fn>(find("ListNodeInfo2"));
  c.main = reinterpret_cast<UDMMain64Fn>(find("UDMMain64"));
  // All five entry points are required, even though runSequence uses just four of them.
  if (module != nullptr && (c.getVersionNumber == nullptr || c.modelOption == nullptr ||
                            c.init == nullptr || c.listNodeInfo == nullptr || c.main == nullptr)) {
    error = "an entry point is missing";
  }
  // No half-filled component leaves this function, so a caller can recognise failure by a null
  // main.
  if (!error.empty()) c = Component{};
  return c;
}

Trace runSequence(const Component& component, uint64_t seed, uint64_t index) {
  // Each sequence has its own generator, which depends on seed and index alone, so any of them can
  // be run by itself. World, text and run then draw from it in this fixed order.
  Rng rng{mix(seed ^ mix(index + 1))};
  const World world = makeWorld(rng);
  Trace trace;
  trace.text = parameterText(rng);

  Session session;
  session.world = &world;
  session.trace = &trace;
  // Set before init hands over the callbacks, since they look here for the place to record.
  g_session = &session;
  Blocks blocks;
  Driver d(component, session, blocks);

  ModelInfo info{};
  component.init(&onMessage, &onQuery, &info);
  // The three members are packed into one item at bits 0, 16 and 32.
  session.record(Field::Info, 0,
                 info.headWord | uint64_t{info.instanceSize} << 16 | uint64_t{info.tailWord} << 32);
  // The casts to uint32_t stop a negative version from spreading its sign over the upper half,
  // which holds the model option.
  session.record(Field::Info, 1,
                 static_cast<uint32_t>(component.getVersionNumber()) |
                     uint64_t{static_cast<uint32_t>(component.modelOption())} << 32);

  const bool unruly = rng.percent(5);
  // One sequence in twenty also tests calls before the first parse. The release that follows ends
  // whatever that call left behind before the normal start.
  if (unruly) {
    outOfOrderCall(d, rng, trace.text);
    d.call(TRELVO1_CALL_RELEASE);
  }
  d.call(TRELVO1_CALL_PARSE_PARAMETERS, trace.text.c_str());
  d.context.time = 0.0;
  d.call(TRELVO1_CALL_INITIALIZE);

  // A solver's run: the position difference sweeps back and forth across the zones.
  double step = rng.between(1, 10) * pow10(-2 - static_cast<int>(rng.below(3)));
  // The step is divided by a power of two from 2 to 1024, which leaves room for one to ten
  // halvings before the minimum is reached.
  d.context.minimumStep = step / static_cast<double>(1u << (1 + rng.below(10)));
  const double amplitude = rng.between(1, 10) * pow10(-2 - static_cast<int>(rng.below(3)));
  double ds = d.value(TRELVO1_X_DS);
  // Written as a negation so that NaN is caught along with values of 1 and more; the run then
  // starts from zero.
  if (!(std::fabs(ds) < 1.0)) ds = 0.0;
  // At this rate the difference covers the amplitude in 5 to 30 steps of the first size.
  double rate = rng.sign() * amplitude / (step * rng.between(5, 30));
  double time = 0.0;
  double force = 0.0;
  const int steps = 10 + static_cast<int>(rng.below(60));
  // n counts accepted steps and trials all attempts. The limit of 400 ends a run in which
  // rejections keep n from growing.
  for (int n = 0, trials = 0; n < steps && trials < 400; ++trials) {
    const double t = time + step;
    if (rng.percent(10) || std::fabs(ds) > amplitude * 2) rate = -rate * rng.between(0.5, 1.5);
    double dsNew = ds + rate * step;
    const double v2 = rng.percent(30) ? 0.0 : rng.between(-0.1, 0.1) * amplitude / step;
    const double v1 = v2 + rate * rng.between(0.8, 1.2);
    force += rng.between(-1, 1) * 10;
    bool rejected = false;
    const int iterations = 1 + static_cast<int>(rng.below(3));
    for (int k = 0; k < iterations && !rejected; ++k) {
      // Initialisers in braces are evaluated from left to right, so the draws inside them have a
      // fixed order, unlike the arguments of a function call.
      const double values[6] = {v1,    v2,    rng.percent(80) ? v1 : v1 * rng.between(0.9, 1.1),
                                force, dsNew, dsNew};
      const double derivatives[6] = {
          rng.between(-1, 1) * 10, rng.between(-1, 1), 0, 0, v1 - v2, v1 - v2};
      d.setState(values, derivatives);
      d.context.time = t;
      d.context.step = step;
      d.context.integrationCoefficient = 1.0 / step;
      d.context.iterationMarker = k == 0 ? 0.0 : 1.0;
      // Cleared before each evaluation, so that an answer left from the one before cannot pass for
      // a rejection.
      d.reply = SolverReply{};
      d.call(TRELVO1_CALL_EVALUATE);
      // An answer of exactly 1.0 is taken as a rejection, and the loop condition then drops the
      // remaining iterations.
      rejected = d.reply.answer == 1.0;
      dsNew += rate * step * rng.between(-1e-3, 1e-3);  // the next Newton iterate
    }
    if (rejected) {
      step = d.reply.proposedStep;  // the element asked for a smaller step
      // Catches NaN as well as zero and negative proposals. The run ends there, but the final
      // outputs and the release still follow.
      if (!(step > 0.0)) break;
      continue;
    }
    if (rng.percent(8)) {
      // The evaluations are done but AcceptStep is not called, and time and ds stay put. The build
      // must cope with a step that is evaluated and then dropped.
      step *= 0.5;  // the host's own error test retries the step
      continue;
    }
    // Time, difference and step count advance only after this acceptance, so a repeated step
    // starts again from the last accepted point.
    d.call(TRELVO1_CALL_ACCEPT_STEP);
    time = t;
    ds = dsNew;
    ++n;
    if (rng.percent(15)) readAllOutputs(d);
    if (unruly && rng.percent(10)) outOfOrderCall(d, rng, trace.text);
    // The step grows by doubling but does not pass 0.1 this way.
    if (rng.percent(20) && step * 2 <= 0.1) step *= 2;
  }
  readAllOutputs(d);
  d.call(TRELVO1_CALL_LOOKUP_OUTPUT, "FSTF");
  // The release comes while the blocks still exist; they are freed on return.
  d.call(TRELVO1_CALL_RELEASE);
  // The session is about to go out of scope, and a late callback must find a null pointer, not a
  // dangling one.
  g_session = nullptr;
  return trace;
}

namespace {
// Whether a field holds a double, whose NaNs all count as one.
bool holdsDouble(Field f) {
  // A new field that stores a double must be listed here, or NaNs with different bits will count
  // as a difference.
  switch (f) {
    case Field::Answer:
    case Field::ProposedStep:
    case Field::EntryValue:
    case Field::RightHandSide:
    case Field::Unknown:
    case Field::Output:
      return true;
    default:
      return false;
  }
}
uint64_t canonical(const Item& item) {
  double v;
  std::memcpy(&v, &item.bits, sizeof v);
  // Sign and payload of a NaN may vary between platforms, so one pattern stands for all. The field
  // is tested first because a hash may happen to have the bits of a NaN and must stay as it is.
  // Zero and -0 remain different.
  return holdsDouble(item.field) && std::isnan(v) ? 0x7ff8000000000000ULL : item.bits;
}
}  // namespace

// Returns -1 for equal traces. If one trace is the beginning of the other, the result is the
// shorter length, an index past the end of that trace. Parameter texts and call times are not
// compared.
long firstDifference(const Trace& a, const Trace& b) {
  const size_t n = a.items.size() < b.items.size() ? a.items.size() : b.items.size();
  for (size_t i = 0; i < n; ++i) {
    const Item& x = a.items[i];
    const Item& y = b.items[i];
    if (x.call != y.call || x.field != y.field || x.index != y.index ||
        canonical(x) != canonical(y))
      return static_cast<long>(i);
  }
  return a.items.size() == b.items.size() ? -1 : static_cast<long>(n);
}

uint64_t digest(const Trace& trace) {
  uint64_t h = fnv(trace.text.data(), trace.text.size());
  for (const Item& item : trace.items) {
    // Everything is widened to 64 bits so that no padding bytes enter the hash. The field's
    // numeric value does enter it, so renumbering Field invalidates golden files.
    const uint64_t words[] = {item.call, static_cast<uint64_t>(item.field), item.index,
                              canonical(item)};
    h = fnv(words, sizeof words, h);
  }
  return h;
}

// Splits the trace into one running digest for each pair of field and index, listed in order of
// first appearance. A difference in one output thus leaves the digests of the others alone.
std::vector<Observable> observables(const Trace& trace) {
  std::vector<Observable> list;
  for (const Item& item : trace.items) {
    Observable* o = nullptr;
    for (Observable& known : list)
      if (known.field == item.field && known.index == item.index) o = &known;
    if (o == nullptr) {
      list.push_back(Observable{item.field, item.index, 0xcbf29ce484222325ULL});
      // The address is taken after push_back, which may move the elements.
      o = &list.back();
    }
    // The call number is hashed along with the value, so the same values produced in other calls
    // count as different.
    const uint64_t words[] = {item.call, canonical(item)};
    o->digest = fnv(words, sizeof words, o->digest);
  }
  return list;
}

namespace {
const char* callName(int16_t type) {
  static const char* kNames[] = {"?",          "ParseParameters", "Initialize", "Evaluate",
                                 "AcceptStep", "LookupOutput",    "ReadOutput", "Release"};
  // Items recorded before the first call have type 0 and get the question mark.
  return type >= 1 && type <= 7 ? kNames[type] : kNames[0];
}
}  // namespace

std::string nameOf(Field field, uint16_t index) {
  // The names stand in the order of Field's values and the index is not checked, so a new field
  // needs its name at the matching place.
  static const char* kFields[] = {"code",      "answer",       "proposed step", "entry value",
                                  "entry row", "entry column", "entry flag",    "right-hand side",
                                  "unknown",   "header word",  "output",        "message",
                                  "query",     "model info"};
  std::string name = kFields[static_cast<int>(field)];
  if (field == Field::Output && index >= 1 && index <= TRELVO1_OUTPUT_COUNT) {
    // The outputs follow the pins and parameters in the catalogue.
    const NodeInfoRecord* entry =
        ListNodeInfo2(TRELVO1_CATALOGUE_SIZE - TRELVO1_OUTPUT_COUNT + index - 1);
    // The name comes from the catalogue of the linked copy, whichever build made the trace. Output
    // 1 is the first of the last TRELVO1_OUTPUT_COUNT entries; if the entry is no output, the bare
    // number is used instead.
    if (entry != nullptr && entry->kind == TRELVO1_KIND_OUTPUT) return name + " " + entry->name;
  }
  return name + " " + std::to_string(index);
}

std::string describe(const Trace& trace, size_t at) {
  if (at >= trace.items.size()) return "the end of the trace";
  const Item& item = trace.items[at];
  char text[160];
  // Items with call number 0 have no time of their own and show 0.
  const double t =
      item.call >= 1 && item.call <= trace.times.size() ? trace.times[item.call - 1] : 0.0;
  std::snprintf(text, sizeof text, "call %u (%s at t = %.17g) %s", item.call,
                callName(item.callType), t, nameOf(item.field, item.index).c_str());
  return text;
}

std::string valueOf(const Item& item) {
  char text[64];
  double v;
  std::memcpy(&v, &item.bits, sizeof v);
  // Seventeen significant digits identify a double exactly. For hashes, codes and indices the
  // decimal is just the same bits read as a double, and the hex form is the one to go by.
  std::snprintf(text, sizeof text, "%.17g (0x%016" PRIx64 ")", v, item.bits);
  return text;
}

}  // namespace numbers
