// Force composition as the host reads it: the rigidity rows by zone, the friction laws and
// coefficients, the edge forces of the second step and the laws that keep their last value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "test_host.h"

using testhost::parameterTextOf;
using testhost::TestHost;
using testhost::TestInstance;
using testhost::Token;

namespace {

constexpr double kStep = 1e-3;

// Every evaluation here is taken at the minimum step, so that neither a change of zone nor a
// jump of a force can reject it.
int32_t evaluateAt(TestInstance& inst, double time, double DS, double V1, double V2) {
  inst.setState(DS, V1, V2);
  inst.context.minimumStep = kStep;
  inst.context.iterationMarker = 0.0;
  return inst.evaluate(time, kStep);
}

struct Expected {
  const char* output;
  double value;
  bool exact = true;  // false where the value goes through the mathematics library
};

void expectOutputs(TestInstance& inst, const std::vector<Expected>& expected) {
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.output);
    if (e.exact) {
      EXPECT_BITS_EQ(e.value, inst.output(e.output));
    } else {
      EXPECT_DOUBLE_EQ(e.value, inst.output(e.output));
    }
  }
}

const std::vector<Token> kBacklash = {
    {"C", "100"}, {"CBKL", "10"}, {"DSBKLL", "-0.5"}, {"DSBKLU", "0.5"}};

