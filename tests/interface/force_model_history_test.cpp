// AcceptStep: the last accepted step, against which the jerk and the jump watch measure, moves
// only when the host accepts a step.
#include <gtest/gtest.h>

#include <vector>

#include "test_host.h"

using testhost::parameterTextOf;
using testhost::TestHost;
using testhost::TestInstance;

namespace {

TEST(StepHistory, JerkIsMeasuredFromTheLastAcceptedAcceleration) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf({{"C", "100"}}));
  inst.initialize();
  struct Row {
    double DACC;
    bool accept;
    double dDACC;
  };
  const Row rows[] = {
      {2.0, false, 4.0},  // from 0
      {5.0, true, 10.0},  // still from 0: the trial before was not accepted
      {6.0, true, 2.0},   // from 5
      {6.0, false, 0.0},  // from 6
  };
  double time = 0.0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.DACC);
    inst.setDerivative(TRELVO1_X_V1, row.DACC + 1.0);
    inst.setDerivative(TRELVO1_X_V2, 1.0);
    ASSERT_EQ(TRELVO1_OK, inst.evaluate(time += 0.5, 0.5));
    EXPECT_BITS_EQ(row.DACC, inst.output("DACC"));
    EXPECT_BITS_EQ(row.dDACC, inst.output("dDACC"));
    if (row.accept) inst.accept();
  }
}

// C = 100 with a constant characteristic force puts the rigidity sum under watch. Trials that
// the host does not accept leave the reference where the last AcceptStep put it.
TEST(StepHistory, JumpWatchMeasuresFromTheLastAcceptedStep) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf({{"C", "100"}, {"FSTFCH", "3"}}));
  inst.initialize();
  inst.context.minimumStep = 0.001;
  struct Row {
    double time;
    double step;
    double DS;
    bool rejected;
    bool accept;
  };
  const Row rows[] = {
      {0.001, 0.001, 1.0, false, true},   // the first step jumps from 0: kept at the minimum step
      {0.011, 0.01, 1.1, false, true},    // 110, rate 1000
      {0.021, 0.01, 1.2, false, false},   // 120, rate 1000, not accepted
      {0.021, 0.01, 1.35, true, false},   // rate 2500 from 110: ratio 1.5
      {0.021, 0.01, 1.2, false, true},    // 120 accepted, rate 1000
      {0.031, 0.01, 1.35, false, false},  // rate 1500 from 120: ratio 0.5
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.DS);
    inst.setState(row.DS, 0, 0);
    inst.reply = {-7.0, -7.0};
    ASSERT_EQ(TRELVO1_OK, inst.evaluate(row.time, row.step));
    EXPECT_EQ(row.rejected, inst.reply.answer == 1.0);
    if (row.accept) inst.accept();
  }
}

// Every watched value and rate goes into its field of the last accepted step.
TEST(StepHistory, CommitsEveryWatchedValueAndRate) {
  TestHost host;
  host.characteristic("stiffness", [](double x) { return 3 * x; });
  host.characteristic("damping", [](double v) { return -5 * v; });
  TestInstance inst;
  inst.parse(parameterTextOf({{"C", "100"},
                              {"KVSC", "2"},
                              {"KVSCMUL", "1"},
                              {"FSTFCH", "stiffness"},
                              {"FFRCCH", "damping"}}));
  inst.initialize();
  inst.setState(0.25, 0.5, 0.125);
  inst.setDerivative(TRELVO1_X_V1, 7.0);
  inst.context.minimumStep = 0.5;
  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.5, 0.5));
  ASSERT_EQ(TRELVO1_OK, inst.accept());
  const trelvo1::ForceModelState m = inst.recordCopy().model;
  const double pairs[][2] = {
      {m.out.DACC, m.prevAccelerationDifference},
      {m.rigiditySum, m.prevRigiditySum},
      {m.rigiditySumRate, m.prevRigiditySumRate},
      {m.frictionSum, m.prevFrictionSum},
      {m.frictionSumRate, m.prevFrictionSumRate},
      {m.out.KVSCRES, m.prevResultingViscosity},
      {m.resultingViscosityRate, m.prevResultingViscosityRate},
      {m.out.FSTFCH_VAL, m.prevCharacteristicRigidityForce},
      {m.characteristicRigidityForceRate, m.prevCharacteristicRigidityForceRate},
      {m.out.FFRCCH_VAL, m.prevCharacteristicFrictionForce},
      {m.characteristicFrictionForceRate, m.prevCharacteristicFrictionForceRate},
  };
  for (size_t i = 0; i < std::size(pairs); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(0.0, pairs[i][0]) << "the case must show the copy";
    EXPECT_BITS_EQ(pairs[i][0], pairs[i][1]);
  }
}

TEST(StepHistory, LinearPathsLeaveTheHistoryAtZero) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf({{"C", "100"}, {"KVSC", "2"}}));
  inst.initialize();
  for (int step = 1; step <= 3; ++step) {
    inst.setState(0.25 * step, step, 0);
    ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.5 * step, 0.5));
    inst.accept();
  }
  const trelvo1::ForceModelState m = inst.recordCopy().model;
  for (double v : {m.prevRigiditySum, m.prevRigiditySumRate, m.prevFrictionSum,
                   m.prevFrictionSumRate, m.prevResultingViscosity, m.prevResultingViscosityRate}) {
    EXPECT_BITS_EQ(0.0, v);
  }
}

TEST(StepHistory, SecondAcceptStepChangesNothing) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf({{"C", "100"}, {"CMUL", "1"}, {"DSBKLU", "0.5"}, {"DS0", "1"}}));
  inst.initialize();
  inst.context.minimumStep = 0.5;
  inst.setState(0.25, 1, 0);
  inst.setDerivative(TRELVO1_X_V1, 3.0);
  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.5, 0.5));
  ASSERT_EQ(TRELVO1_OK, inst.accept());
  const std::vector<unsigned char> once = inst.recordBytes();
  ASSERT_EQ(TRELVO1_OK, inst.accept());
  EXPECT_TRUE(once == inst.recordBytes());
}

}  // namespace
