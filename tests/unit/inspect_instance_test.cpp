// What the inspection interface tells a host that follows the element's zones itself: the zone
// rule, held to the zones an instance moves to through the exports, and an initialised instance's
// contributions, values and zones, held to the check of the same text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_host.h"
#include "trelvo1_inspect.h"

using testhost::parameterTextOf;
using testhost::TestHost;
using testhost::TestInstance;
using testhost::Token;

namespace {

// Turns the three flags of a zone in the record into the number that the inspection interface
// uses. Inside is looked at first, then below, then above; a zone with no flag set gives
// TRELVO1_ZONE_NONE.
int32_t zoneNumberOf(const trelvo1::Zone& z) {
  return z.inside  ? TRELVO1_ZONE_INSIDE
         : z.below ? TRELVO1_ZONE_BELOW
         : z.above ? TRELVO1_ZONE_ABOVE
                   : TRELVO1_ZONE_NONE;
}

// Comparing words instead of numbers makes a failure read "above" against "inside". Any number
// without a case reads "none", TRELVO1_ZONE_DEPENDS_ON_HOST among them.
const char* zoneName(int32_t zone) {
  switch (zone) {
    case TRELVO1_ZONE_INSIDE:
      return "inside";
    case TRELVO1_ZONE_BELOW:
      return "below";
    case TRELVO1_ZONE_ABOVE:
      return "above";
    default:
      return "none";
  }
}

// The spec-like cases of one range [-0.5, 0.5], one row each.
struct TransitionRow {
  // The zone the move starts from; ds is then judged against it, so the same ds can give different
  // results in different rows.
  int32_t accepted;
  double ds;
  int32_t expected;
};

// A limit belongs to the outer zone. From inside, DS = 0.5 already moves above, and from above the
// same 0.5 stays there until DS falls below it, as 0.25 does. One step may cross the whole range,
// so -0.75 leads from above straight to below.
TEST(InspectZoneTransition, MovesFromTheAcceptedZoneAsTheElementDoes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TransitionRow rows[] = {
      {TRELVO1_ZONE_INSIDE, 0.5, TRELVO1_ZONE_ABOVE},   // on the limit is beyond it
      {TRELVO1_ZONE_INSIDE, -0.5, TRELVO1_ZONE_BELOW},  //
      {TRELVO1_ZONE_INSIDE, 0.25, TRELVO1_ZONE_INSIDE},
      {TRELVO1_ZONE_ABOVE, 0.5, TRELVO1_ZONE_ABOVE},  // no rule: stays
      {TRELVO1_ZONE_ABOVE, 0.25, TRELVO1_ZONE_INSIDE},
      {TRELVO1_ZONE_ABOVE, -0.75, TRELVO1_ZONE_BELOW},  // over the whole range
      {TRELVO1_ZONE_BELOW, 0.75, TRELVO1_ZONE_ABOVE},
      {TRELVO1_ZONE_BELOW, -0.5, TRELVO1_ZONE_BELOW},
      {TRELVO1_ZONE_INSIDE, nan, TRELVO1_ZONE_INSIDE},  // a NaN moves nothing
      {TRELVO1_ZONE_ABOVE, nan, TRELVO1_ZONE_ABOVE},
      {TRELVO1_ZONE_NONE, 0.0, TRELVO1_ZONE_NONE},  // no accepted zone: none to move
      {TRELVO1_ZONE_DEPENDS_ON_HOST, 0.0, TRELVO1_ZONE_NONE},
  };
  for (const TransitionRow& r : rows)
    EXPECT_STREQ(zoneName(r.expected),
                 zoneName(Trelvo1InspectZoneTransition(r.accepted, r.ds, -0.5, 0.5)))
        << "from " << zoneName(r.accepted) << " to DS = " << r.ds;
}

// From each zone an instance starts in, one Evaluate at the minimum step to each position: the
// zone the element moves to is the one the inspection interface names.
TEST(InspectZoneTransition, IsTheRuleOfTheElementsOwnEvaluate) {
  // The neighbouring doubles on both sides of each limit are included, so that a "<" in place of a
  // "<=" shows up. The infinities and the NaN check that the element and the interface agree
  // beyond ordinary numbers too.
  const double positions[] = {-1.0,
                              std::nextafter(-0.5, -1.0),
                              -0.5,
                              std::nextafter(-0.5, 0.0),
                              0.0,
                              std::nextafter(0.5, 0.0),
                              0.5,
                              std::nextafter(0.5, 1.0),
                              1.0,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
  // The five starts reach all three zones: 0 is inside, 0.5 and 0.75 are above, -0.5 and -0.75 are
  // below. With twelve positions each, that makes 60 runs.
  for (const char* start : {"0", "0.5", "-0.5", "0.75", "-0.75"}) {
    for (const double ds : positions) {
      // A fresh pair for each run, because Evaluate changes the zone kept in the record. Only one
      // TestHost may exist at a time, so it has to live inside the loop body.
      TestHost host;
      TestInstance inst;
      inst.parse(parameterTextOf({{"DSBKLL", "-0.5"}, {"DSBKLU", "0.5"}, {"DS0", start}}));
      ASSERT_EQ(TRELVO1_OK, inst.initialize());
      // Read before Evaluate, from the accepted zone and not the current one: this is the starting
      // point handed to the inspection interface below.
      const int32_t accepted = zoneNumberOf(inst.recordCopy().model.acceptedBacklashZone);
      // Equal to the step given to evaluate below; both must change together for the run to stay
      // at the minimum step.
      inst.context.minimumStep = 0.001;
      inst.setState(ds, 0.0, 0.0);
      ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.001, 0.001));
      EXPECT_STREQ(zoneName(zoneNumberOf(inst.recordCopy().model.backlashZone)),
                   zoneName(Trelvo1InspectZoneTransition(accepted, ds, -0.5, 0.5)))
          << "DS0 = " << start << ", DS = " << ds;
    }
  }
}

