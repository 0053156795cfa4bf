// One interpolation for every characteristic curve the element is served: the segment by binary
// search, then the straight line through its two points.
#include "element/curve_table.h"

#include <algorithm>

namespace trelvo::sim {

std::size_t curveSegment(const double* x, std::size_t n, double v) {
  if (v <= x[0]) return 1;
  if (v >= x[n - 1]) return n - 1;
  const std::size_t i = static_cast<std::size_t>(std::upper_bound(x, x + n, v) - x);
  return i < n ? i : 1;  // a NaN lies in no segment
}

double curveValue(const double* x, const double* y, std::size_t n, bool holdEnds, double v) {
  if (holdEnds && v <= x[0]) return y[0];
  if (holdEnds && v >= x[n - 1]) return y[n - 1];
  const std::size_t i = curveSegment(x, n, v);
  const double w = (v - x[i - 1]) / (x[i] - x[i - 1]);
  return y[i - 1] + w * (y[i] - y[i - 1]);
}

double curveSlope(const double* x, const double* y, std::size_t n, double v) {
  const std::size_t i = curveSegment(x, n, v);
  return (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
}

}  // namespace trelvo::sim
