// Characteristic and external forces, and the jump watch that asks the host to halve a step in
// which a force changes abruptly against the last accepted step.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_host.h"

using testhost::parameterTextOf;
using testhost::TestHost;
using testhost::TestInstance;
using testhost::Token;

namespace {

constexpr double kMinimumStep = 0.001;
constexpr double kSentinel = -7.0;

struct State {
  double DS;
  double DV;
};

// Evaluates at `state`; true when the reply asks for the step again with half its size.
bool evaluateRejects(TestInstance& inst, double time, double step, State state) {
  inst.setState(state.DS, state.DV, 0);
  inst.context.minimumStep = kMinimumStep;
  inst.reply = {kSentinel, kSentinel};
  EXPECT_EQ(TRELVO1_OK, inst.evaluate(time, step));
  if (inst.reply.answer == kSentinel && inst.reply.proposedStep == kSentinel) return false;
  EXPECT_BITS_EQ(1.0, inst.reply.answer);
  EXPECT_BITS_EQ(step * 0.5, inst.reply.proposedStep);
  return true;
}

// One step accepted at the minimum step (which absorbs the jump from the empty history), then
// one trial with a larger step.
struct JumpCase {
  const char* name;
  std::vector<Token> tokens;
  State accepted;
  State trial;
  double step;
  bool rejected;
};
// GoogleTest would print the row's bytes, padding and all; its name says which row it is.
void PrintTo(const JumpCase& row, std::ostream* os) { *os << row.name; }

std::vector<Token> operator+(std::vector<Token> a, const std::vector<Token>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Token> kExplicitRigidity = {{"C", "100"}, {"FSTFCH", "3"}};
// A numeric FFRCCH puts the friction side on its explicit path and adds no force.
const std::vector<Token> kExplicitFriction = {{"KVSC", "2"}, {"FFRCCH", "1"}};

const JumpCase kJumpCases[] = {
    {"RigiditySumRatio1_5", kExplicitRigidity, {1, 0}, {2.5, 0}, 0.01, true},
    {"RigiditySumRatio1_5AtTheMinimumStep",
     kExplicitRigidity,
     {1, 0},
     {2.5, 0},
     kMinimumStep,
     false},
    {"RigiditySumRatio1_0WithSteadyRate", kExplicitRigidity, {1, 0}, {2, 0}, 0.01, false},
    {"FrictionSumWhileRigidityIsLinear",
     kExplicitFriction + std::vector<Token>{{"C", "100"}},
     {1, 1},
     {1, 2.5},
     0.01,
     true},
    {"ResultingViscosity",
     {{"KVSC", "2"}, {"KVSCMUL", "1"}, {"KVSCEXP", "1"}},
     {0, 0},
     {3, 0},
     0.01,
     true},
    {"CharacteristicRigidityFromZero", {{"FSTFCH", "curve"}}, {0, 0}, {0.1, 0}, 0.01, true},
    {"CharacteristicFrictionFromZero", {{"FFRCCH", "curve"}}, {0, 0}, {0, 0.1}, 0.01, true},
    {"CharacteristicRigiditySmallChange", {{"FSTFCH", "curve"}}, {1, 0}, {1.01, 0}, 0.01, false},
    {"ConstantCharacteristicIsNotWatched", {{"FSTFCH", "3"}}, {0, 0}, {5, 0}, 0.01, false},
    {"ExternalForceIsNotWatched", {{"FEXT", "ext"}}, {0, 0}, {0, 0}, 0.01, false},
};

class JumpWatch : public ::testing::TestWithParam<JumpCase> {};

TEST_P(JumpWatch, HalvesTheStepOnAJumpAboveTheMinimumStep) {
  const JumpCase& c = GetParam();
  TestHost host;
  host.characteristic("curve", [](double x) { return 10 * x; });
  host.quantity("ext", 4.0);
  TestInstance inst;
  inst.parse(parameterTextOf(c.tokens));
  inst.initialize();
  ASSERT_FALSE(evaluateRejects(inst, kMinimumStep, kMinimumStep, c.accepted));
  inst.accept();
  host.setValue("ext", 400.0);
  EXPECT_EQ(c.rejected, evaluateRejects(inst, kMinimumStep + c.step, c.step, c.trial));
}

INSTANTIATE_TEST_SUITE_P(Rows, JumpWatch, ::testing::ValuesIn(kJumpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JumpWatch, LinearElementIsNeverRejected) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf({{"C", "100"}, {"KVSC", "2"}}));
  inst.initialize();
  EXPECT_FALSE(evaluateRejects(inst, 0.5, 0.5, {1, 1}));
  EXPECT_FALSE(evaluateRejects(inst, 1.0, 0.5, {1e6, -1e6}));
}

// A rejected trial has its characteristic force and composition, but not the totals and not
// the equation contributions; the jump flags do not outlive the call.
TEST(JumpWatch, RejectionKeepsTheTotalsOfTheLastCompletedEvaluation) {
  TestHost host;
  host.characteristic("curve", [](double x) { return 10 * x; });
  TestInstance inst;
  inst.parse(parameterTextOf({{"C", "100"}, {"FSTFCH", "curve"}}));
  inst.initialize();
  ASSERT_FALSE(evaluateRejects(inst, kMinimumStep, kMinimumStep, {1, 0}));
  inst.accept();
  EXPECT_BITS_EQ(110.0, inst.output("FSTF"));
  EXPECT_BITS_EQ(110.0, inst.rightHandSide(1));
  const std::vector<unsigned char> matrix = inst.matrixBytes();

  ASSERT_TRUE(evaluateRejects(inst, 0.011, 0.01, {2.5, 0}));
  EXPECT_BITS_EQ(25.0, inst.output("FSTFCH_VAL"));
  EXPECT_BITS_EQ(110.0, inst.output("FSTF"));
  EXPECT_BITS_EQ(110.0, inst.rightHandSide(1));
  EXPECT_TRUE(matrix == inst.matrixBytes());

  ASSERT_FALSE(evaluateRejects(inst, 0.011, 0.01, {1.0625, 0}));
  EXPECT_BITS_EQ(106.25 + 10.625, inst.output("FSTF"));
  const trelvo1::ForceModelState m = inst.recordCopy().model;
  EXPECT_EQ(0, m.forceJumpSeen);
  EXPECT_EQ(0, m.characteristicJumpSeen);
}

// The host's curves are asked once per evaluation, at DS for the rigidity and at DV for the
// friction, with the handles that binding obtained.
TEST(CharacteristicForces, AreTheHostCurvesAtDSAndDVWeighted) {
  TestHost host;
  host.characteristic("stiffness", [](double x) { return 3 * x; });
  host.characteristic("damping", [](double v) { return -5 * v; });
  TestInstance inst;
  inst.parse(parameterTextOf(
      {{"FSTFCH", "stiffness"}, {"KSTFCH", "2"}, {"FFRCCH", "damping"}, {"KFRCCH", "0.5"}}));
  inst.initialize();
  host.clearRecords();
  inst.setState(0.25, 0.5, 0.125);
  inst.context.minimumStep = 1.0;
  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.5, 0.5));
  EXPECT_BITS_EQ(1.5, inst.output("FSTFCH_VAL"));
  EXPECT_BITS_EQ(-0.9375, inst.output("FFRCCH_VAL"));
  EXPECT_BITS_EQ(1.5, inst.output("FSTF"));
  EXPECT_BITS_EQ(-0.9375, inst.output("FFRC"));
  const std::vector<testhost::RecordedQuery> curves = host.queriesOfMode(2);
  ASSERT_EQ(2u, curves.size());
  EXPECT_BITS_EQ(0.25, curves[0].in[2]);
  EXPECT_BITS_EQ(0.375, curves[1].in[2]);
  EXPECT_FALSE(curves[0].hasName);
}

