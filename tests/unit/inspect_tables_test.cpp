// The inspection interface shows the component's own parameter and output tables.
#include <gtest/gtest.h>

#include <string>

#include "bits.h"
#include "trelvo1_inspect.h"

namespace {

// The index counts from 0 while positions in a text count from 1, so KBKLCND is index 17 here and
// token 18 there. Bounds are compared bit for bit.
TEST(InspectTables, ParametersInTokenOrderWithDefaultsAndRanges) {
  ASSERT_EQ(31, Trelvo1InspectParameterCount());
  Trelvo1ParameterInfo p{};
  ASSERT_EQ(1, Trelvo1InspectParameter(0, &p));
  EXPECT_STREQ("C", p.keyword);
  EXPECT_STREQ("Rigidity (stiffness) [N/m]", p.description);
  EXPECT_TRUE(testhost::sameBits(p.defaultValue, 0.0));
  EXPECT_TRUE(testhost::sameBits(p.lowest, 0.0));
  EXPECT_TRUE(testhost::sameBits(p.highest, 1e16));
  ASSERT_EQ(1, Trelvo1InspectParameter(17, &p));
  EXPECT_STREQ("KBKLCND", p.keyword);
  EXPECT_TRUE(testhost::sameBits(p.defaultValue, 1.0));
  EXPECT_TRUE(testhost::sameBits(p.lowest, 1e-16));
  ASSERT_EQ(1, Trelvo1InspectParameter(30, &p));
  EXPECT_STREQ("DS0", p.keyword);
  EXPECT_TRUE(testhost::sameBits(p.lowest, -1e16));
  // The first index past the end, a negative index and a null target must each be refused with 0.
  EXPECT_EQ(0, Trelvo1InspectParameter(31, &p));
  EXPECT_EQ(0, Trelvo1InspectParameter(-1, &p));
  EXPECT_EQ(0, Trelvo1InspectParameter(0, nullptr));
}

// Computed outputs have -1 as echoedParameter. An echoed one names its parameter's index, which
// cannot be had by subtracting 28: output 55 echoes parameter 30, not 27.
TEST(InspectTables, OutputsComputedThenEchoed) {
  ASSERT_EQ(56, Trelvo1InspectOutputCount());
  Trelvo1OutputInfo o{};
  ASSERT_EQ(1, Trelvo1InspectOutput(0, &o));
  EXPECT_STREQ("dDACC", o.keyword);
  EXPECT_EQ(-1, o.echoedParameter);
  ASSERT_EQ(1, Trelvo1InspectOutput(27, &o));
  EXPECT_STREQ("FEXT_VAL", o.keyword);
  ASSERT_EQ(1, Trelvo1InspectOutput(28, &o));
  EXPECT_STREQ("C", o.keyword);
  EXPECT_EQ(0, o.echoedParameter);
  ASSERT_EQ(1, Trelvo1InspectOutput(55, &o));
  EXPECT_STREQ("DS0", o.keyword);
  EXPECT_EQ(30, o.echoedParameter);
  EXPECT_EQ(0, Trelvo1InspectOutput(56, &o));
}

// A refused literal still writes its target: 1e308 returns 0 and replaces the 1500.0000000000002
// of the call before with 0.
TEST(InspectTables, NumericLiteralIsTheIntakesReading) {
  double value = -1;
  EXPECT_EQ(1, Trelvo1InspectNumericLiteral("1.5k", &value));
  EXPECT_TRUE(testhost::sameBits(value, 1500.0000000000002));
  EXPECT_EQ(0, Trelvo1InspectNumericLiteral("1e308", &value));
  EXPECT_TRUE(testhost::sameBits(value, 0.0));
  EXPECT_EQ(0, Trelvo1InspectNumericLiteral(nullptr, nullptr));
}

}  // namespace
