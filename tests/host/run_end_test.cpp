// How a run ends when it cannot or must not go on: stopped from outside between two attempted
// steps, and hostile numbers that end it with the time and the cause instead of a loop.
#include <gtest/gtest.h>

#include <string>

#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

RunOptions options() {
  RunOptions o;
  o.componentPath = componentPath();
  return o;
}

// The cart through the backlash gap: accepted steps and the element's rejections between them.
Scenario contact() { return loadScenarioFile(examplePath("backlash_contact.toml")); }

// The poll comes before every attempted step, accepted or rejected, and once before the first.
TEST(StoppedFromOutside, IsAskedBeforeEveryAttemptedStep) {
  RunOptions o = options();
  long polls = 0;
  o.interrupted = [&polls] {
    ++polls;
    return false;
  };
  const RunResult r = simulate(contact(), o);
  ASSERT_GT(r.statistics.rejectedByElement, 0) << "the case must hold rejected steps";
  EXPECT_EQ(polls, r.statistics.accepted + r.statistics.rejected() + 1);
}

// Stopped at the n-th poll, the run ends with the time of its last accepted point, and what it
// did up to there is told; it cannot be stepped again.
TEST(StoppedFromOutside, EndsAtTheLastAcceptedPoint) {
  for (const long stopAt : {1L, 2L, 50L, 400L}) {
    RunOptions o = options();
    long polls = 0;
    o.interrupted = [&] { return ++polls == stopAt; };
    std::vector<Sample> rows;
    struct Rows : SampleSink {
      std::vector<Sample>& into;
      explicit Rows(std::vector<Sample>& r) : into(r) {}
      void begin(const std::vector<std::string>&) override {}
      void add(const Sample& row) override { into.push_back(row); }
    } sink(rows);
    o.sampleSink = &sink;
    o.everyStep = true;
    o.recordSteps = true;
    const Scenario scenario = contact();  // the run keeps a reference to it
    Simulation run(scenario, o);
    double reached = -1.0;
    try {
      run.run();
      ADD_FAILURE() << "stop at poll " << stopAt << ": the run went to its end";
    } catch (const RunInterrupted& e) {
      reached = e.time;
      EXPECT_EQ(std::string(e.what()), "interrupted at t = " + numberToken(e.time) + " s");
    }
    EXPECT_EQ(polls, stopAt);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(reached, rows.back().t) << "stop at poll " << stopAt;
    EXPECT_EQ(reached, run.time());
    const RunResult r = run.finish();
    EXPECT_EQ(static_cast<long>(r.steps.size()), stopAt - 1) << "the attempts before the stop";
    EXPECT_THROW(run.advanceTo(1.0), RunInterrupted) << "a stopped run is not stepped again";
  }
}

// A run stepped by its caller is polled too.
TEST(StoppedFromOutside, StopsARunSteppedByItsCaller) {
  RunOptions o = options();
  bool stop = false;
  o.interrupted = [&stop] { return stop; };
  const Scenario scenario = contact();  // the run keeps a reference to it
  Simulation run(scenario, o);
  run.advanceTo(0.01);
  stop = true;
  EXPECT_THROW(run.advanceTo(0.02), RunInterrupted);
  EXPECT_EQ(run.time(), 0.01);
}

}  // namespace
}  // namespace trelvo::sim::testing
