// A characteristic curve given as a table of n >= 2 points with strictly increasing x: linear
// between the points, and beyond the ends either continued along the end segment or held.
#pragma once

#include <cstddef>

namespace trelvo::sim {

// The segment that holds v: points i - 1 and i, 1 <= i <= n - 1 (the end segments beyond the
// ends, the first one for a NaN).
std::size_t curveSegment(const double* x, std::size_t n, double v);

// y at v.
double curveValue(const double* x, const double* y, std::size_t n, bool holdEnds, double v);

// dy/dx at v along its segment (the end segments continued beyond the ends).
double curveSlope(const double* x, const double* y, std::size_t n, double v);

}  // namespace trelvo::sim
