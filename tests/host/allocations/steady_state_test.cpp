// A run in its steady state uses no heap: stepping a network from one point to the next allocates
// what the row it returns needs and nothing per step, iteration, element call or factorisation,
// for the dense, band and bordered band solvers, through zone limits and halved steps, with host
// quantities and characteristic curves. This program replaces malloc and its kin with counting
// ones (glibc's own underneath), which the component and the global-memory stand-in use too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "../host_test_support.h"
#include "counting_allocator.h"

namespace trelvo::sim::testing {
namespace {

std::string chainOf(int masses) {
  std::string toml =
      "[solver]\nend_time = 0.2\nrtol = 1e-6\natol = 1e-9\n[[node]]\nname = \"n0\"\nkind = "
      "\"fixed\"\n";
  for (int i = 1; i <= masses; ++i) {
    const std::string n = std::to_string(i), before = std::to_string(i - 1);
    toml += "[[node]]\nname = \"n" + n + "\"\nkind = \"mass\"\nmass = 1\n";
    if (i == masses) toml += "velocity = 0.1\n";
    toml += "[[element]]\nname = \"e" + n + "\"\npins = { TR1 = \"n" + n + "\", TR2 = \"n" +
            before + "\" }\nparameters = { C = 1e4, KVSC = 1, DSBKLU = 1e-4, DSBKLL = -1e-4 }\n";
  }
  return toml + "[output]\nsignals = [\"n1.v\"]\n";
}

// A hub on a wall, with a mass on each of its legs: the legs' velocities all see the hub's, which
// the linear solver takes out of the band as a border.
std::string starOf(int legs) {
  std::string toml =
      "[solver]\nend_time = 0.2\nrtol = 1e-6\natol = 1e-9\n[[node]]\nname = \"wall\"\nkind = "
      "\"fixed\"\n[[node]]\nname = \"hub\"\nkind = \"mass\"\nmass = 1\nvelocity = 0.1\n"
      "[[element]]\nname = \"anchor\"\npins = { TR1 = \"hub\", TR2 = \"wall\" }\n"
      "parameters = { C = 100, KVSC = 0.01, DSBKLU = 1e-4, DSBKLL = -1e-4 }\n";
  for (int i = 0; i < legs; ++i) {
    const std::string leg = "m" + std::to_string(i);
    toml += "[[node]]\nname = \"" + leg +
            "\"\nkind = \"mass\"\nmass = 0.1\n[[element]]\nname = \"e" + std::to_string(i) +
            "\"\npins = { TR1 = \"" + leg +
            "\", TR2 = \"hub\" }\nparameters = { C = 100, KVSC = 0.01, DSBKLU = 1e-4, DSBKLL = "
            "-1e-4 }\n";
  }
  return toml + "[output]\nsignals = [\"hub.v\"]\n";
}

struct Case {
  const char* name;
  Scenario scenario;
  LinearSolver::Kind solver;
};

// Each case stepped to 10 ms, then once over 1 ms and once over 100 ms: both spans allocate the
// same, which is what the returned row needs.
TEST(SteadyState, SteppingAllocatesNothingPerStep) {
  const Case cases[] = {
      {"backlash contact (dense)", loadScenarioFile(examplePath("backlash_contact.toml")),
       LinearSolver::Kind::Dense},
      {"two-mass chain with tables (dense)", loadScenarioFile(examplePath("two_mass_chain.toml")),
       LinearSolver::Kind::Dense},
      {"characteristic curve (dense)", loadScenarioFile(examplePath("characteristic_curve.toml")),
       LinearSolver::Kind::Dense},
      {"chain of 30 with play (band)", parseScenario(chainOf(30), "chain.toml"),
       LinearSolver::Kind::Banded},
      {"star of 60 legs with play (bordered band)", parseScenario(starOf(60), "star.toml"),
       LinearSolver::Kind::BorderedBand},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.componentPath = componentPath();
    Simulation run(c.scenario, options);
    run.advanceTo(0.01);
    const long row = counting::allocationsDuring([&] { run.advanceTo(run.time() + 1e-3); });
    const double from = run.time();
    const long span = counting::allocationsDuring([&] { run.advanceTo(from + 0.1); });
    const RunResult r = run.finish();
    const long steps = r.statistics.accepted;
    EXPECT_EQ(r.statistics.linearSolver, c.solver) << c.name;
    EXPECT_GT(steps, 50) << c.name << ": the span must hold many steps";
    EXPECT_LE(row, 4) << c.name << ": a 1 ms span";
    EXPECT_EQ(span, row) << c.name << ": a 100 ms span of " << steps << " steps in all";
  }
}

}  // namespace
}  // namespace trelvo::sim::testing
