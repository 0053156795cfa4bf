// The solver inside the host, on the runs that used to go wrong: steps held at the minimum step
// by the error test must still land on every output time and end (they once fell a rounding
// sliver short and the run never ended), a node shared by many elements must be solved without
// fill, and an output interval that no run could serve is refused before the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "commands/cli.h"
#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

// The linear oscillator example with a minimum step so coarse that the error test cannot hold.
TEST(OutputTimes, AreHitExactlyWhenTheMinimumStepHoldsTheSteps) {
  Scenario s = loadScenarioFile(examplePath("linear_oscillator.toml"));
  s.solver.minStep = 1e-4;
  RunOptions options;
  options.componentPath = componentPath();
  const RunResult r = simulate(s, options);
  EXPECT_GT(r.statistics.acceptedAboveTolerance, 0) << "the case where the steps are held";
  const long intervals = std::lround(s.solver.endTime / s.solver.outputInterval);
  ASSERT_EQ(static_cast<long>(r.samples.size()), intervals + 1);
  for (long k = 0; k <= intervals; ++k)
    ASSERT_EQ(r.samples[static_cast<std::size_t>(k)].t,
              std::min(s.solver.endTime, static_cast<double>(k) * s.solver.outputInterval))
        << "sample " << k;
}

// A hub of N kg with N legs of 1 kg on 10 kN/m springs, the legs thrown outward at 0.1 m/s: each
// leg's stretch is u = (0.1/w) sin(w t) with w^2 = C (1/m + N/M) = 2C, and the momentum stays.
TEST(Star, ManyElementsOnOneNodeFollowTheSymmetricMode) {
  const int legs = 200;
  std::string toml =
      "[solver]\nend_time = 0.02\noutput_interval = 1e-3\nrtol = 1e-7\natol = 1e-11\n"
      "[[node]]\nname = \"hub\"\nkind = \"mass\"\nmass = " +
      std::to_string(legs) + "\n";
  for (int i = 0; i < legs; ++i) {
    const std::string n = std::to_string(i);
    toml += "[[node]]\nname = \"m" + n + "\"\nkind = \"mass\"\nmass = 1\nvelocity = 0.1\n";
    toml += "[[element]]\nname = \"e" + n + "\"\npins = { TR1 = \"m" + n +
            "\", TR2 = \"hub\" }\nparameters = { C = 1e4 }\n";
  }
  toml += "[output]\nsignals = [\"hub.v\", \"m0.v\", \"e0.DS\", \"e199.DS\"]\n";
  const RunResult r = runText(toml);
  EXPECT_EQ(r.statistics.linearSolver, LinearSolver::Kind::BorderedBand);
  const double w = std::sqrt(2e4);
  ASSERT_GT(r.samples.size(), 10u);
  for (const Sample& row : r.samples) {
    if (row.t == 0.0) continue;
    const double hub = row.values[0], leg = row.values[1];
    EXPECT_NEAR(legs * hub + legs * leg, legs * 0.1, 1e-9) << "momentum at t = " << row.t;
    EXPECT_NEAR(row.values[2], 0.1 / w * std::sin(w * row.t), 2e-8) << "t = " << row.t;
    EXPECT_NEAR(row.values[3], row.values[2], 1e-15) << "the legs move alike";
  }
}

TEST(OutputTimes, AnIntervalNoRunCouldServeIsRefused) {
  try {
    runText(
        "[solver]\nend_time = 0.2\noutput_interval = 1e-12\n"
        "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n");
    FAIL() << "no error";
  } catch (const ScenarioError& e) {
    EXPECT_EQ(e.key(), "output_interval");
    EXPECT_EQ(e.line(), 3);
    EXPECT_NE(std::string(e.what()).find("gives 2e+11 output times"), std::string::npos)
        << e.what();
  }
}

