// The parameter-text check: each text's findings and active contributions, the tokens as the
// intake read them, and a check that stays away from the callbacks of loaded instances.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bits.h"
#include "instance/host_session.h"
#include "trelvo1_inspect.h"

namespace {

// 31 tokens, all empty but the ones set: {position, token}.
std::string textWith(std::vector<std::pair<int, std::string>> tokens, int count = 31) {
  // Positions count from 1, as findings report them, so token 17 goes to all[16]. A position
  // outside 1 to count would write past the vector, so a row that needs token 32 must also pass
  // count 32.
  std::vector<std::string> all(count);
  for (const auto& [position, token] : tokens) all[position - 1] = token;
  std::string text;
  // Commas stand only between tokens, so 31 tokens give 30 commas. {13, "1"} alone becomes twelve
  // commas, "1" and eighteen more, which keeps every later position in place.
  for (int i = 0; i < count; ++i) text += (i == 0 ? "" : ",") + all[i];
  return text;
}

// Owns one result of Trelvo1InspectCheckText and frees it on leaving the scope, also when an
// ASSERT returns early from a test. Copying is deleted because two owners would free the same
// result twice.
struct Checked {
  // Callers often pass a temporary text that is gone once the declaration ends, yet read token
  // strings afterwards. The tests therefore rely on a result that does not point into the text it
  // was made from. Null values mean that the host supplies nothing.
  explicit Checked(const std::string& text, const Trelvo1HostValue* values = nullptr)
      : c(Trelvo1InspectCheckText(text.c_str(), values)) {}
  ~Checked() { Trelvo1InspectFreeCheck(c); }
  Checked(const Checked&) = delete;
  Checked& operator=(const Checked&) = delete;
  const Trelvo1TextCheck& operator*() const { return *c; }
  const Trelvo1TextCheck* operator->() const { return c; }
  // Public so that a test can compare the pointer with null before it uses * or ->, neither of
  // which looks.
  Trelvo1TextCheck* c;
};

// Gives the short words that the expected lists in kRows are written in. A kind without a case
// here reads "?", so it shows up as a mismatch such as "?@3" instead of passing unnoticed; a new
// kind needs a case before rows can name it.
const char* kindName(int32_t kind) {
  switch (kind) {
    case TRELVO1_FINDING_NAME_LOOKS_LIKE_NUMBER:
      return "number-like-name";
    case TRELVO1_FINDING_MILLI_NOT_MEGA:
      return "milli";
    case TRELVO1_FINDING_CLAMPED:
      return "clamped";
    case TRELVO1_FINDING_SECOND_STEP_DROPPED:
      return "second-step-dropped";
    case TRELVO1_FINDING_NO_EFFECT:
      return "no-effect";
    case TRELVO1_FINDING_FRICTION_CHARACTERISTIC_NUMBER:
      return "numeric-FFRCCH";
    case TRELVO1_FINDING_ZERO_WIDTH_ZONE:
      return "zero-width";
    case TRELVO1_FINDING_NAN_EXPONENT:
      return "exponent";
    case TRELVO1_FINDING_TOO_MANY_TOKENS:
      return "too-many";
    case TRELVO1_FINDING_NAME_WITH_BLANKS:
      return "blanks";
    case TRELVO1_FINDING_SLOPE_COUNTED_TWICE:
      return "slope-twice";
    default:
      return "?";
  }
}

// "kind@position", in the order of the text.
std::vector<std::string> findings(const Trelvo1TextCheck& c) {
  // The caller compares the whole list, so a missing finding, an extra one or a changed order
  // fails the row. BacklashParametersWithoutBacklash, for example, must give positions 15, 16 and
  // 17 in that order.
  std::vector<std::string> result;
  for (int32_t i = 0; i < c.findingCount; ++i)
    result.push_back(std::string(kindName(c.findings[i].kind)) + "@" +
                     std::to_string(c.findings[i].position));
  return result;
}

// The features that are on ("name") or wait for the host ("name?").
std::vector<std::string> features(const Trelvo1TextCheck& c) {
  std::vector<std::string> result;
  // The list follows the feature numbers, not the text, so a row must name its features in that
  // order. A feature in a state other than these two leaves no entry, which is how a row shows
  // that it is off.
  for (int f = 0; f < TRELVO1_FEATURE_COUNT; ++f) {
    if (c.features[f] == TRELVO1_ON) result.push_back(Trelvo1InspectFeatureName(f));
    if (c.features[f] == TRELVO1_DEPENDS_ON_HOST)
      result.push_back(std::string(Trelvo1InspectFeatureName(f)) + "?");
  }
  return result;
}

using Strings = std::vector<std::string>;
// Expected where no rigidity law, friction law, backlash or second step is active. An external
// force leaves both entries in place, a friction law alone removes only linearFrictionOnly, and a
// backlash removes both. It must stay above kRows, whose initialisation copies it.
const Strings kLinear{"linearRigidityOnly", "linearFrictionOnly"};

// One text with everything the check should say about it. The name also becomes the GoogleTest
// case name, so it must be unique and made of letters, digits and underscores only.
struct Row {
  const char* name;
  std::string text;
  Strings findings;
  Strings features;
  // Positions count from 1 here too. Being last and having a default, the member can be left out
  // by rows that need no host.
  std::vector<std::pair<int, double>> hostValues = {};  // the host's values of names, at t = 0
};
// GoogleTest would print the row's bytes, a string's unused buffer and all; its name says which
// row it is.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// clang-format off
const Row kRows[] = {
    {"CleanBacklashText", textWith({{1, "1e4"}, {2, "20"}, {13, "0.002"}, {14, "-0.002"}, {15, "5e3"}, {16, "50"}}),
     {}, {"backlash"}},
    {"CleanLinearTextWithFewTokens", "1e4,20", {}, kLinear},
    {"TrailingLetterMakesAName", textWith({{1, "1.5x"}}), {"number-like-name@1"}, kLinear},
    {"SecondSeparatorMakesAName", textWith({{2, "1.2.3"}}), {"number-like-name@2"}, kLinear},
    {"ExponentBeyondRangeMakesAName", textWith({{29, "1e400"}}), {"number-like-name@29"},
     {"externalForce", "linearRigidityOnly", "linearFrictionOnly"}},
    {"TrueNameIsNoMistake", textWith({{29, "shaker"}}), {},
     {"externalForce", "linearRigidityOnly", "linearFrictionOnly"}},
    {"CapitalMIsMilli", textWith({{1, "1M"}}), {"milli@1"}, kLinear},
    {"SmallMIsMilliToo", textWith({{1, "1e4"}, {2, "20 m"}}), {"milli@2"}, kLinear},
    {"MillimetresAreNoMistake", textWith({{1, "1e4"}, {13, "2m"}, {14, "-2M"}}), {"milli@14"},
     {"backlash"}},
    {"NegativeRigidityIsClamped", textWith({{1, "-5"}}), {"clamped@1"}, kLinear},
    {"PositiveLowerLimitIsClamped", textWith({{14, "5"}}), {"clamped@14"}, kLinear},
    {"ConditionerFloor", textWith({{13, "1"}, {17, "2"}, {18, "0"}}), {"clamped@18"},
     {"backlash", "backlashConditionedViscosity"}},
    {"SecondStepInsideBacklashIsDropped",
     textWith({{13, "0.001"}, {14, "-0.001"}, {19, "0.0005"}, {20, "-0.002"}, {21, "1e5"}}),
     {"second-step-dropped@19"}, {"backlash"}},
    {"SecondStepWithEqualLimitsStays",
     textWith({{13, "0.001"}, {14, "-0.001"}, {19, "0.001"}, {20, "-0.001"}, {21, "1e5"}}), {},
     {"backlash", "secondStep"}},
    {"SecondStepWithNamedLimitWaitsForTheHost",
     textWith({{13, "0.001"}, {14, "-0.001"}, {19, "upper"}, {20, "-0.002"}, {21, "1e5"}}), {},
     {"backlash", "secondStep?"}},
    {"SecondStepWithHostValueInsideBacklashIsDropped",
     textWith({{13, "0.001"}, {14, "-0.001"}, {19, "upper"}, {20, "-0.002"}, {21, "1e5"}}),
     {"second-step-dropped@19"}, {"backlash"}, {{19, 0.0005}}},
    {"ExponentWithoutMultiplier", textWith({{1, "1e4"}, {4, "3"}}), {"no-effect@4"}, kLinear},
    {"BacklashParametersWithoutBacklash", textWith({{15, "100"}, {16, "2"}, {17, "2"}}),
     {"no-effect@15", "no-effect@16", "no-effect@17"}, kLinear},
    {"ConditionerWithoutConditioning", textWith({{13, "1"}, {18, "4"}}), {"no-effect@18"},
     {"backlash"}},
    {"SecondStepRigidityWithoutSecondStep", textWith({{21, "1e5"}, {23, "2"}}),
     {"no-effect@21", "no-effect@23"}, kLinear},
    {"SecondStepConditionerWithoutConditioning", textWith({{19, "1"}, {24, "3"}}),
     {"no-effect@24"}, {"secondStep"}},
    {"CharacteristicWeightsWithoutCharacteristics", textWith({{26, "2"}, {28, "2"}, {30, "2"}}),
     {"no-effect@26", "no-effect@28", "no-effect@30"}, kLinear},
    {"ProgressiveLawWithoutSlope", textWith({{9, "200"}}), {"no-effect@9"},
     {"progressiveRigidity", "linearFrictionOnly"}},
    {"ZoneViscositiesUnderAFrictionLaw", textWith({{2, "10"}, {5, "3"}, {7, "4"}, {13, "1"}, {16, "50"}}),
     {"no-effect@7", "no-effect@16"},
     {"polynomialFriction", "polynomialViscosity", "backlash"}},
    {"NumericFrictionCharacteristic", textWith({{2, "10"}, {27, "5"}}), {"numeric-FFRCCH@27"},
     {"characteristicFriction", "linearRigidityOnly"}},
    {"NumericFrictionCharacteristicMakesItsWeightIdle", textWith({{27, "5"}, {28, "2"}}),
     {"numeric-FFRCCH@27", "no-effect@28"}, {"characteristicFriction", "linearRigidityOnly"}},
    {"NamedFrictionCharacteristic", textWith({{27, "damper"}, {28, "2"}}), {},
     {"characteristicFriction", "linearRigidityOnly"}},
    {"BacklashOfZeroWidthFromTheHost", textWith({{13, "upper"}, {14, "lower"}, {17, "2"}}),
     {"zero-width@13"}, {"backlash", "backlashConditionedViscosity"}, {{13, 0.0}, {14, 0.0}}},
    {"FractionalExponentGivesNaN", textWith({{13, "1"}, {14, "-1"}, {17, "2.5"}}),
     {"exponent@17"}, {"backlash", "backlashConditionedViscosity"}},
    {"OddExponentRunsAway", textWith({{19, "1"}, {22, "5"}, {23, "3"}}), {"exponent@23"},
     {"secondStep", "secondStepConditionedViscosity"}},
    {"EvenAndNegativeExponentsAreBells", textWith({{13, "1"}, {14, "-1"}, {17, "-2"}, {19, "2"}, {20, "-2"}, {23, "4"}}),
     {}, {"backlash", "backlashConditionedViscosity", "secondStep", "secondStepConditionedViscosity"}},
    {"ThirtyTwoTokens", textWith({{1, "1e4"}}, 32), {"too-many@32"}, kLinear},
    {"NameWithLeadingBlank", textWith({{29, " shaker"}}), {"blanks@29"},
     {"externalForce", "linearRigidityOnly", "linearFrictionOnly"}},
    {"NameWithTrailingBlank", textWith({{29, "shaker "}}), {"blanks@29"},
     {"externalForce", "linearRigidityOnly", "linearFrictionOnly"}},
    {"TwoRigidityLaws", textWith({{1, "1e4"}, {3, "1e6"}, {4, "2"}, {9, "100"}}), {"slope-twice@9"},
     {"polynomialRigidity", "progressiveRigidity", "linearFrictionOnly"}},
    {"ThreeFrictionLaws", textWith({{2, "10"}, {5, "1"}, {10, "3"}, {12, "3"}}), {"slope-twice@12"},
     {"polynomialFriction", "progressiveFriction", "degressiveFriction", "linearRigidityOnly"}},
};
// clang-format on

class CheckTable : public ::testing::TestWithParam<Row> {};

// Each row runs as its own test, and the row's text is printed with a mismatch, since a position
// means little without it.
TEST_P(CheckTable, FindingsAndContributions) {
  const Row& row = GetParam();
  // One entry per parameter, with a first member of 0 where the host gives no value. The row with
  // {19, 0.0005} sets values[18] to {1, 0.0005}; that upper limit lies inside the backlash limit
  // 0.001, so the second step is dropped.
  std::vector<Trelvo1HostValue> values(31, Trelvo1HostValue{0, 0.0});
  for (const auto& [position, value] : row.hostValues) values[position - 1] = {1, value};
  // A row without host values passes null, not a list of unknowns. The same text with the limit
  // named "upper" then leaves the second step undecided and is expected as "secondStep?".
  const Checked c(row.text, row.hostValues.empty() ? nullptr : values.data());
  ASSERT_NE(nullptr, c.c);
  EXPECT_EQ(row.findings, findings(*c)) << row.text;
  EXPECT_EQ(row.features, features(*c)) << row.text;
  // The table fixes kind and position only. The wording of a message may change freely as long as
  // it is not empty.
  for (int32_t i = 0; i < c->findingCount; ++i) EXPECT_STRNE("", c->findings[i].text);
}

// The generator names each case after its row, so a single text can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Texts, CheckTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Indices are one below positions: p[0] is "1.5k" and p[5] is the first parameter beyond the end
// of the text.
TEST(CheckTokens, EachTokenAsTheIntakeReadIt) {
  const Checked c("1.5k,,-5,shaker,2e17");
  EXPECT_EQ(5, c->tokenCount);
  const Trelvo1CheckedParameter* p = c->parameters;
  EXPECT_EQ(TRELVO1_TOKEN_NUMBER, p[0].tokenState);
  // The expected value is the next double above 1500. The comparison is by bits, so a conversion
  // of "1.5k" that gave exactly 1500 would fail here.
  EXPECT_TRUE(testhost::sameBits(1500.0000000000002, p[0].value));
  EXPECT_STREQ("1.5k", p[0].token);
  // An empty token and a missing one are told apart: position 2 stands between two commas, while
  // position 6 is never reached by the text.
  EXPECT_EQ(TRELVO1_TOKEN_EMPTY, p[1].tokenState);
  EXPECT_EQ(0, p[1].clamped);
  EXPECT_EQ(1, p[2].clamped);
  // Clamping keeps both numbers: valueRead holds the -5 as written, value the 0 that replaces it.
  EXPECT_TRUE(testhost::sameBits(-5.0, p[2].valueRead));
  EXPECT_TRUE(testhost::sameBits(0.0, p[2].value));
  EXPECT_EQ(TRELVO1_TOKEN_NAME, p[3].tokenState);
  // No host values were passed, so the name is recognised but its value stays unknown.
  EXPECT_EQ(0, p[3].valueKnown);
  EXPECT_STREQ("shaker", p[3].token);
  // 2e17 comes out as 1e16, so a number this large is limited when it is read.
  EXPECT_TRUE(testhost::sameBits(1e16, p[4].value));
  EXPECT_EQ(TRELVO1_TOKEN_MISSING, p[5].tokenState);
  // Index 17 is position 18, which this five-token text never reaches, so the default of 1 must
  // survive.
  EXPECT_TRUE(testhost::sameBits(1.0, p[17].value)) << "KBKLCND keeps its default";
}

// A value that arrives through a name meets the same lower limit as one written in the text: -3
// for "stiffness" becomes 0 and is reported at position 1. The 7 offered for the curve name must
// be ignored, without a finding.
TEST(CheckTokens, HostValuesAreClampedLikeTheBinding) {
  std::vector<Trelvo1HostValue> values(31, Trelvo1HostValue{0, 0.0});
  values[0] = {1, -3.0};
  values[24] = {1, 7.0};  // FSTFCH names a curve: no value is read for it
  const Checked c(textWith({{1, "stiffness"}, {25, "bump"}}), values.data());
  EXPECT_EQ(1, c->parameters[0].valueKnown);
  EXPECT_EQ(1, c->parameters[0].clamped);
  EXPECT_TRUE(testhost::sameBits(0.0, c->parameters[0].value));
  EXPECT_EQ(0, c->parameters[24].valueKnown);
  EXPECT_EQ(Strings({"clamped@1"}), findings(*c));
}

// A start exactly on a limit counts as outside. DS0 = 0.001 is therefore above the backlash but
// still inside the second step, and -0.002 is below both. A named DS0 without a host value leaves
// both zones open.
TEST(CheckZones, InitialZonesForDS0) {
  struct {
    std::string ds0;
    int32_t backlash, secondStep;
  } const rows[] = {
      {"0", TRELVO1_ZONE_INSIDE, TRELVO1_ZONE_INSIDE},
      {"0.001", TRELVO1_ZONE_ABOVE, TRELVO1_ZONE_INSIDE},
      {"-0.002", TRELVO1_ZONE_BELOW, TRELVO1_ZONE_BELOW},
      {"start", TRELVO1_ZONE_DEPENDS_ON_HOST, TRELVO1_ZONE_DEPENDS_ON_HOST},
  };
  for (const auto& row : rows) {
    const Checked c(
        textWith({{13, "0.001"}, {14, "-0.001"}, {19, "0.002"}, {20, "-0.002"}, {31, row.ds0}}));
    EXPECT_EQ(row.backlash, c->backlashZone) << row.ds0;
    EXPECT_EQ(row.secondStep, c->secondStepZone) << row.ds0;
  }
  // A text that sets no limits has no ranges, which is reported as no zone and not as inside.
  const Checked linear("1e4");
  EXPECT_EQ(TRELVO1_ZONE_NONE, linear->backlashZone);
  EXPECT_EQ(TRELVO1_ZONE_NONE, linear->secondStepZone);
}

// Global because the callbacks below are plain function pointers, and a lambda converted to one
// cannot capture a local list.
std::vector<std::string> g_sent;

// A loaded instance's callbacks stay silent while the check runs a text that would make the
// element report (too many tokens) and ask the host (names).
TEST(CheckTokens, LeavesTheCallbacksOfLoadedInstancesAlone) {
  // Both recorders write to the same list, so one emptiness check at the end covers messages and
  // queries alike.
  trelvo1::storeHostCallbacks([](int32_t, const char* text) { g_sent.emplace_back(text); },
                              [](int32_t, char*, const double*, intptr_t) -> int32_t {
                                g_sent.emplace_back("query");
                                return 0;
                              });
  {
    // The inner scope ends while the recorders are still installed, so freeing the result is held
    // to the same silence as making it.
    const Checked c(textWith({{1, "stiffness"}, {25, "bump"}}, 40));
    EXPECT_EQ(40, c->tokenCount);
  }
  // Taken out before the expectation, so that the recorders are gone for later tests whatever the
  // outcome.
  trelvo1::storeHostCallbacks(nullptr, nullptr);
  EXPECT_TRUE(g_sent.empty());
}

TEST(CheckTokens, NullAndEmptyTexts) {
  // The braces matter: with std::string() this line would declare a function. An empty text still
  // counts as one empty token, while a null text below has none and leaves its parameters missing.
  const Checked none(std::string{});
  EXPECT_EQ(1, none->tokenCount);
  EXPECT_EQ(0, none->findingCount);
  // Called directly, since Checked takes a std::string and that cannot be built from null.
  Trelvo1TextCheck* null = Trelvo1InspectCheckText(nullptr, nullptr);
  ASSERT_NE(nullptr, null);
  EXPECT_EQ(0, null->tokenCount);
  EXPECT_EQ(TRELVO1_TOKEN_MISSING, null->parameters[0].tokenState);
  Trelvo1InspectFreeCheck(null);
  // Freeing null must be accepted, as free itself does; the destructor of Checked depends on it
  // when a check returns nothing.
  Trelvo1InspectFreeCheck(nullptr);
}

// The digits must be the fewest that read back as the same double, from "0.0005" to the 17 digits
// of 1500.0000000000002. Exponents carry neither a plus sign nor padding, so 4.700000000000001e-06
// ends in "e-6".
TEST(CheckNumbers, ShownShortestAndPlain) {
  const std::pair<double, const char*> rows[] = {
      {10000, "10000"}, {0.0005, "0.0005"},   {1e16, "1e16"},
      {1e-16, "1e-16"}, {-2e17, "-2e17"},     {1500.0000000000002, "1500.0000000000002"},
      {1e5, "100000"},  {0.00001, "0.00001"}, {4.700000000000001e-06, "4.700000000000001e-6"},
  };
  char buffer[64];
  for (const auto& [value, text] : rows) {
    // An ASSERT, because after a failed call the buffer would hold the previous row's text or
    // nothing defined.
    ASSERT_EQ(1, Trelvo1InspectFormatNumber(value, buffer, sizeof buffer));
    EXPECT_STREQ(text, buffer);
  }
  // The text needs 18 characters and a terminating NUL, so four bytes must be refused with 0 and
  // not filled with a shortened number.
  EXPECT_EQ(0, Trelvo1InspectFormatNumber(1500.0000000000002, buffer, 4));
}

}  // namespace
