// Zone tracking as a host sees it: sequences of evaluations with the reply and the zone after
// each, the restore on a fresh step, the repair of second-step limits, the messages at the
// minimum step, and a host loop that halves its step into a backlash limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "test_host.h"

using testhost::parameterTextOf;
using testhost::TestHost;
using testhost::TestInstance;
using testhost::Token;

namespace {

std::string zoneName(const trelvo1::Zone& z) {
  std::string name = z.inside ? "inside" : z.below ? "below" : z.above ? "above" : "none";
  if (z.inside + z.below + z.above > 1) name += " (more than one flag)";
  return name;
}

enum class Range { Backlash, SecondStep };

struct ZoneView {
  std::string current;
  std::string accepted;
  bool jumped;
};

ZoneView zonesOf(const TestInstance& inst, Range range) {
  const trelvo1::ForceModelState m = inst.recordCopy().model;
  if (range == Range::Backlash) {
    return {zoneName(m.backlashZone), zoneName(m.acceptedBacklashZone), m.backlashRangeJumped != 0};
  }
  return {zoneName(m.secondStepZone), zoneName(m.acceptedSecondStepZone),
          m.secondStepRangeJumped != 0};
}

constexpr double kKept = 0.0;  // proposed step of a row whose step is not rejected

// One Evaluate of a sequence, then AcceptStep when the host accepts the step.
struct ZoneStep {
  double time;
  double step;
  double iterationMarker;
  double DS;
  double proposedStep;  // kKept: the reply stays as the host left it; else (1.0, proposedStep)
  const char* zone;     // current zone after Evaluate
  bool jumped;          // the range's jumped flag after Evaluate
  size_t messages;      // messages sent so far
  bool accept;
  const char* accepted;  // accepted zone after the row (and its AcceptStep, if any)
};

constexpr double kSentinel = -7.0;  // what the host puts into the reply before each call

void runSequence(TestHost& host, TestInstance& inst, Range range, double minimumStep,
                 const std::vector<ZoneStep>& steps) {
  inst.context.minimumStep = minimumStep;
  for (size_t i = 0; i < steps.size(); ++i) {
    const ZoneStep& s = steps[i];
    SCOPED_TRACE("row " + std::to_string(i + 1));
    inst.setState(s.DS, 0, 0);
    inst.context.iterationMarker = s.iterationMarker;
    inst.reply = {kSentinel, kSentinel};
    ASSERT_EQ(TRELVO1_OK, inst.evaluate(s.time, s.step));
    if (s.proposedStep == kKept) {
      EXPECT_BITS_EQ(kSentinel, inst.reply.answer);
      EXPECT_BITS_EQ(kSentinel, inst.reply.proposedStep);
    } else {
      EXPECT_BITS_EQ(1.0, inst.reply.answer);
      EXPECT_BITS_EQ(s.proposedStep, inst.reply.proposedStep);
    }
    const ZoneView after = zonesOf(inst, range);
    EXPECT_EQ(s.zone, after.current);
    EXPECT_EQ(s.jumped, after.jumped);
    EXPECT_EQ(s.messages, host.messages.size());
    if (s.accept) {
      ASSERT_EQ(TRELVO1_OK, inst.accept());
    }
    EXPECT_EQ(s.accepted, zonesOf(inst, range).accepted);
  }
}

// Backlash [-0.5, 0.5]. The forces are all 0, so that only the zones can reject a step.
std::string backlashText(const char* DS0) {
  return parameterTextOf({{"DSBKLL", "-0.5"}, {"DSBKLU", "0.5"}, {"DS0", DS0}});
}

TEST(BacklashZone, TransitionsStartFromTheAcceptedZone) {
  TestHost host;
  TestInstance inst;
  inst.parse(backlashText("0.75"));
  inst.initialize();
  runSequence(host, inst, Range::Backlash, 0.001,
              {
                  // On the limit is above: no change from above.
                  {0.01, 0.01, 0, 0.5, kKept, "above", false, 0, true, "above"},
                  {0.02, 0.01, 0, 0.25, 0.005, "inside", false, 0, false, "above"},
                  {0.015, 0.005, 0, 0.375, 0.0025, "inside", false, 0, false, "above"},
                  {0.0125, 0.0025, 0, 0.4375, 0.00125, "inside", false, 0, false, "above"},
                  {0.011, 0.001, 0, 0.46, kKept, "inside", false, 0, true, "inside"},
                  {0.012, 0.001, 0, 0.5, kKept, "above", false, 0, false, "inside"},
                  // Not accepted: the next fresh step starts from inside again.
                  {0.012, 0.001, 0, 0.49, kKept, "inside", false, 0, true, "inside"},
                  {0.013, 0.001, 0, -0.5, kKept, "below", false, 0, true, "below"},
              });
}

// A jump over the whole range sets the flag; the message comes with the first change of that
// range accepted at the minimum step, even when that change is no jump.
TEST(BacklashZone, JumpOverTheRangeIsReportedAtTheMinimumStep) {
  TestHost host;
  TestInstance inst;
  inst.parse(backlashText("0.75"));
  inst.initialize();
  runSequence(host, inst, Range::Backlash, 0.001,
              {
                  {0.01, 0.01, 0, -0.75, 0.005, "below", true, 0, false, "above"},
                  {0.005, 0.005, 0, -0.75, 0.0025, "below", true, 0, false, "above"},
                  {0.0009765625, 0.001, 0, 0.25, kKept, "inside", false, 1, true, "inside"},
                  {0.002, 0.001, 0, -0.75, kKept, "below", false, 1, true, "below"},
                  {0.003, 0.001, 0, 0.75, kKept, "above", false, 2, true, "above"},
                  {0.004, 0.0005, 0, -0.5, kKept, "below", false, 3, true, "below"},
              });
  ASSERT_EQ(3u, host.messages.size());
  EXPECT_EQ(1, host.messages[0].code);
  EXPECT_EQ("Trelvo1 - spring1 : Backlash range not hit due to hmin at t = 0.0009765625 s!",
            host.messages[0].text);
}

// The zones start again from the accepted ones on a fresh step (iteration marker 0) or when
// the host repeats the time, but never at time 0; other iterations go on from the trial.
TEST(BacklashZone, RestoresTheAcceptedZoneOnAFreshOrRepeatedStep) {
  TestHost host;
  TestInstance inst;
  inst.parse(backlashText("0"));
  inst.initialize();
  runSequence(host, inst, Range::Backlash, 0.01,
              {
                  {0.0, 0.01, 0, 0.75, kKept, "above", false, 0, false, "inside"},
                  {0.0, 0.01, 0, 0.25, kKept, "above", false, 0, false, "inside"},
                  {0.01, 0.01, 1, 0.25, kKept, "above", false, 0, false, "inside"},
                  {0.01, 0.01, 1, 0.25, kKept, "inside", false, 0, false, "inside"},
                  {0.02, 0.01, 1, 0.75, kKept, "above", false, 0, false, "inside"},
                  {0.03, 0.01, 1, 0.25, kKept, "above", false, 0, false, "inside"},
                  {0.04, 0.01, 0, 0.25, kKept, "inside", false, 0, false, "inside"},
              });
}

TEST(BacklashZone, NaNPositionChangesNoZone) {
  TestHost host;
  TestInstance inst;
  inst.parse(backlashText("0"));
  inst.initialize();
  runSequence(host, inst, Range::Backlash, 0.01,
              {{0.01, 0.01, 0, std::nan(""), kKept, "inside", false, 0, true, "inside"}});
}

// A zone rejection ends the call before any force is composed: the outputs keep the last
// composition while DS shows the rejected trial.
TEST(BacklashZone, RejectionLeavesTheForcesOfTheLastComposition) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf(
      {{"C", "100"}, {"CBKL", "10"}, {"DSBKLL", "-0.5"}, {"DSBKLU", "0.5"}, {"DS0", "0.25"}}));
  inst.initialize();
  inst.context.minimumStep = 0.01;
  inst.setState(0.25, 0, 0);
  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.01, 0.01));
  inst.accept();
  const std::vector<unsigned char> matrix = inst.matrixBytes();

  inst.setState(0.75, 0, 0);
  inst.setValue(TRELVO1_X_INTERNAL, 0);  // the solution block as it will be compared
  const std::vector<unsigned char> trialSolution = inst.solutionBytes();
  inst.reply = {kSentinel, kSentinel};
  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.03, 0.02));
  EXPECT_BITS_EQ(0.01, inst.reply.proposedStep);
  EXPECT_BITS_EQ(0.75, inst.output("DS"));
  EXPECT_BITS_EQ(2.5, inst.output("FSTF"));
  EXPECT_BITS_EQ(2.5, inst.output("FSTFBKL"));
  EXPECT_TRUE(matrix == inst.matrixBytes()) << "no Jacobian values written";
  EXPECT_TRUE(trialSolution == inst.solutionBytes()) << "no right-hand side written";
}

