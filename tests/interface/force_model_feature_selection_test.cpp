// Feature selection at Initialize: which contributions an instance switches on, the second step
// that must enclose the backlash, and the zones the element starts in.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "test_host.h"

using testhost::parameterTextOf;
using testhost::TestHost;
using testhost::TestInstance;
using testhost::Token;

namespace {

// The feature flags as one mask, so that a row names exactly the flags that end up on.
enum Flag : uint32_t {
  // A flag's bit number must equal its index in both kFlagNames and the array in flagsOf. For
  // example, kBacklash is bit 7, and index 7 is backlashOn in both lists. A new flag therefore
  // goes into all three places at the same position.
  kPolynomialRigidity = 1u << 0,
  kPolynomialFriction = 1u << 1,
  kPolynomialViscosity = 1u << 2,
  kProgressiveRigidity = 1u << 3,
  kProgressiveFriction = 1u << 4,
  kDegressiveRigidity = 1u << 5,
  kDegressiveFriction = 1u << 6,
  kBacklash = 1u << 7,
  kBacklashConditioned = 1u << 8,
  kSecondStep = 1u << 9,
  kSecondStepConditioned = 1u << 10,
  kCharacteristicRigidity = 1u << 11,
  kCharacteristicFriction = 1u << 12,
  kExternalForce = 1u << 13,
  kLinearRigidityOnly = 1u << 14,
  kLinearFrictionOnly = 1u << 15,
};
// Both sides stay on their linear path. A row that affects one side only expects just the other
// side's bit, and a row with a backlash or second step expects neither.
constexpr uint32_t kLinearOnly = kLinearRigidityOnly | kLinearFrictionOnly;

// These names appear only in failure messages, so a wrong order here would fail no test but would
// name the wrong flag.
const char* const kFlagNames[] = {
    "polynomialRigidityOn",
    "polynomialFrictionOn",
    "polynomialViscosityOn",
    "progressiveRigidityOn",
    "progressiveFrictionOn",
    "degressiveRigidityOn",
    "degressiveFrictionOn",
    "backlashOn",
    "backlashConditionedViscosityOn",
    "secondStepOn",
    "secondStepConditionedViscosityOn",
    "characteristicRigidityOn",
    "characteristicFrictionOn",
    "externalForceOn",
    "linearRigidityOnly",
    "linearFrictionOnly",
};

// Packs the flags of the record into a mask, with element i going to bit i. The order of the array
// decides which enumerator a field is compared with.
uint32_t flagsOf(const trelvo1::ForceModelState& m) {
  const uint8_t flags[] = {m.polynomialRigidityOn,
                           m.polynomialFrictionOn,
                           m.polynomialViscosityOn,
                           m.progressiveRigidityOn,
                           m.progressiveFrictionOn,
                           m.degressiveRigidityOn,
                           m.degressiveFrictionOn,
                           m.backlashOn,
                           m.backlashConditionedViscosityOn,
                           m.secondStepOn,
                           m.secondStepConditionedViscosityOn,
                           m.characteristicRigidityOn,
                           m.characteristicFrictionOn,
                           m.externalForceOn,
                           m.linearRigidityOnly,
                           m.linearFrictionOnly};
  uint32_t mask = 0;
  for (size_t i = 0; i < std::size(flags); ++i) {
    // A flag counts as on for whatever nonzero value its byte holds.
    if (flags[i]) mask |= 1u << i;
  }
  return mask;
}

// Turns a mask back into text for a failure message: 0xC000 gives "linearRigidityOnly
// linearFrictionOnly", and 0 gives "(none)" so that the message never ends in a blank.
std::string flagNames(uint32_t mask) {
  std::string names;
  for (size_t i = 0; i < std::size(kFlagNames); ++i) {
    // The separator is made a std::string first because two character pointers cannot be added.
    if (mask & (1u << i)) names += std::string(names.empty() ? "" : " ") + kFlagNames[i];
  }
  return names.empty() ? "(none)" : names;
}

// Reduces a zone to one word that a row can be compared with. If several flags are set, the first
// of inside, below and above gives the word, and the suffix added below makes the comparison with
// a plain zone name fail.
std::string zoneName(const trelvo1::Zone& z) {
  std::string name = z.inside ? "inside" : z.below ? "below" : z.above ? "above" : "none";
  // Adding the flags counts them only as long as each one holds 0 or 1.
  if (z.inside + z.below + z.above > 1) name += " (more than one flag)";
  return name;
}

// A name that the host has to know before the row's parameter text can refer to it, either as a
// quantity or as a curve.
struct Named {
  const char* name;
  double value;  // ignored for a characteristic
  bool curve;
};

// The tokens are only what the row itself sets. The flags are the complete expected mask, so a
// flag that comes on unexpectedly fails the row just as a missing one does.
struct SelectionCase {
  const char* name;
  std::vector<Token> tokens;
  std::vector<Named> named;
  uint32_t flags;
};
// GoogleTest would print the row's bytes, padding and all; its name says which row it is.
void PrintTo(const SelectionCase& row, std::ostream* os) { *os << row.name; }

// Every switch is also given as the number 0 where the row does not set it, so that a row shows
// what its own parameter does.
std::vector<Token> withZeros(std::vector<Token> tokens) {
  // KBKLEXP and KSTPEXP are left out of this list, so they stay absent unless a row gives them.
  for (const char* keyword : {"CMUL", "KMUL", "KVSCMUL", "CPGR", "KPGR", "CDGR", "KDGR", "DSBKLU",
                              "DSBKLL", "DSSTPU", "DSSTPL", "FSTFCH", "FFRCCH", "FEXT"}) {
    // Compares the text of the keywords. A keyword the row already gives is skipped, because
    // otherwise it would stand twice in the parameter text.
    bool given = false;
    for (const Token& t : tokens) given = given || std::string(t.keyword) == keyword;
    if (!given) tokens.push_back({keyword, "0"});
  }
  // C and KVSC are added without a check, so a row must not give them itself. Neither switches a
  // feature on, as the row with all switches at zero shows.
  tokens.push_back({"C", "100"});
  tokens.push_back({"KVSC", "2"});
  return tokens;
}

// A number switches its feature on only when it is nonzero, but a name does so even while its
// value is 0, since the host can change that value later. CPGR at 1e-300 shows that no tolerance
// around zero is applied. A feature of one side clears only that side's linear flag, the backlash
// and the second step clear both, and the external force clears neither.
const SelectionCase kSelectionCases[] = {
    {"AllSwitchesGivenAsZero", {}, {}, kLinearOnly},
    {"CMULNonzero", {{"CMUL", "3"}}, {}, kPolynomialRigidity | kLinearFrictionOnly},
    {"CMULNamedAtZero",
     {{"CMUL", "q"}},
     {{"q", 0, false}},
     kPolynomialRigidity | kLinearFrictionOnly},
    {"KMULNonzero", {{"KMUL", "3"}}, {}, kPolynomialFriction | kLinearRigidityOnly},
    {"KVSCMULNonzero", {{"KVSCMUL", "3"}}, {}, kPolynomialViscosity | kLinearRigidityOnly},
    {"CPGRPositive", {{"CPGR", "1e-300"}}, {}, kProgressiveRigidity | kLinearFrictionOnly},
    {"CPGRNamedAtZero",
     {{"CPGR", "q"}},
     {{"q", 0, false}},
     kProgressiveRigidity | kLinearFrictionOnly},
    {"KPGRPositive", {{"KPGR", "2"}}, {}, kProgressiveFriction | kLinearRigidityOnly},
    {"CDGRPositive", {{"CDGR", "2"}}, {}, kDegressiveRigidity | kLinearFrictionOnly},
    {"KDGRPositive", {{"KDGR", "2"}}, {}, kDegressiveFriction | kLinearRigidityOnly},
    {"BacklashUpperLimitOnly", {{"DSBKLU", "0.001"}}, {}, kBacklash},
    {"BacklashLowerLimitOnly", {{"DSBKLL", "-0.001"}}, {}, kBacklash},
    {"BacklashLimitsNamedAtZero", {{"DSBKLU", "u"}}, {{"u", 0, false}}, kBacklash},
    {"BacklashConditionedViscosity",
     {{"DSBKLU", "0.001"}, {"KBKLEXP", "-2"}},
     {},
     kBacklash | kBacklashConditioned},
    {"BacklashExponentNamed",
     {{"DSBKLU", "0.001"}, {"KBKLEXP", "e"}},
     {{"e", 0, false}},
     kBacklash | kBacklashConditioned},
    {"ExponentWithoutBacklashDoesNothing", {{"KBKLEXP", "2"}, {"KSTPEXP", "2"}}, {}, kLinearOnly},
    {"SecondStepWithoutBacklash",
     {{"DSSTPL", "-0.002"}, {"KSTPEXP", "2"}},
     {},
     kSecondStep | kSecondStepConditioned},
    {"CharacteristicRigidityNumber",
     {{"FSTFCH", "3"}},
     {},
     kCharacteristicRigidity | kLinearFrictionOnly},
    {"CharacteristicRigidityNamed",
     {{"FSTFCH", "curve"}},
     {{"curve", 0, true}},
     kCharacteristicRigidity | kLinearFrictionOnly},
    {"CharacteristicFrictionNumber",
     {{"FFRCCH", "-3"}},
     {},
     kCharacteristicFriction | kLinearRigidityOnly},
    {"CharacteristicFrictionNamed",
     {{"FFRCCH", "curve"}},
     {{"curve", 0, true}},
     kCharacteristicFriction | kLinearRigidityOnly},
    {"ExternalForceOnlyKeepsBothSidesLinear", {{"FEXT", "5"}}, {}, kExternalForce | kLinearOnly},
    {"ExternalForceNamedAtZero", {{"FEXT", "f"}}, {{"f", 0, false}}, kExternalForce | kLinearOnly},
};

class FeatureSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(FeatureSelection, SwitchesOnWhatItsParametersAsk) {
  const SelectionCase& c = GetParam();
  TestHost host;
  for (const Named& n : c.named) {
    // No evaluation runs in this test, so the shape of the curve does not matter, only that the
    // name exists.
    if (n.curve) {
      host.characteristic(n.name, [](double x) { return x; });
    } else {
      host.quantity(n.name, n.value);
    }
  }
  TestInstance inst;
  // Stops here on failure, since the flags of an instance that was not set up would say nothing
  // about the row.
  ASSERT_EQ(TRELVO1_OK, inst.parse(parameterTextOf(withZeros(c.tokens))));
  ASSERT_EQ(TRELVO1_OK, inst.initialize());
  const uint32_t flags = flagsOf(inst.recordCopy().model);
  EXPECT_EQ(c.flags, flags) << "expected " << flagNames(c.flags) << "\n     got "
                            << flagNames(flags);
}

// The row's name becomes part of the test name, so it must be unique within the table and consist
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, FeatureSelection, ::testing::ValuesIn(kSelectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The second step stays on only while its range encloses the backlash range [-0.001, 0.001].
struct EnclosureCase {
  const char* name;
  const char* lower;
  const char* upper;
  bool secondStepOn;
};

// Each of the first two rows violates one side only: 0.0005 lies below the upper backlash limit
// 0.001, and -0.0005 lies above the lower limit -0.001. Equal limits still count as enclosing.
const EnclosureCase kEnclosureCases[] = {
    {"UpperLimitInsideBacklash", "-0.002", "0.0005", false},
    {"LowerLimitInsideBacklash", "-0.0005", "0.002", false},
    {"EqualLimits", "-0.001", "0.001", true},
    {"WiderOnBothSides", "-0.002", "0.002", true},
};

class SecondStepEnclosure : public ::testing::TestWithParam<EnclosureCase> {};

TEST_P(SecondStepEnclosure, SwitchesTheSecondStepOffWhenItCutsIntoTheBacklash) {
  const EnclosureCase& c = GetParam();
  TestHost host;
  TestInstance inst;
  // KSTPEXP is given so that the conditioned viscosity would be on with the second step; without
  // it, that flag could not show that it is switched off too.
  inst.parse(parameterTextOf({{"DSBKLU", "0.001"},
                              {"DSBKLL", "-0.001"},
                              {"DSSTPU", c.upper},
                              {"DSSTPL", c.lower},
                              {"KSTPEXP", "2"}}));
  inst.initialize();
  const trelvo1::ForceModelState m = inst.recordCopy().model;
  EXPECT_EQ(c.secondStepOn, m.secondStepOn != 0);
  EXPECT_EQ(c.secondStepOn, m.secondStepConditionedViscosityOn != 0)
      << "the conditioned viscosity goes with the second step";
  EXPECT_TRUE(m.backlashOn);
  // Switching the second step off at Initialize is silent, unlike the repair of its limits during
  // an evaluation, which sends a message.
  EXPECT_TRUE(host.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, SecondStepEnclosure, ::testing::ValuesIn(kEnclosureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Backlash [-0.001, 0.001] and second step [-0.002, 0.002]; a position on a limit belongs to
// the zone beyond it.
struct InitialZoneCase {
  const char* name;
  const char* DS0;
  const char* backlash;
  const char* secondStep;
};

// The limits and DS0 are written with the same digits, so they become the same double and the
// on-limit rows test true equality. At 0.001 the position is above the backlash but still inside
// the second step, whose limit is 0.002.
const InitialZoneCase kInitialZoneCases[] = {
    {"Middle", "0", "inside", "inside"},
    {"OnBacklashUpperLimit", "0.001", "above", "inside"},
    {"OnBacklashLowerLimit", "-0.001", "below", "inside"},
    {"OnSecondStepUpperLimit", "0.002", "above", "above"},
    {"BeyondSecondStepLowerLimit", "-1", "below", "below"},
};

class InitialZones : public ::testing::TestWithParam<InitialZoneCase> {};

// The accepted zone needs the starting value as well, because a fresh step restores the current
// zone from it. If it were left empty, the first evaluation would lose the zone found from DS0.
TEST_P(InitialZones, StartFromDS0InBothCurrentAndAccepted) {
  const InitialZoneCase& c = GetParam();
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf({{"DSBKLU", "0.001"},
                              {"DSBKLL", "-0.001"},
                              {"DSSTPU", "0.002"},
                              {"DSSTPL", "-0.002"},
                              {"DS0", c.DS0}}));
  inst.initialize();
  const trelvo1::ForceModelState m = inst.recordCopy().model;
  EXPECT_EQ(c.backlash, zoneName(m.backlashZone));
  EXPECT_EQ(c.backlash, zoneName(m.acceptedBacklashZone));
  EXPECT_EQ(c.secondStep, zoneName(m.secondStepZone));
  EXPECT_EQ(c.secondStep, zoneName(m.acceptedSecondStepZone));
}

INSTANTIATE_TEST_SUITE_P(Rows, InitialZones, ::testing::ValuesIn(kInitialZoneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// DS0 = 0.5 is an ordinary position, so the missing zones come from the ranges being off and not
// from the position.
TEST(InitialZones, RangesThatAreOffGetNoZone) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf({{"C", "100"}, {"DS0", "0.5"}}));
  inst.initialize();
  const trelvo1::ForceModelState m = inst.recordCopy().model;
  EXPECT_EQ("none", zoneName(m.backlashZone));
  EXPECT_EQ("none", zoneName(m.acceptedBacklashZone));
  EXPECT_EQ("none", zoneName(m.secondStepZone));
  EXPECT_EQ("none", zoneName(m.acceptedSecondStepZone));
}

TEST(InitialZones, NaNPositionGetsNoZone) {
  TestHost host;
  host.quantity("ds0", NAN);
  TestInstance inst;
  // DSBKLU alone is enough to switch the backlash on, so the empty zone is due to the NaN: every
  // ordered comparison with it is false, and no flag gets set.
  inst.parse(parameterTextOf({{"DSBKLU", "0.001"}, {"DS0", "ds0"}}));
  inst.initialize();
  EXPECT_EQ("none", zoneName(inst.recordCopy().model.backlashZone));
}

// Named limits that are both 0 at the start put DS0 = 0 below the backlash: when the host
// widens them, the first evaluation finds a change of zone (below to inside) and halves the step.
TEST(InitialZones, NamedLimitsAtZeroStartBelow) {
  // Being named keeps the backlash on although both limits are 0. DS0 = 0 then lies on both limits
  // at once, and the lower one decides.
  TestHost host;
  host.quantity("upper", 0.0);
  host.quantity("lower", 0.0);
  TestInstance inst;
  inst.parse(parameterTextOf({{"DSBKLU", "upper"}, {"DSBKLL", "lower"}}));
  inst.initialize();
  EXPECT_EQ("below", zoneName(inst.recordCopy().model.acceptedBacklashZone));

  // Changed only after Initialize, so the accepted zone is still the one found with the old limits
  // when the evaluation reads the new ones.
  host.setValue("upper", 1.0);
  host.setValue("lower", -1.0);
  inst.setState(0.0, 0.0, 0.0);
  // The step of 0.01 must be larger than this minimum, because at the minimum step a change of
  // zone is kept instead of rejected.
  inst.context.minimumStep = 1e-3;
  // Values the element does not send here, so the answer checked below must come from this call.
  inst.reply = {-7.0, -7.0};
  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.01, 0.01));
  EXPECT_BITS_EQ(1.0, inst.reply.answer);
  EXPECT_BITS_EQ(0.005, inst.reply.proposedStep);
  // The current zone already shows the rejected trial; only AcceptStep would carry it into the
  // accepted zone.
  EXPECT_EQ("inside", zoneName(inst.recordCopy().model.backlashZone));
}

}  // namespace
