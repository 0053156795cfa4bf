// A cart thrown through a backlash gap: free flight is exact, the contact is located to the
// minimum step by the element's step rejections, and the bounce and a second step follow from
// energy and the contact's half period.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "commands/cli.h"
#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Throw {
  const char* name;
  double velocity;  // m/s; the sign says which limit is hit first
  double minStep;   // s
};
// GoogleTest would print the row's bytes, padding and all; its name says which row it is.
void PrintTo(const Throw& row, std::ostream* os) { *os << row.name; }

class BacklashContact : public ::testing::TestWithParam<Throw> {};

// Gap +-2 mm, no rigidity inside, C = 10 kN/m beyond; 1 kg cart starting at DS = 0.
TEST_P(BacklashContact, FlightContactAndBounce) {
  const Throw p = GetParam();
  const double gap = 0.002, omega = 100.0;
  const std::string toml =
      "[solver]\nend_time = 0.06\nmax_step = 5e-4\nmin_step = " + numberToken(p.minStep) +
      "\noutput_interval = 1e-3\nrtol = 1e-6\natol = 1e-10\n"
      "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
      "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\nvelocity = " +
      numberToken(p.velocity) +
      "\n"
      "[[element]]\nname = \"stop\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
      "parameters = { C = 1e4, DSBKLU = 0.002, DSBKLL = -0.002, CBKL = 0 }\n"
      "[output]\nsignals = [\"stop.DS\", \"stop.DF\", \"cart.v\"]\n";
  const RunResult r = runText(toml, true);
  const Series ds = series(r, "stop.DS"), force = series(r, "stop.DF"), v = series(r, "cart.v");
  const double speed = std::abs(p.velocity);
  const double sign = p.velocity > 0 ? 1.0 : -1.0;
  const double contact = gap / speed;

  // Free flight: no force and DS = v t to rounding, up to the contact.
  std::size_t first = 0;
  while (first < ds.t.size() && sign * ds.v[first] < gap) {
    ASSERT_EQ(force.v[first], 0.0) << "t = " << ds.t[first];
    ASSERT_NEAR(ds.v[first], p.velocity * ds.t[first], 1e-15) << "t = " << ds.t[first];
    ++first;
  }
  ASSERT_LT(first, ds.t.size()) << "the cart never reached the spring";
  // The first accepted step beyond the limit is a minimum step that ends within one minimum step
  // of the true contact.
  EXPECT_GE(ds.t[first], contact);
  EXPECT_LE(ds.t[first], contact + p.minStep * (1 + 1e-6));
  EXPECT_DOUBLE_EQ(ds.h[first], p.minStep);
  EXPECT_GT(r.statistics.rejectedByElement, 0);
  EXPECT_DOUBLE_EQ(r.statistics.smallestStep, p.minStep);

  // In contact for half a period, then released with the speed it came with.
  std::size_t release = first;
  while (release < ds.t.size() && sign * ds.v[release] >= gap) ++release;
  ASSERT_LT(release, ds.t.size()) << "the cart never left the spring";
  EXPECT_NEAR(ds.t[release], contact + kPi / omega, 1e-5);
  EXPECT_NEAR(v.v[release + 1], -p.velocity, 1e-5 * speed);
  const double peak = *std::max_element(ds.v.begin(), ds.v.end(),
                                        [&](double a, double b) { return sign * a < sign * b; });
  EXPECT_NEAR(sign * peak, gap + speed / omega, 1e-6);

  // Back through the gap in free flight, onto the other limit.
  std::size_t other = release;
  while (other < ds.t.size() && sign * ds.v[other] > -gap) {
    ASSERT_EQ(force.v[other], 0.0) << "t = " << ds.t[other];
    ++other;
  }
  ASSERT_LT(other, ds.t.size());
  EXPECT_NEAR(ds.t[other], contact + kPi / omega + 2 * gap / speed, 2e-5);
  for (const HostMessage& m : r.messages) ADD_FAILURE() << "unexpected message: " << m.text;
}

