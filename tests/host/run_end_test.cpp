// How a run ends when it cannot or must not go on: stopped from outside between two attempted
// steps, and hostile numbers that end it with the time and the cause instead of a loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    const Scenario scenario = contact();  // outlives the run, as it must
    Simulation run(scenario, o);
    double reached = -1.0;
    try {
      run.run();
      ADD_FAILURE() << "stop at poll " << stopAt << ": the run went to its end";
    } catch (const RunInterrupted& e) {
      reached = e.time;
      char text[64];
      std::snprintf(text, sizeof text, "interrupted at t = %.9g s", e.time);
      EXPECT_EQ(std::string(e.what()), text);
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
  const Scenario scenario = contact();
  Simulation run(scenario, o);
  run.advanceTo(0.01);
  stop = true;
  EXPECT_THROW(run.advanceTo(0.02), RunInterrupted);
  EXPECT_EQ(run.time(), 0.01);
}

// A cart on a spring to a wall with one number pushed to the edge of the doubles. Each run ends
// on its own within a few dozen steps, either through or with exit status 3 naming the time and the
// cause, and never by the tests' step guard (whose message counts attempted steps). The velocity
// of 1e300 once looped for minutes at t = 1.5625e-09 s.
struct Hostile {
  const char* name;
  const char* cart;   // the cart's keys
  const char* extra;  // tables after the cart
  int code;
  const char* cause;  // in the message of a run that fails
};
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

class HostileNumbers : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileNumbers, EndTheRunWithItsCause) {
  const Hostile& c = GetParam();
  const std::string scenario = temporaryPath(std::string("hostile_") + c.name + ".toml");
  std::ofstream(scenario) << "[solver]\nend_time = 0.1\n"
                             "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
                             "[[node]]\nname = \"cart\"\nkind = \"mass\"\n"
                          << c.cart << "\n"
                          << c.extra
                          << "\n[[element]]\nname = \"spring\"\n"
                             "pins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
                             "parameters = { C = 1e4 }\n";
  const Invocation r = trelvoSim({scenario, "-q"});
  EXPECT_EQ(r.code, c.code) << r.err;
  EXPECT_EQ(r.err.find("attempted steps"), std::string::npos) << r.err;
  if (c.code != 0) {
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" at t = "), std::string::npos) << r.err;
  }
}

constexpr const char* kOverflow = "no longer finite numbers";
INSTANTIATE_TEST_SUITE_P(
    Edges, HostileNumbers,
    ::testing::Values(
        Hostile{"Velocity1e300", "mass = 1\nvelocity = 1e300", "", 3, kOverflow},
        Hostile{"VelocityNearTheLargestDouble", "mass = 1\nvelocity = 1.7e308", "", 3, kOverflow},
        Hostile{"Velocity1e200", "mass = 1\nvelocity = 1e200", "", 3, "do not converge"},
        Hostile{"Position1e308", "mass = 1\nposition = 1e308", "", 3, kOverflow},
        Hostile{"PositionMinus1e308", "mass = 1\nposition = -1e308", "", 3, kOverflow},
        // So light that the spring's period is 1e-152 s: the steps at the minimum step damp the
        // motion out, as implicit steps far beyond a period do.
        Hostile{"Mass1e300Thrown", "mass = 1e-300\nvelocity = 1", "", 0, ""},
        Hostile{"Mass1e300Released", "mass = 1e-300\nposition = 0.01", "", 0, ""},
        Hostile{"Force1e300", "mass = 1", "[[force]]\nnode = \"cart\"\nvalue = 1e300", 3,
                "do not converge"},
        Hostile{"ForceOnAMassOf1e300", "mass = 1e-300", "[[force]]\nnode = \"cart\"\nvalue = 1e300",
                3, "do not converge"}),
    [](const auto& info) { return std::string(info.param.name); });

// A cart on a spring that a force beyond any reason hits at t = 0.3 s: the run fails there.
const char* const kFailsAtAStep =
    "title = \"fails\"\n[solver]\nend_time = 1.0\noutput_interval = 1e-3\nmin_step = 1e-9\n"
    "[[quantity]]\nname = \"push\"\nkind = \"table\"\nt = [0.0, 0.3, 0.3001]\n"
    "value = [0.0, 0.0, 1e300]\n"
    "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
    "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\nvelocity = 0.5\n"
    "[[force]]\nnode = \"cart\"\nvalue = \"push\"\n"
    "[[element]]\nname = \"spring\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
    "parameters = { C = 1e4, KVSC = 2 }\n";

// A run that fails at a step says so last, after its summary up to the failure, the rows the CSV
// holds up to there and the picture of them.
TEST(FailedRun, TellsItsSummaryRowsAndPictureUpToTheFailure) {
  const std::string scenario = temporaryPath("fails_at_a_step.toml");
  const std::string csv = temporaryPath("fails_at_a_step.csv");
  const std::string png = temporaryPath("fails_at_a_step.png");
  std::ofstream(scenario) << kFailsAtAStep;
  std::vector<std::string> args{scenario, "-o", csv};
#if !defined(_WIN32)
  // A stand-in for gnuplot that keeps the script and draws a token picture.
  const std::string kept = temporaryPath("fails_at_a_step.gp");
  const std::string gnuplot = temporaryPath("fails_gnuplot.sh");
  std::ofstream(gnuplot) << "#!/bin/sh\ncp \"$1\" \"" << kept
                         << "\"\nout=$(sed -n \"s/^set output '\\(.*\\)'$/\\1/p\" \"$1\")\n"
                            "echo picture > \"$out\"\n";
  std::filesystem::permissions(gnuplot, std::filesystem::perms::owner_all);
  setenv("TRELVO_GNUPLOT", gnuplot.c_str(), 1);
  args.insert(args.end(), {"--plot", png});
#endif
  const Invocation r = trelvoSim(args);
#if !defined(_WIN32)
  unsetenv("TRELVO_GNUPLOT");
  EXPECT_EQ(readFile(png), "picture\n");
  EXPECT_NE(readFile(kept).find("set multiplot layout 4,1 title 'fails (failed at t = 0.3 s)'"),
            std::string::npos)
      << readFile(kept);
  EXPECT_NE(r.out.find("plot       " + png + " (up to the failure)\n"), std::string::npos) << r.out;
#endif
  EXPECT_EQ(r.code, kExitSimulation) << r.err;
  EXPECT_NE(r.out.find("simulated  0 ... 0.3 s of 1 s, where the run ended, in "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("signal     min (all steps)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("csv        " + csv + " (301 rows, up to t = 0.3 s where the run failed)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("trelvo-sim: Newton iterations do not converge at the minimum step at t = "
                       "0.300000001 s\n"),
            std::string::npos)
      << r.err;
  const std::string rows = readFile(csv);
  EXPECT_EQ(rows.substr(rows.rfind('\n', rows.size() - 2) + 1, 4), "0.3,") << "the last row";
}

}  // namespace
}  // namespace trelvo::sim::testing