// Second step [-1, 1] given as numbers, backlash limits given by name.
class SecondStepRepair : public ::testing::Test {
 protected:
  void SetUp() override {
    host.quantity("upper", 0.5);
    host.quantity("lower", -0.5);
    inst.parse(parameterTextOf(
        {{"DSBKLU", "upper"}, {"DSBKLL", "lower"}, {"DSSTPU", "1"}, {"DSSTPL", "-1"}}));
    inst.initialize();
    inst.context.minimumStep = 0.25;
    inst.setState(0, 0, 0);
  }
  TestHost host;
  TestInstance inst;
};

TEST_F(SecondStepRepair, WidensTheStepToTheBacklashAndSaysSo) {
  struct Row {
    double upper, lower;
    double DSSTPU, DSSTPL;
    size_t messages;
  };
  const Row rows[] = {
      {0.5, -0.5, 1.0, -1.0, 0},   {1.25, -0.5, 1.25, -1.0, 1},
      {1.25, -0.5, 1.25, -1.0, 1},  // the repaired value stays: the step limits are numbers
      {0.5, -1.5, 1.25, -1.5, 2},  {1.25, -1.5, 1.25, -1.5, 2},  // equal limits need no repair
  };
  double time = 0.0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.upper);
    host.setValue("upper", row.upper);
    host.setValue("lower", row.lower);
    ASSERT_EQ(TRELVO1_OK, inst.evaluate(time += 0.25, 0.25));
    EXPECT_BITS_EQ(row.DSSTPU, inst.output("DSSTPU"));
    EXPECT_BITS_EQ(row.DSSTPL, inst.output("DSSTPL"));
    EXPECT_EQ(row.messages, host.messages.size());
  }
  ASSERT_EQ(2u, host.messages.size());
  EXPECT_EQ(1, host.messages[0].code);
  EXPECT_EQ("Trelvo1 - spring1 : Second c-step parameters became invalid at t = 0.5 s!",
            host.messages[0].text);
}

