// The one interpolation of characteristic curves, which the reference host's scenario curves and
// the element FMU's tables both serve the element through: the segment of each abscissa, and the
// value and slope there, beyond the ends and for a NaN too.
#include "element/curve_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "bits.h"

namespace trelvo::sim::testing {
namespace {

using testhost::sameBits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A table with a corner at x = 1: slope 10 up to it, -5 beyond it.
const std::vector<double> kX = {0.0, 1.0, 3.0};
const std::vector<double> kY = {0.0, 10.0, 0.0};

TEST(CurveTable, SegmentValueAndSlopeOfEveryAbscissa) {
  struct Row {
    const char* name;
    double x;
    bool holdEnds;
    std::size_t segment;
    double value, slope;
  } const rows[] = {
      {"inside the first segment", 0.25, false, 1, 2.5, 10.0},
      {"on an inner point: the segment beyond it", 1.0, false, 2, 10.0, -5.0},
      {"inside the last segment", 2.0, false, 2, 5.0, -5.0},
      {"below the first point, continued", -1.0, false, 1, -10.0, 10.0},
      {"above the last point, continued", 5.0, false, 2, -10.0, -5.0},
      {"below the first point, held", -1.0, true, 1, 0.0, 10.0},
      {"above the last point, held", 5.0, true, 2, 0.0, -5.0},
      {"on the first point", 0.0, false, 1, 0.0, 10.0},
      {"on the last point", 3.0, false, 2, 0.0, -5.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(curveSegment(kX.data(), kX.size(), row.x), row.segment);
    EXPECT_TRUE(
        sameBits(curveValue(kX.data(), kY.data(), kX.size(), row.holdEnds, row.x), row.value));
    EXPECT_TRUE(sameBits(curveSlope(kX.data(), kY.data(), kX.size(), row.x), row.slope));
  }
}

// A NaN lies in no segment: it is read against the first one, never past the table's end.
TEST(CurveTable, ANaNStaysInsideTheTable) {
  EXPECT_EQ(curveSegment(kX.data(), kX.size(), kNaN), 1u);
  EXPECT_TRUE(std::isnan(curveValue(kX.data(), kY.data(), kX.size(), false, kNaN)));
  EXPECT_TRUE(std::isnan(curveValue(kX.data(), kY.data(), kX.size(), true, kNaN)));
}

}  // namespace
}  // namespace trelvo::sim::testing