// One Newton iteration cannot converge from the predictor, and the minimum step is the step: the
// run cannot go on at its first step.
TEST(StepThatCannotBeTaken, EndsTheRunWithTheTimeAndTheReason) {
  const std::string scenario = temporaryPath("stuck.toml");
  const std::string csv = temporaryPath("stuck.csv");
  std::ofstream(scenario) << "[solver]\nend_time = 0.2\nmax_step = 1e-3\nmin_step = 1e-3\n"
                             "output_interval = 1e-2\nrtol = 1e-7\natol = 1e-10\n"
                             "max_newton_iterations = 1\n"
                             "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
                             "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\n"
                             "position = 0.01\n"
                             "[[element]]\nname = \"spring\"\npins = { TR1 = \"cart\", TR2 = "
                             "\"wall\" }\nparameters = { C = 1e4, DS0 = 0.01 }\n";
  std::ostringstream out, err;
  EXPECT_EQ(runMain({"trelvo-sim", scenario, "-o", csv, "--component", componentPath()}, out, err),
            kExitSimulation);
  EXPECT_NE(err.str().find("Newton iterations do not converge at the minimum step at t = 0.001 s"),
            std::string::npos)
      << err.str();
  std::ifstream rows(csv);
  std::string header, first;
  std::getline(rows, header);
  std::getline(rows, first);
  EXPECT_EQ(header.rfind("t,h,", 0), 0u) << header;
  EXPECT_EQ(first.rfind("0,0,", 0), 0u) << "the row at t = 0 was written before the failure";
  rows.close();
  std::remove(scenario.c_str());
  std::remove(csv.c_str());
}

// A cart at 0.5 m/s reaches the backlash limit 1 mm away exactly at t = 2 ms, an output time, and
// its damping changes there from none in the gap to KVSC in contact. The step that lands on that
// output time ends with DS on the limit: the iterations alternate between the two laws, the
// contact force coming and going, at a step below the minimum. The run takes the event there as
// the element does and goes on, and ends where a run whose output times miss the contact ends.
struct LimitCase {
  const char* name;
  const char* damping;  // KVSC, N s/m
  const char* minStep;  // s
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class StepOnAnElementsLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(StepOnAnElementsLimit, IsTakenAtTheMinimumStepAndTheRunGoesOn) {
  const LimitCase& c = GetParam();
  const auto scenario = [&](const char* interval) {
    return std::string("[solver]\nend_time = 0.02\nmax_step = 1e-3\nmin_step = ") + c.minStep +
           "\noutput_interval = " + interval +
           "\nrtol = 1e-6\natol = 1e-9\n"
           "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
           "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\nvelocity = 0.5\n"
           "[[element]]\nname = \"stop\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
           "parameters = { C = 1e4, KVSC = " +
           c.damping +
           ", DSBKLU = 0.001, DSBKLL = -0.001 }\n"
           "[output]\nsignals = [\"cart.v\", \"stop.DS\"]\n";
  };
  const RunResult onLimit = runText(scenario("1e-3"));
  EXPECT_GE(onLimit.statistics.settledAtMinimum, 1) << "the case where the step ends on the limit";
  const RunResult beside = runText(scenario("7e-4"));
  ASSERT_FALSE(onLimit.samples.empty());
  ASSERT_FALSE(beside.samples.empty());
  EXPECT_EQ(onLimit.samples.back().t, 0.02);
  EXPECT_EQ(beside.samples.back().t, 0.02);
  EXPECT_NEAR(onLimit.samples.back().values[0], beside.samples.back().values[0], 1e-4) << "cart.v";
  EXPECT_NEAR(onLimit.samples.back().values[1], beside.samples.back().values[1], 1e-6) << "DS";
}

INSTANTIATE_TEST_SUITE_P(Contact, StepOnAnElementsLimit,
                         ::testing::Values(LimitCase{"DampedContact", "10", "1e-8"},
                                           LimitCase{"StifflyDampedContact", "40", "1e-7"},
                                           // 50 N of damping at the contact: within the sliver
                                           // the velocity swings by a few tenths of its tolerance.
                                           LimitCase{"HeavilyDampedContact", "100", "1e-7"}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                           return std::string(info.param.name);
                         });

// A bell-shaped backlash damping on the gear example halves its steps from sizes that are no power
// of two times the minimum: the last halving lands a rounding above the minimum step, which the
// host counts as the minimum. It must hand the element the minimum itself, or the element rejects
// the step once more and the run ends at t = 4 ms.
TEST(HalvingDownToTheMinimumStep, EndsOnTheMinimumStepItself) {
  std::string toml = readFile(examplePath("gear_backlash_sine.toml"));
  const std::string limit = "DSBKLL = -0.005 }";
  const std::size_t at = toml.find(limit);
  ASSERT_NE(at, std::string::npos) << "the example's mesh";
  toml.replace(at, limit.size(), "DSBKLL = -0.005, KBKLEXP = 8, KBKLCND = 1.44 }");
  RunResult r;
  ASSERT_NO_THROW(r = runText(toml));
  EXPECT_GT(r.statistics.rejectedByElement, 0);
  ASSERT_FALSE(r.samples.empty());
  EXPECT_EQ(r.samples.back().t, 0.3);
}

}  // namespace
}  // namespace trelvo::sim::testing