struct LimitCase {
  const char* name;
  std::vector<Token> tokens;
  const char* output;
  double value;
};
void PrintTo(const LimitCase& row, std::ostream* os) { *os << row.name; }

const LimitCase kLimitCases[] = {
    {"CurveBeyondTheLimit", {{"FSTFCH", "huge"}}, "FSTFCH_VAL", 1e16},
    {"WeightedCurveBelowTheLimit", {{"FFRCCH", "huge"}, {"KFRCCH", "-2"}}, "FFRCCH_VAL", -1e16},
    {"ConstantCharacteristic", {{"FSTFCH", "3"}, {"KSTFCH", "2"}}, "FSTFCH_VAL", 6.0},
    {"WeightedExternalForce", {{"FEXT", "5"}, {"KEXT", "0.5"}}, "FEXT_VAL", 2.5},
    {"ExternalForceBeyondTheLimit", {{"FEXT", "1e16"}, {"KEXT", "10"}}, "FEXT_VAL", 1e16},
    // A numeric friction characteristic contributes nothing.
    {"NumericFrictionCharacteristic", {{"FFRCCH", "5"}}, "FFRCCH_VAL", 0.0},
};

class ForceLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ForceLimits, WeightedForcesAreLimited) {
  const LimitCase& c = GetParam();
  TestHost host;
  host.characteristic("huge", [](double) { return 1e20; });
  TestInstance inst;
  inst.parse(parameterTextOf(c.tokens));
  inst.initialize();
  inst.setState(0.25, 0.5, 0);
  inst.context.minimumStep = 1.0;
  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.5, 0.5));
  EXPECT_BITS_EQ(c.value, inst.output(c.output));
}