INSTANTIATE_TEST_SUITE_P(Throws, BacklashContact,
                         ::testing::Values(Throw{"UpperLimit", 0.3, 1e-7},
                                           Throw{"LowerLimit", -0.3, 1e-7},
                                           Throw{"CoarseMinimumStep", 0.3, 1e-5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The example's second step: the cart's 0.5 J are used up in the spring to 3 mm and in the stiff
// step beyond, so the deepest DS follows from energy; both limits are met by halving.
TEST(SecondStep, StopsWhereTheEnergyIsUsedUp) {
  const Scenario s = loadScenarioFile(examplePath("second_step.toml"));
  RunOptions options;
  options.componentPath = componentPath();
  const RunResult r = simulate(s, options);
  const Series ds = series(r, "buffer.DS");
  // 0.5 = 0.5 C (2 mm)^2 + 20 N d + 0.5 CSTP d^2
  const double d = (-20.0 + std::sqrt(400.0 + 4.0 * 5e4 * 0.48)) / 1e5;
  EXPECT_NEAR(*std::max_element(ds.v.begin(), ds.v.end()), 0.003 + d, 2e-6);
  EXPECT_GT(r.statistics.rejectedByElement, 20);
  EXPECT_DOUBLE_EQ(r.statistics.smallestStep, s.solver.minStep);
}

// The tests' step guard holds for runs that build their own options too, and stops a run as one
// that cannot go on, at the step where it is exceeded.
TEST(StepGuard, StopsARunThatTakesMoreAttemptedSteps) {
  RunOptions options;
  EXPECT_EQ(kStepGuard, options.maxSteps);
  options.componentPath = componentPath();
  options.maxSteps = 50;
  try {
    simulate(loadScenarioFile(examplePath("second_step.toml")), options);
    ADD_FAILURE() << "the run went past the guard";
  } catch (const SimulationError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("more than 50 attempted steps"))
        << e.what();
  }
}

}  // namespace
}  // namespace trelvo::sim::testing

namespace trelvo::sim::testing {
namespace {

// A range narrower than what the cart covers in one minimum step is jumped over: the element
// accepts the jump at the minimum step and warns, naming the instance the host told it.
TEST(BacklashJumpedOver, WarningNamesTheInstanceAndIsPrinted) {
  const std::string path = temporaryPath("jump.toml");
  std::ofstream(path)
      << "[solver]\nend_time = 2e-5\nmax_step = 1e-6\nmin_step = 1e-6\n"
         "output_interval = 1e-6\n"
         "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
         "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\nvelocity = 10\n"
         "[[element]]\nname = \"narrow stop\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
         "parameters = { C = 1e4, DSBKLU = 1e-6, DSBKLL = -1e-6, DS0 = -4e-6 }\n";
  RunOptions options;
  options.componentPath = componentPath();
  const RunResult r = simulate(loadScenarioFile(path), options);
  // The element judges the jump afresh at every evaluation of the step, so each Newton iteration
  // of that one step brings the same warning.
  ASSERT_FALSE(r.messages.empty());
  for (const HostMessage& m : r.messages) {
    EXPECT_EQ(m.code, TRELVO1_MESSAGE_WARNING);
    EXPECT_EQ(m.text, r.messages[0].text);
  }
  EXPECT_EQ(r.messages[0].text.rfind(
                "Trelvo1 - narrow stop : Backlash range not hit due to hmin at t = ", 0),
            0u)
      << r.messages[0].text;

  std::ostringstream out, err;
  EXPECT_EQ(runMain({"trelvo-sim", path, "--component", componentPath(), "-q"}, out, err), kExitOk);
  EXPECT_NE(err.str().find("message (warning): Trelvo1 - narrow stop : Backlash range not hit"),
            std::string::npos)
      << err.str();
  std::remove(path.c_str());
}

}  // namespace
}  // namespace trelvo::sim::testing
