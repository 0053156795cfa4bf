// The summary's ranges are those of the run, not of its rows: the minimum and maximum of each
// signal over every accepted step, the rows' own beside them, and a warning when the rows miss a
// peak that the steps between them reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

RunOptions options() {
  RunOptions o;
  o.componentPath = componentPath();
  return o;
}

// The extremes of a column over the rows that have a value.
std::pair<double, double> extremes(const RunResult& r, std::size_t c) {
  double low = INFINITY, high = -INFINITY;
  for (const Sample& row : r.samples)
    if (!std::isnan(row.values[c])) {
      low = std::min(low, row.values[c]);
      high = std::max(high, row.values[c]);
    }
  return {low, high};
}

struct Sampling {
  const char* name;
  const char* example;
  double outputInterval;  // 0: as the example has it
  bool missesAPeak;
};
void PrintTo(const Sampling& c, std::ostream* os) { *os << c.name; }

class Ranges : public ::testing::TestWithParam<Sampling> {};

// Whatever the output interval, the ranges are those of a run that writes every step, bit for
// bit; the rows' own ranges are those of the rows.
TEST_P(Ranges, AreOverEveryAcceptedStep) {
  const Sampling& c = GetParam();
  Scenario s = loadScenarioFile(examplePath(c.example));
  if (c.outputInterval > 0.0) s.solver.outputInterval = c.outputInterval;
  const RunResult sampled = simulate(s, options());
  RunOptions every = options();
  every.everyStep = true;
  const RunResult stepped = simulate(s, every);
  ASSERT_EQ(sampled.columns, stepped.columns);
  for (std::size_t col = 0; col < sampled.columns.size(); ++col) {
    const auto [low, high] = extremes(stepped, col);
    EXPECT_EQ(sampled.ranges[col].min, low) << sampled.columns[col];
    EXPECT_EQ(sampled.ranges[col].max, high) << sampled.columns[col];
    const auto [rowLow, rowHigh] = extremes(sampled, col);
    EXPECT_EQ(sampled.ranges[col].sampledMin, rowLow) << sampled.columns[col];
    EXPECT_EQ(sampled.ranges[col].sampledMax, rowHigh) << sampled.columns[col];
  }
  const auto warned = [](const RunResult& r) {
    return std::any_of(r.warnings.begin(), r.warnings.end(), [](const std::string& w) {
      return w.find("miss the peak") != std::string::npos;
    });
  };
  EXPECT_EQ(warned(sampled), c.missesAPeak);
  EXPECT_FALSE(warned(stepped)) << "every step is a row";
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Ranges,
    ::testing::Values(
        // The sled's buffer: 400 N at the contact, 270 N at the nearest output time.
        Sampling{"AnImpactBetweenCoarseRows", "end_stop.toml", 1e-2, true},
        Sampling{"TheImpactAtItsOwnRows", "end_stop.toml", 0.0, false},
        Sampling{"ABacklashContact", "backlash_contact.toml", 0.0, false},
        Sampling{"ASmoothOscillation", "linear_oscillator.toml", 2e-2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The summary names the signal, by how much its rows miss, and what writes the steps.
TEST(Ranges, MissedPeakIsToldInTheSummary) {
  const std::string scenario = temporaryPath("coarse_stop.toml");
  std::string text = readFile(examplePath("end_stop.toml"));
  const std::string interval = "output_interval = 1e-4";
  text.replace(text.find(interval), interval.size(), "output_interval = 1e-2");
  std::ofstream(scenario) << text;
  const Invocation r = trelvoSim({scenario});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string warning =
      "the rows at the output times miss the peak of buffer.DF by 34 % (270.3 of 407.9 N): the "
      "steps there were much finer than output_interval = 0.01 s; the summary's min and max are "
      "over every step, and --every-step or a smaller output_interval writes them";
  EXPECT_NE(r.err.find("trelvo-sim: warning: " + warning + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("warning    " + warning + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("min (all steps)  max (all steps)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("407.868541"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace trelvo::sim::testing
