// A run stepped from point to point by its caller, as a co-simulation master steps it: the same
// numbers as the whole run where the points are the same, inputs that change between points, and
// the calls that cannot be served.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

RunOptions options() {
  RunOptions o;
  o.componentPath = componentPath();
  return o;
}

// Stepped to each output time, a run gives the whole run's rows bit for bit: the steps between
// the points and the landings on them are the same.
TEST(SteppedRun, LandsOnTheOutputTimesWithTheWholeRunsNumbers) {
  for (const char* example : {"backlash_contact.toml", "two_mass_chain.toml"}) {
    const Scenario s = loadScenarioFile(examplePath(example));
    const RunResult whole = simulate(s, options());
    Simulation stepped(s, options());
    ASSERT_EQ(stepped.columns(), whole.columns);
    const Sample first = stepped.startSample();
    for (std::size_t c = 0; c < first.values.size(); ++c) {
      const double a = first.values[c], b = whole.samples.front().values[c];
      EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << example << " column " << c;
    }
    for (std::size_t k = 1; k < whole.samples.size(); ++k) {
      const Sample& expected = whole.samples[k];
      const Sample row = stepped.advanceTo(expected.t);
      ASSERT_EQ(row.t, expected.t);
      EXPECT_EQ(stepped.time(), expected.t);
      for (std::size_t c = 0; c < row.values.size(); ++c)
        ASSERT_EQ(row.values[c], expected.values[c])
            << example << " t = " << row.t << " " << whole.columns[c];
    }
    EXPECT_EQ(stepped.finish().statistics.accepted, whole.statistics.accepted) << example;
  }
}

// A stepped run hands its sample sink the rows it samples: stepped to the output times, those of
// the whole run, and with every_step each accepted step's as the whole run has them.
TEST(SteppedRun, HandsItsSinkTheWholeRunsRows) {
  struct Rows : SampleSink {
    std::vector<Sample> rows;
    void begin(const std::vector<std::string>&) override {}
    void add(const Sample& row) override { rows.push_back(row); }
  };
  const Scenario s = loadScenarioFile(examplePath("backlash_contact.toml"));
  for (const bool everyStep : {false, true}) {
    RunOptions o = options();
    o.everyStep = everyStep;
    const RunResult whole = simulate(s, o);
    Rows sink;
    o.sampleSink = &sink;
    Simulation stepped(s, o);
    // The output times, as the whole run lands on them.
    for (long k = 1; stepped.time() < s.solver.endTime; ++k)
      stepped.advanceTo(
          std::min(s.solver.endTime, static_cast<double>(k) * s.solver.outputInterval));
    ASSERT_EQ(sink.rows.size() + 1, whole.samples.size()) << "every_step " << everyStep;
    for (std::size_t k = 0; k < sink.rows.size(); ++k) {
      ASSERT_EQ(sink.rows[k].t, whole.samples[k + 1].t) << k;
      ASSERT_EQ(sink.rows[k].values, whole.samples[k + 1].values) << k;
    }
  }
}

// A prescribed velocity that its caller changes between two points: the drive follows at once,
// and the integration starts afresh there instead of failing on the jump.
TEST(SteppedRun, TakesAChangedInputFromThePointOn) {
  Scenario s = parseScenario(
      "[solver]\nend_time = 0.1\nmax_step = 1e-3\nmin_step = 1e-9\noutput_interval = 1e-3\n"
      "[[quantity]]\nname = \"drive\"\nkind = \"constant\"\nvalue = 0.1\n"
      "[[node]]\nname = \"hand\"\nkind = \"prescribed\"\nvelocity = \"drive\"\n"
      "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\n"
      "[[element]]\nname = \"spring\"\npins = { TR1 = \"hand\", TR2 = \"cart\" }\n"
      "parameters = { C = 1e4, KVSC = 200 }\n"
      "[output]\nsignals = [\"hand.v\", \"cart.v\", \"spring.DF\"]\n",
      "drive.toml");
  Simulation run(s, options());
  EXPECT_EQ(run.advanceTo(0.01).values[0], 0.1);
  s.quantities[0].value = 0.3;
  run.restart();
  const Sample after = run.advanceTo(0.011);
  EXPECT_EQ(after.values[0], 0.3);
  // The cart takes up the new speed through the spring.
  Sample late = after;
  for (int k = 12; k <= 100; ++k) late = run.advanceTo(k * 1e-3);
  EXPECT_NEAR(late.values[1], 0.3, 1e-3);
  EXPECT_THROW(run.advanceTo(0.05), SimulationError) << "a point behind the run";
}

}  // namespace
}  // namespace trelvo::sim::testing