INSTANTIATE_TEST_SUITE_P(Rows, ForceLimits, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The external force enters the right-hand side only; FSTF and FFRC leave it out, on the
// linear paths and on the explicit ones.
TEST(ExternalForce, EntersTheRightHandSideOnly) {
  struct Row {
    const char* name;
    std::vector<Token> tokens;
    double b1;
    double FSTF;
  };
  const Row rows[] = {
      {"linear", {{"C", "100"}, {"KVSC", "2"}}, 2.5, 25.0},
      {"explicit", {{"C", "100"}, {"KVSC", "2"}, {"FSTFCH", "3"}, {"FFRCCH", "1"}}, 31.5, 28.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestHost host;
    TestInstance inst;
    inst.parse(parameterTextOf(row.tokens + std::vector<Token>{{"FEXT", "5"}, {"KEXT", "0.5"}}));
    inst.initialize();
    inst.setState(0.25, 0.5, 0);
    inst.context.minimumStep = 1.0;
    ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.5, 0.5));
    EXPECT_BITS_EQ(2.5, inst.output("FEXT_VAL"));
    EXPECT_BITS_EQ(row.b1, inst.rightHandSide(1));
    EXPECT_BITS_EQ(-row.b1, inst.rightHandSide(2));
    EXPECT_BITS_EQ(row.FSTF, inst.output("FSTF"));
    EXPECT_BITS_EQ(1.0, inst.output("FFRC"));
  }
}

// A numeric FFRCCH switches the friction side to its explicit path without a force of its own
// and without asking the host.
TEST(CharacteristicForces, NumericFrictionCharacteristicOnlyMakesFrictionExplicit) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf({{"KVSC", "2"}, {"FFRCCH", "5"}}));
  inst.initialize();
  host.clearRecords();
  inst.setState(0, 0.5, 0);
  inst.context.minimumStep = 1.0;
  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.5, 0.5));
  EXPECT_BITS_EQ(0.0, inst.entryValue(9));
  EXPECT_BITS_EQ(1.0, inst.output("FFRC"));
  EXPECT_BITS_EQ(1.0, inst.rightHandSide(1));
  EXPECT_TRUE(host.queries.empty());
}

}  // namespace