// The name serves only as trace text, so it may contain blanks, unlike a GoogleTest case name.
struct InstanceRow {
  const char* name;
  // Given by keyword; parameterTextOf puts each one at its position, so their order in a row does
  // not matter.
  std::vector<Token> tokens;
};

// Initialised through the exports, an instance shows what the check of its text foresees: the same
// contributions, values and zones.
TEST(InspectInstance, ShowsWhatInitializeSelectedAsTheCheckForesees) {
  const InstanceRow rows[] = {
      {"linear", {{"C", "1e4"}, {"KVSC", "20"}}},
      {"backlash", {{"C", "1e4"}, {"DSBKLU", "0.002"}, {"DSBKLL", "-0.002"}, {"CBKL", "5e3"}}},
      {"backlash above at the start", {{"DSBKLU", "0.002"}, {"DS0", "0.002"}}},
      {"second step around the backlash",
       {{"DSBKLU", "0.001"},
        {"DSBKLL", "-0.001"},
        {"DSSTPU", "0.002"},
        {"DSSTPL", "-0.002"},
        {"KSTPEXP", "2"},
        {"DS0", "-0.003"}}},
      {"second step dropped",
       {{"DSBKLU", "0.001"}, {"DSBKLL", "-0.001"}, {"DSSTPU", "0.0005"}, {"DSSTPL", "-0.002"}}},
      {"laws", {{"C", "1e4"}, {"CMUL", "1e6"}, {"CEXP", "3"}, {"KPGR", "2"}, {"KDGR", "1"}}},
      {"clamped", {{"C", "-5"}, {"KBKLCND", "0"}, {"DSBKLL", "5"}}},
      {"external force and curves by name",
       {{"FSTFCH", "spring"}, {"FFRCCH", "damper"}, {"FEXT", "shaker"}, {"KEXT", "2"}}},
  };
  for (const InstanceRow& row : rows) {
    SCOPED_TRACE(row.name);
    TestHost host;
    // The same 2.5 is handed to the check further down. If the two differed, the comparison of
    // FEXT would fail although both sides worked.
    host.quantity("shaker", 2.5);
    host.characteristic("spring", [](double x) { return 3.0 * x; });
    host.characteristic("damper", [](double v) { return v; });
    TestInstance inst;
    // Kept for the check below. The element splits its text in place, but parse gives it a copy,
    // so this one stays whole.
    const std::string text = parameterTextOf(row.tokens);
    ASSERT_EQ(TRELVO1_OK, inst.parse(text));
    ASSERT_EQ(TRELVO1_OK, inst.initialize());

    std::vector<Trelvo1HostValue> hostValues(31, Trelvo1HostValue{0, 0.0});
    // FEXT is position 29, hence index 28. The entry is there for every row, though only the last
    // row names the quantity.
    hostValues[28] = {1, 2.5};  // FEXT
    Trelvo1TextCheck* check = Trelvo1InspectCheckText(text.c_str(), hostValues.data());
    ASSERT_NE(nullptr, check);
    Trelvo1SwitchedLaws laws{};
    int32_t backlash = -1, secondStep = -1;
    ASSERT_EQ(1, Trelvo1InspectInstance(inst.record, &laws, &backlash, &secondStep));
    for (int f = 0; f < TRELVO1_FEATURE_COUNT; ++f)
      EXPECT_EQ(check->features[f], laws.features[f]) << Trelvo1InspectFeatureName(f);
    // Compared by bits over all 31 values, so clamped numbers and defaults must agree as exactly
    // as those written in the text.
    for (int p = 0; p < 31; ++p) EXPECT_BITS_EQ(check->parameters[p].value, laws.values[p]);
    // Indices 24 and 26 are FSTFCH and FFRCCH. The instance must report a curve exactly when the
    // text names one, so in rows without names both sides are false.
    EXPECT_EQ(check->parameters[24].tokenState == TRELVO1_TOKEN_NAME, laws.rigidityCurve == 1);
    EXPECT_EQ(check->parameters[26].tokenState == TRELVO1_TOKEN_NAME, laws.frictionCurve == 1);
    EXPECT_STREQ(zoneName(check->backlashZone), zoneName(backlash));
    EXPECT_STREQ(zoneName(check->secondStepZone), zoneName(secondStep));
    Trelvo1InspectFreeCheck(check);
  }
}