std::vector<Token> operator+(std::vector<Token> a, const std::vector<Token>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct CompositionCase {
  const char* name;
  std::vector<Token> tokens;  // DS0 is set to DS, so that the zones start where DS is
  double DS;
  double V1;
  double V2;
  std::vector<Expected> expected;
};
// GoogleTest would print the row's bytes, padding and all; its name says which row it is.
void PrintTo(const CompositionCase& row, std::ostream* os) { *os << row.name; }

const CompositionCase kCompositionCases[] = {
    {"NumericCharacteristicMakesRigidityExplicit",
     {{"C", "100"}, {"FSTFCH", "3"}},
     0.25,
     0,
     0,
     {{"FSTF", 25.0 + 3.0}, {"FSTFCH_VAL", 3.0}}},
    // Only the linear force shifted to a backlash limit is limited.
    {"LinearForceIsNotLimited",
     {{"C", "1e16"}, {"FSTFCH", "1"}},
     10,
     0,
     0,
     {{"FSTF", 1e16 * 10 + 1.0}}},
    {"ShiftedLinearForceIsLimited",
     kBacklash + std::vector<Token>{{"C", "1e16"}},
     10,
     0,
     0,
     {{"FSTF", 1e16}}},
    {"BacklashInside", kBacklash, 0.25, 0, 0, {{"FSTFBKL", 2.5}, {"FSTF", 2.5}}},
    {"BacklashAbove", kBacklash, 0.75, 0, 0, {{"FSTFBKL", 0.0}, {"FSTF", 30.0}}},
    {"BacklashBelow", kBacklash, -0.75, 0, 0, {{"FSTFBKL", 0.0}, {"FSTF", -30.0}}},
    {"OnTheUpperLimitIsAbove", kBacklash, 0.5, 0, 0, {{"FSTFBKL", 0.0}, {"FSTF", 5.0}}},
    // Each law carries the backlash force at the limit, so it enters the sum once per law.
    {"TwoLawsFromTheUpperLimit",
     kBacklash + std::vector<Token>{{"CMUL", "1"}, {"CEXP", "2"}, {"CPGR", "1"}},
     0.5,
     0,
     0,
     {{"FSTFPOL", 5.0}, {"FSTFPGR", 5.0}, {"FSTF", 10.0}}},
    {"DegressiveFromTheLowerLimit",
     kBacklash + std::vector<Token>{{"CDGR", "4"}},
     -0.5,
     0,
     0,
     {{"FSTFDGR", -5.0}, {"FSTF", -5.0}}},
    {"BacklashViscosityInside",
     kBacklash + std::vector<Token>{{"KVSC", "2"}, {"KBKL", "5"}},
     0.25,
     0.5,
     0,
     {{"KVSCBKL", 5.0}, {"KVSCRES", 5.0}, {"FFRCBKL", 2.5}, {"FVSC", 2.5}, {"FFRC", 2.5}}},
    {"BacklashViscosityAbove",
     kBacklash + std::vector<Token>{{"KVSC", "2"}, {"KBKL", "5"}},
     0.75,
     0.5,
     0,
     {{"KVSCBKL", 2.0}, {"KVSCRES", 2.0}, {"FFRCBKL", 1.0}, {"FVSC", 1.0}, {"FFRC", 1.0}}},
    // The polynomial law then carries the whole friction force; KVSCRES is only reported.
    {"PolynomialFrictionReplacesTheViscousForce",
     kBacklash + std::vector<Token>{{"KVSC", "2"}, {"KBKL", "5"}, {"KMUL", "1"}},
     0.25,
     0.5,
     0,
     {{"FFRCPOL", 2.0}, {"FVSC", 2.0}, {"FFRC", 2.0}, {"KVSCRES", 5.0}, {"FFRCBKL", 2.5}}},
    {"ConditionedBacklashViscosityAtTheUpperLimit",
     kBacklash +
         std::vector<Token>{{"KVSC", "2"}, {"KBKL", "5"}, {"KBKLEXP", "2"}, {"KBKLCND", "1"}},
     0.5,
     0.5,
     0,
     {{"KVSCBKL", 2.0 - (2.0 - 5.0) * std::exp(-1.0), false}}},
    {"SecondStepWithoutEdgeForce",
     {{"C", "100"}, {"CSTP", "500"}, {"DSSTPL", "-1"}, {"DSSTPU", "1"}},
     1.25,
     0,
     0,
     {{"FSTFSTP", 125.0}, {"FSTF", 125.0}}},
    {"SecondStepViscosityBeyondTheRange",
     {{"KVSC", "2"}, {"KSTP", "7"}, {"DSSTPL", "-1"}, {"DSSTPU", "1"}},
     -1.25,
     0.5,
     0,
     {{"KVSCSTP", 7.0}, {"KVSCRES", 7.0}, {"FFRCSTP", 3.5}, {"FVSC", 3.5}}},
    {"PositionDependentViscosity",
     {{"KVSC", "2"}, {"KVSCMUL", "3"}, {"KVSCEXP", "2"}},
     -0.5,
     0.5,
     0,
     {{"KVSCPOL", 0.75}, {"KVSCRES", 2.75}, {"FVSC", 1.375}, {"FFRC", 1.375}}},
    {"ProgressiveAndDegressiveFriction",
     {{"KVSC", "2"}, {"KPGR", "4"}, {"KDGR", "4"}},
     0,
     0.5,
     0,
     {{"FFRCPGR", 0.5 * std::sinh(2.0), false},
      {"FFRCDGR", std::log(std::sqrt(5.0) + 2.0) * 0.5, false},
      {"FFRC", 0.5 * std::sinh(2.0) + std::log(std::sqrt(5.0) + 2.0) * 0.5, false}}},
};

class Composition : public ::testing::TestWithParam<CompositionCase> {};

TEST_P(Composition, ComposesTheForcesOfTheZone) {
  const CompositionCase& c = GetParam();
  TestHost host;
  TestInstance inst;
  char ds0[32];
  std::snprintf(ds0, sizeof ds0, "%.17g", c.DS);
  inst.parse(parameterTextOf(c.tokens + std::vector<Token>{{"DS0", ds0}}));
  inst.initialize();
  ASSERT_EQ(TRELVO1_OK, evaluateAt(inst, 0.001, c.DS, c.V1, c.V2));
  expectOutputs(inst, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, Composition, ::testing::ValuesIn(kCompositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The multiplier only needs to be non-negative: a polynomial law with a zero multiplier still
// carries its slope term.
TEST(Composition, PolynomialRigidityActsWithAZeroMultiplier) {
  TestHost host;
  host.quantity("multiplier", 0.0);
  TestInstance inst;
  inst.parse(parameterTextOf({{"C", "100"}, {"CMUL", "multiplier"}}));
  inst.initialize();
  ASSERT_EQ(TRELVO1_OK, evaluateAt(inst, 0.001, -0.25, 0, 0));
  expectOutputs(inst, {{"FSTFPOL", -25.0}, {"FSTF", -25.0}});
}

// On the linear paths the force goes through the Jacobian; the friction uses the internal
// velocity, which the host has not yet made equal to V1.
TEST(Composition, LinearPathsCarryTheForceThroughTheJacobian) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf({{"C", "100"}, {"KVSC", "2"}}));
  inst.initialize();
  inst.setState(0.25, 0.5, 0.25);
  inst.setValue(TRELVO1_X_INTERNAL, 0.375);
  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.001, 0.001));
  expectOutputs(inst, {{"FSTF", 25.0}, {"FVSC", 0.25}, {"FFRC", 0.25}, {"KVSCRES", 0.0}});
  EXPECT_BITS_EQ(100.0, inst.entryValue(4));
  EXPECT_BITS_EQ(2.0, inst.entryValue(9));
  const double b[6] = {0.0, 0.0, -0.0, 0.0, 0.0, 0.0};  // b2 negates the empty sums
  for (int i = 0; i < 6; ++i) EXPECT_BITS_EQ(b[i], inst.rightHandSide(i)) << "b" << i;
}