// The repaired limit is the one the transition uses in the same call.
TEST_F(SecondStepRepair, RepairedLimitMovesTheZoneInTheSameCall) {
  host.setValue("upper", 1.5);
  inst.setState(1.25, 0, 0);
  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.25, 0.25));
  const trelvo1::ForceModelState m = inst.recordCopy().model;
  EXPECT_EQ("inside", zoneName(m.secondStepZone)) << "1.25 lies inside [-1, 1.5]";
  EXPECT_EQ("inside", zoneName(m.backlashZone));
}

TEST_F(SecondStepRepair, BacklashRejectionComesFirst) {
  host.setValue("lower", -1.5);
  inst.setState(0.75, 0, 0);  // leaves the backlash upward
  inst.reply = {kSentinel, kSentinel};
  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.5, 0.5));
  EXPECT_BITS_EQ(0.25, inst.reply.proposedStep);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_BITS_EQ(-1.0, inst.output("DSSTPL")) << "not repaired in the rejected call";

  ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.25, 0.25));
  EXPECT_EQ(1u, host.messages.size());
  EXPECT_BITS_EQ(-1.5, inst.output("DSSTPL"));
}

// Second-step limits given by name come back from the host at every refresh, so the repair and
// its message come back with them.
TEST(SecondStepRepairByName, RecursWhileTheHostsLimitsStayInconsistent) {
  TestHost host;
  host.quantity("stepUpper", 1.0);
  TestInstance inst;
  inst.parse(parameterTextOf(
      {{"DSBKLU", "0.5"}, {"DSBKLL", "-0.5"}, {"DSSTPU", "stepUpper"}, {"DSSTPL", "-1"}}));
  inst.initialize();
  inst.context.minimumStep = 0.25;
  inst.setState(0, 0, 0);
  host.setValue("stepUpper", 0.25);
  for (int call = 1; call <= 2; ++call) {
    ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.25 * call, 0.25));
    EXPECT_BITS_EQ(0.5, inst.output("DSSTPU"));
    EXPECT_EQ(static_cast<size_t>(call), host.messages.size());
  }
}

TEST(SecondStepZone, JumpOverTheRangeIsReportedAtTheMinimumStep) {
  TestHost host;
  TestInstance inst;
  inst.parse(parameterTextOf({{"DSSTPL", "-1"}, {"DSSTPU", "1"}, {"DS0", "1.5"}}));
  inst.initialize();
  runSequence(host, inst, Range::SecondStep, 0.125,
              {
                  {0.25, 0.25, 0, -1.5, 0.125, "below", true, 0, false, "above"},
                  {0.125, 0.125, 0, -1.5, kKept, "below", false, 1, true, "below"},
              });
  ASSERT_EQ(1u, host.messages.size());
  EXPECT_EQ("Trelvo1 - spring1 : Second c-step range not hit due to hmin at t = 0.125 s!",
            host.messages[0].text);
}

// A host that integrates DS from the pin velocities, halves its step on a rejection, accepts
// every step it keeps and never grows its step. Rigidity and viscosity are the same in and
// beyond the backlash, so that only the zones reject steps; KBKL shows the zone in KVSCBKL.
class BacklashHostLoop : public ::testing::Test {
 protected:
  static constexpr double kMinimumStep = 1.0 / 128;