// Each output pointer is left out in turn, then the record itself, and every refused call must
// return 0.
TEST(InspectInstance, NeedsEveryArgumentAndARecordThatLocks) {
  TestHost host;
  TestInstance inst;
  ASSERT_EQ(TRELVO1_OK, inst.parse("1e4"));
  ASSERT_EQ(TRELVO1_OK, inst.initialize());
  Trelvo1SwitchedLaws laws{};
  // A marker: the checks at the end find it unchanged only if none of the refused calls wrote to
  // laws.
  laws.values[0] = -7.0;
  int32_t backlash = -1, secondStep = -1;
  EXPECT_EQ(0, Trelvo1InspectInstance(nullptr, &laws, &backlash, &secondStep));
  EXPECT_EQ(0, Trelvo1InspectInstance(inst.record, nullptr, &backlash, &secondStep));
  EXPECT_EQ(0, Trelvo1InspectInstance(inst.record, &laws, nullptr, &secondStep));
  EXPECT_EQ(0, Trelvo1InspectInstance(inst.record, &laws, &backlash, nullptr));
  // Comes last because the record can no longer be locked afterwards, so any call that needs it
  // must stand above.
  TestInstance::discard(inst.record);
  EXPECT_EQ(0, Trelvo1InspectInstance(inst.record, &laws, &backlash, &secondStep));
  EXPECT_EQ(-7.0, laws.values[0]) << "nothing written";
  EXPECT_EQ(-1, backlash);
}

TEST(InspectFeatureNames, OneDistinctNamePerContribution) {
  std::vector<std::string> names;
  for (int f = 0; f < TRELVO1_FEATURE_COUNT; ++f) {
    const char* name = Trelvo1InspectFeatureName(f);
    // An ASSERT, since building a std::string from a null name below would be undefined.
    ASSERT_NE(nullptr, name) << f;
    for (const std::string& earlier : names) EXPECT_NE(earlier, name);
    names.emplace_back(name);
  }
  // Two names are pinned to their numbers, so that a shift in the order of names is noticed even
  // while all stay distinct.
  EXPECT_EQ("backlash", names[TRELVO1_FEATURE_BACKLASH]);
  EXPECT_EQ("linearFrictionOnly", names[TRELVO1_FEATURE_LINEAR_FRICTION_ONLY]);
  // Valid numbers run from 0 to TRELVO1_FEATURE_COUNT - 1; the first one past each end must give
  // null.
  EXPECT_EQ(nullptr, Trelvo1InspectFeatureName(TRELVO1_FEATURE_COUNT));
  EXPECT_EQ(nullptr, Trelvo1InspectFeatureName(-1));
}

}  // namespace