TEST(Composition, ExplicitRigidityStandsInTheRightHandSide) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf({{"C", "100"}, {"KVSC", "2"}, {"FSTFCH", "3"}}));
  inst.initialize();
  ASSERT_EQ(TRELVO1_OK, evaluateAt(inst, 0.001, 0.25, 0.5, 0.25));
  EXPECT_BITS_EQ(0.0, inst.entryValue(4));
  EXPECT_BITS_EQ(-0.0, inst.entryValue(6));
  EXPECT_BITS_EQ(2.0, inst.entryValue(9)) << "the friction side stays linear";
  EXPECT_BITS_EQ(28.0, inst.rightHandSide(1));
  EXPECT_BITS_EQ(-28.0, inst.rightHandSide(2));
}

// The second step carries on from the last rigidity sum composed inside its range on the same
// side: without backlash both sides take it, beyond a backlash limit only that side.
TEST(Composition, SecondStepStartsFromTheEdgeForceOfItsSide) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf(
      kBacklash +
      std::vector<Token>{{"CSTP", "500"}, {"DSSTPL", "-1"}, {"DSSTPU", "1"}, {"DS0", "0.75"}}));
  inst.initialize();
  struct Row {
    double DS;
    double FSTFSTP;
    double FSTF;
  };
  const Row rows[] = {
      {0.75, 0.0, 30.0},           // above the backlash: upper edge force 30
      {-1.5, -0.5 * 500, -250.0},  // the lower edge has not been set yet
      {-0.75, 0.0, -30.0},         // below the backlash: lower edge force -30
      {-1.5, -0.5 * 500 - 30.0, -280.0},
      {0.25, 0.0, 2.5},  // inside the backlash: edges stay
      {1.25, 0.25 * 500 + 30.0, 155.0},
  };
  double time = 0.0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.DS);
    ASSERT_EQ(TRELVO1_OK, evaluateAt(inst, time += kStep, row.DS, 0, 0));
    inst.accept();
    EXPECT_BITS_EQ(row.FSTFSTP, inst.output("FSTFSTP"));
    EXPECT_BITS_EQ(row.FSTF, inst.output("FSTF"));
  }
}

TEST(Composition, WithoutBacklashTheSecondStepStartsFromTheRegularSumOnBothSides) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf(
      {{"C", "100"}, {"CSTP", "500"}, {"DSSTPL", "-1"}, {"DSSTPU", "1"}, {"DS0", "0.75"}}));
  inst.initialize();
  ASSERT_EQ(TRELVO1_OK, evaluateAt(inst, 0.001, 0.75, 0, 0));
  inst.accept();
  EXPECT_BITS_EQ(75.0, inst.output("FSTF"));
  ASSERT_EQ(TRELVO1_OK, evaluateAt(inst, 0.002, -1.5, 0, 0));
  EXPECT_BITS_EQ(-0.5 * 500 + 75.0, inst.output("FSTFSTP"));
  EXPECT_BITS_EQ(-175.0, inst.output("FSTF"));
}

// A law whose coefficient is not positive in a call keeps the value it has, and that value
// still enters the sum; the inside-backlash row sets it to 0.
TEST(Composition, LawWithoutPositiveCoefficientKeepsItsValueInTheSum) {
  TestHost host;
  host.quantity("shape", 1.0);
  TestInstance inst;
  inst.parse(parameterTextOf(kBacklash + std::vector<Token>{{"CPGR", "shape"}, {"DS0", "1"}}));
  inst.initialize();
  const double atOne = 100 * std::sinh(0.5) + 5.0;
  struct Row {
    double shape;
    double DS;
    double FSTFPGR;
    double FSTF;  // no linear share while a nonlinear rigidity law is on
  };
  const Row rows[] = {
      {1.0, 1.0, atOne, atOne},
      {0.0, 0.75, atOne, atOne},  // kept, although DS moved
      {0.0, 0.25, 0.0, 2.5},      // inside: set to 0
      {0.0, 1.0, 0.0, 0.0},       // above again, still not positive
      {2.0, 1.0, 50 * std::sinh(1.0) + 5.0, 50 * std::sinh(1.0) + 5.0},
  };
  double time = 0.0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.DS);
    host.setValue("shape", row.shape);
    ASSERT_EQ(TRELVO1_OK, evaluateAt(inst, time += kStep, row.DS, 0, 0));
    inst.accept();
    EXPECT_DOUBLE_EQ(row.FSTFPGR, inst.output("FSTFPGR"));
    EXPECT_DOUBLE_EQ(row.FSTF, inst.output("FSTF"));
  }
}