  void SetUp() override {
    inst.parse(parameterTextOf({{"C", "100"},
                                {"KVSC", "2"},
                                {"CBKL", "100"},
                                {"KBKL", "2.2"},
                                {"DSBKLL", "-0.5"},
                                {"DSBKLU", "0.5"},
                                {"DS0", "0.25"}}));
    inst.initialize();
    inst.context.minimumStep = kMinimumStep;
    inst.context.iterationMarker = 0;
    inst.setState(DS, velocity, 0);
    ASSERT_EQ(TRELVO1_OK, inst.evaluate(0.0, kMinimumStep));  // the initial point
    inst.accept();
  }

  // Moves at `velocity` from the accepted state, starting with `firstStep`, until a step that
  // changes the accepted zone is accepted. Returns one line per Evaluate.
  std::vector<std::string> runUntilTheZoneChanges(double firstStep) {
    std::vector<std::string> trace;
    const std::string startZone = zonesOf(inst, Range::Backlash).accepted;
    double step = firstStep;
    for (int guard = 0; guard < 50; ++guard) {
      const double trialDS = DS + velocity * step;
      inst.setState(trialDS, velocity, 0);
      inst.reply = {kSentinel, kSentinel};
      EXPECT_EQ(TRELVO1_OK, inst.evaluate(time + step, step));
      char line[160];
      if (inst.reply.answer == 1.0) {
        std::snprintf(line, sizeof line, "t=%g h=%g DS=%g rejected, retry with %g", time + step,
                      step, trialDS, inst.reply.proposedStep);
        trace.push_back(line);
        step = inst.reply.proposedStep;
        continue;
      }
      inst.accept();
      time += step;
      DS = trialDS;
      const std::string zone = zonesOf(inst, Range::Backlash).accepted;
      std::snprintf(line, sizeof line, "t=%g h=%g DS=%g accepted %s KVSCBKL=%g FSTF=%g", time, step,
                    DS, zone.c_str(), inst.output("KVSCBKL"), inst.output("FSTF"));
      trace.push_back(line);
      if (zone != startZone) break;
    }
    return trace;
  }

  TestHost host;
  TestInstance inst;
  double time = 0.0;
  double DS = 0.25;
  double velocity = 1.0;
};

TEST_F(BacklashHostLoop, HalvesIntoTheLimitAndAcceptsTheNewZoneAtTheMinimumStep) {
  const std::vector<std::string> expected = {
      "t=0.25 h=0.25 DS=0.5 rejected, retry with 0.125",
      "t=0.125 h=0.125 DS=0.375 accepted inside KVSCBKL=2.2 FSTF=37.5",
      "t=0.25 h=0.125 DS=0.5 rejected, retry with 0.0625",
      "t=0.1875 h=0.0625 DS=0.4375 accepted inside KVSCBKL=2.2 FSTF=43.75",
      "t=0.25 h=0.0625 DS=0.5 rejected, retry with 0.03125",
      "t=0.21875 h=0.03125 DS=0.46875 accepted inside KVSCBKL=2.2 FSTF=46.875",
      "t=0.25 h=0.03125 DS=0.5 rejected, retry with 0.015625",
      "t=0.234375 h=0.015625 DS=0.484375 accepted inside KVSCBKL=2.2 FSTF=48.4375",
      "t=0.25 h=0.015625 DS=0.5 rejected, retry with 0.0078125",
      "t=0.242188 h=0.0078125 DS=0.492188 accepted inside KVSCBKL=2.2 FSTF=49.2188",
      "t=0.25 h=0.0078125 DS=0.5 accepted above KVSCBKL=2 FSTF=50",
  };
  EXPECT_EQ(expected, runUntilTheZoneChanges(0.25));
  EXPECT_TRUE(host.messages.empty()) << "reaching the limit is no jump";

  // Back through the whole range within one minimum step: accepted below, with the message.
  velocity = -256;
  const std::vector<std::string> jump = {
      "t=0.5 h=0.25 DS=-63.5 rejected, retry with 0.125",
      "t=0.375 h=0.125 DS=-31.5 rejected, retry with 0.0625",
      "t=0.3125 h=0.0625 DS=-15.5 rejected, retry with 0.03125",
      "t=0.28125 h=0.03125 DS=-7.5 rejected, retry with 0.015625",
      "t=0.265625 h=0.015625 DS=-3.5 rejected, retry with 0.0078125",
      "t=0.257812 h=0.0078125 DS=-1.5 accepted below KVSCBKL=2 FSTF=-150",
  };
  EXPECT_EQ(jump, runUntilTheZoneChanges(0.25));
  ASSERT_EQ(1u, host.messages.size());
  EXPECT_EQ(1, host.messages[0].code);
  EXPECT_EQ("Trelvo1 - spring1 : Backlash range not hit due to hmin at t = 0.2578125 s!",
            host.messages[0].text);
}

}  // namespace
