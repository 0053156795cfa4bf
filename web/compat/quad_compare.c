/* The comparisons of 128-bit long doubles, which the C library's number reading (strtod) and its
 * formatting call, for emscripten's 64-bit WebAssembly. Its compiler runtime defines them to
 * return a 64-bit long, while the compiler calls them expecting a 32-bit int, and the linker turns
 * every such call into a trap; these definitions have the type the compiler expects and so take
 * their place. The values follow the runtime's convention: the "less or equal" family gives -1,
 * 0 or 1 and 1 when unordered, the "greater or equal" family -1 when unordered. */
#include <stdint.h>
#include <string.h>

typedef struct Quad {
  uint64_t low, high; /* little-endian: the sign, the exponent and the top of the fraction high */
} Quad;

static Quad bitsOf(long double value) {
  Quad q;
  memcpy(&q, &value, sizeof q);
  return q;
}

enum { kLess = -1, kEqual = 0, kGreater = 1, kUnordered = 2 };

static int isNan(Quad q) {
  const uint64_t magnitude = q.high & 0x7fffffffffffffffULL;
  return magnitude > 0x7fff000000000000ULL || (magnitude == 0x7fff000000000000ULL && q.low != 0);
}

static int compare(long double a, long double b) {
  const Quad x = bitsOf(a), y = bitsOf(b);
  if (isNan(x) || isNan(y)) return kUnordered;
  const uint64_t xm = x.high & 0x7fffffffffffffffULL, ym = y.high & 0x7fffffffffffffffULL;
  if ((xm | x.low | ym | y.low) == 0) return kEqual; /* +0 and -0 */
  const int xNegative = (int)(x.high >> 63), yNegative = (int)(y.high >> 63);
  if (xNegative != yNegative) return xNegative ? kLess : kGreater;
  int order = kEqual; /* of the magnitudes */
  if (xm != ym)
    order = xm < ym ? kLess : kGreater;
  else if (x.low != y.low)
    order = x.low < y.low ? kLess : kGreater;
  return xNegative ? -order : order;
}

static int lessEqualFamily(long double a, long double b) {
  const int order = compare(a, b);
  return order == kUnordered ? 1 : order;
}

static int greaterEqualFamily(long double a, long double b) {
  const int order = compare(a, b);
  return order == kUnordered ? -1 : order;
}

int __letf2(long double a, long double b) { return lessEqualFamily(a, b); }
int __lttf2(long double a, long double b) { return lessEqualFamily(a, b); }
int __eqtf2(long double a, long double b) { return lessEqualFamily(a, b); }
int __netf2(long double a, long double b) { return lessEqualFamily(a, b); }
int __getf2(long double a, long double b) { return greaterEqualFamily(a, b); }
int __gttf2(long double a, long double b) { return greaterEqualFamily(a, b); }
int __unordtf2(long double a, long double b) { return compare(a, b) == kUnordered; }