// Trials that never restore the zones (iteration marker 1) move each range from its accepted zone
// only: from backlash below and second step inside, DS = -1.5 takes both below, DS = +-0.25 takes
// the backlash inside (the second step stays below), and DS = 0.75 takes the backlash above while
// the second step is still below. That contradictory pair clears FSTFBKL and keeps the rest of
// the rigidity side as the last trial left it. The mirror image starts above.
TEST(Composition, ContradictoryZonesClearOnlyTheBacklashForce) {
  for (double side : {-1.0, 1.0}) {
    SCOPED_TRACE(side < 0 ? "from below" : "from above");
    TestHost host;
    TestInstance inst;
    inst.parse(
        parameterTextOf(kBacklash + std::vector<Token>{{"CSTP", "500"},
                                                       {"DSSTPL", "-1"},
                                                       {"DSSTPU", "1"},
                                                       {"DS0", side < 0 ? "-0.75" : "0.75"}}));
    inst.initialize();
    inst.context.minimumStep = 1.0;  // every zone change stands at once
    inst.context.iterationMarker = 1.0;
    double time = 0.0;
    for (double DS : {1.5 * side, -0.25 * side}) {
      inst.setState(DS, 0, 0);
      ASSERT_EQ(TRELVO1_OK, inst.evaluate(time += kStep, kStep));
    }
    EXPECT_BITS_EQ(-2.5 * side, inst.output("FSTFBKL"));
    const double FSTF = inst.output("FSTF");
    const double FSTFSTP = inst.output("FSTFSTP");
    EXPECT_BITS_EQ(-2.5 * side, FSTF);
    inst.setState(-0.75 * side, 0, 0);
    ASSERT_EQ(TRELVO1_OK, inst.evaluate(time += kStep, kStep));
    const trelvo1::ForceModelState m = inst.recordCopy().model;
    ASSERT_TRUE(side < 0 ? m.backlashZone.above && m.secondStepZone.below
                         : m.backlashZone.below && m.secondStepZone.above);
    EXPECT_BITS_EQ(0.0, inst.output("FSTFBKL"));
    EXPECT_BITS_EQ(FSTF, inst.output("FSTF")) << "the rigidity sum is kept";
    EXPECT_BITS_EQ(FSTFSTP, inst.output("FSTFSTP"));
  }
}

// A conditioned viscosity whose zone depends on a named quantity follows that quantity: the
// element given the host's new value by name matches, bit for bit, one given it as a number.
struct ConditionedCase {
  const char* keyword;  // the parameter given by name
  const char* output;   // the coefficient it shapes
  double later;         // the host's value after Initialize
};

class ConditionedByName : public testing::TestWithParam<ConditionedCase> {};

TEST_P(ConditionedByName, FollowsTheHostValue) {
  const ConditionedCase& c = GetParam();
  const std::vector<Token> zones = {{"C", "1000"},       {"KVSC", "2"},    {"DSBKLU", "0.01"},
                                    {"DSBKLL", "-0.01"}, {"CBKL", "10"},   {"KBKL", "5"},
                                    {"KBKLEXP", "2"},    {"KBKLCND", "1"}, {"DSSTPU", "0.03"},
                                    {"DSSTPL", "-0.03"}, {"CSTP", "5000"}, {"KSTP", "8"},
                                    {"KSTPEXP", "2"},    {"KSTPCND", "1"}};
  auto textWith = [&](const std::string& token) {
    std::vector<Token> tokens = zones;
    for (Token& t : tokens)
      if (std::string(t.keyword) == c.keyword) t.text = token;
    return parameterTextOf(tokens);
  };
  char later[32];
  std::snprintf(later, sizeof later, "%.17g", c.later);

  TestHost host;
  TestInstance byNumber;
  byNumber.parse(textWith(later));
  byNumber.initialize();
  // The host serves exactly the number the element read from the text.
  host.quantity("q", byNumber.output(c.keyword) * 0.5);
  TestInstance byName;
  byName.parse(textWith("q"));
  byName.initialize();
  host.setValue("q", byNumber.output(c.keyword));
  for (TestInstance* inst : {&byNumber, &byName}) {
    ASSERT_EQ(TRELVO1_OK, evaluateAt(*inst, 0.001, 0.004, 0.2, 0.1));
  }
  EXPECT_BITS_EQ(byNumber.output(c.output), byName.output(c.output));
  EXPECT_BITS_EQ(byNumber.output("KVSCRES"), byName.output("KVSCRES"));
}

INSTANTIATE_TEST_SUITE_P(Composition, ConditionedByName,
                         testing::Values(ConditionedCase{"KBKLCND", "KVSCBKL", 2.5},
                                         ConditionedCase{"KBKLEXP", "KVSCBKL", 4},
                                         ConditionedCase{"DSBKLU", "KVSCBKL", 0.02},
                                         ConditionedCase{"KSTPCND", "KVSCSTP", 3},
                                         ConditionedCase{"DSSTPU", "KVSCSTP", 0.04},
                                         ConditionedCase{"DSSTPL", "KVSCSTP", -0.04}),
                         [](const testing::TestParamInfo<ConditionedCase>& info) {
                           return std::string(info.param.keyword);
                         });

}  // namespace
