// The component inside the host's integration loop, checked against closed-form mechanics: the
// undamped and the damped oscillator, a normal mode of a chain, a forced response to a sine by
// name, a characteristic curve by name, and a prescribed drive pulling against an applied force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A 1 kg cart on a 10 kN/m spring: omega = 100 rad/s.
constexpr double kMass = 1.0;
constexpr double kStiffness = 1e4;
constexpr double kOmega = 100.0;

std::string solver(double end, double maxStep, double rtol = 1e-7) {
  return "[solver]\nend_time = " + numberToken(end) + "\nmax_step = " + numberToken(maxStep) +
         "\nmin_step = 1e-7\noutput_interval = " + numberToken(maxStep) +
         "\nrtol = " + numberToken(rtol) + "\natol = 1e-10\n";
}

std::string wallAndCart(double velocity = 0.0) {
  return "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
         "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1.0\nvelocity = " +
         numberToken(velocity) + "\n";
}

struct Orientation {
  const char* name;
  const char* pins;
};
// GoogleTest would print the row's bytes, padding and all; its name says which row it is.
void PrintTo(const Orientation& row, std::ostream* os) { *os << row.name; }

class LinearOscillator : public ::testing::TestWithParam<Orientation> {};

// Released from DS0 at rest, DS = DS0 cos(omega t) whichever pin the cart hangs on: a sign error in
// how rows 0 and 1 enter the node balances makes the spring push instead of pull.
TEST_P(LinearOscillator, FollowsTheClosedFormWithItsPeriodAndAmplitude) {
  const double ds0 = 0.01;
  const RunResult r = runText(solver(0.2, 1e-3) + wallAndCart() +
                                  "[[element]]\nname = \"spring\"\npins = " + GetParam().pins +
                                  "\nparameters = { C = 1e4, DS0 = 0.01 }\n"
                                  "[output]\nsignals = [\"spring.DS\", \"cart.v\"]\n",
                              true);
  const Series ds = series(r, "spring.DS");
  const Series v = series(r, "cart.v");
  ASSERT_GT(ds.t.size(), 100u);

  double worst = 0.0;
  for (std::size_t i = 0; i < ds.t.size(); ++i)
    worst = std::max(worst, std::abs(ds.v[i] - ds0 * std::cos(kOmega * ds.t[i])));
  EXPECT_LT(worst, 5e-4 * ds0);

  const auto crossings = upwardZeroCrossings(ds);
  ASSERT_GE(crossings.size(), 3u);
  for (std::size_t i = 1; i < crossings.size(); ++i)
    EXPECT_NEAR(crossings[i] - crossings[i - 1], 2 * kPi / kOmega, 1e-6);

  // Energy stays within the integrator's numerical damping.
  const double e0 = 0.5 * kStiffness * ds0 * ds0;
  for (std::size_t i = 0; i < ds.t.size(); ++i) {
    const double e = 0.5 * kMass * v.v[i] * v.v[i] + 0.5 * kStiffness * ds.v[i] * ds.v[i];
    ASSERT_NEAR(e, e0, 1e-4 * e0) << "t = " << ds.t[i];
  }
  EXPECT_EQ(r.statistics.rejectedByElement, 0) << "a linear spring never asks for a smaller step";
}

INSTANTIATE_TEST_SUITE_P(
    Pins, LinearOscillator,
    ::testing::Values(Orientation{"CartAtTR1", "{ TR1 = \"cart\", TR2 = \"wall\" }"},
                      Orientation{"CartAtTR2", "{ TR1 = \"wall\", TR2 = \"cart\" }"}),
    [](const auto& info) { return std::string(info.param.name); });

// With KVSC = 20 Ns/m (damping ratio 0.1) the energy decays as the analytic damped oscillator's.
TEST(DampedOscillator, LosesEnergyAsTheAnalyticSolution) {
  const double ds0 = 0.01, kvsc = 20.0;
  const RunResult r =
      runText(solver(0.2, 5e-4) + wallAndCart() +
              "[[element]]\nname = \"spring\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
              "parameters = { C = 1e4, KVSC = 20, DS0 = 0.01 }\n"
              "[output]\nsignals = [\"spring.DS\", \"cart.v\", \"spring.FFRC\"]\n");
  const double zeta = kvsc / (2.0 * std::sqrt(kStiffness * kMass));
  const double omegaD = kOmega * std::sqrt(1.0 - zeta * zeta);
  const double sigma = zeta * kOmega;
  auto x = [&](double t) {
    return ds0 * std::exp(-sigma * t) *
           (std::cos(omegaD * t) + sigma / omegaD * std::sin(omegaD * t));
  };
  auto xDot = [&](double t) {
    return -ds0 * std::exp(-sigma * t) * (kOmega * kOmega / omegaD) * std::sin(omegaD * t);
  };

  const Series ds = series(r, "spring.DS");
  const Series v = series(r, "cart.v");
  const Series friction = series(r, "spring.FFRC");
  ASSERT_EQ(ds.t.size(), v.t.size()) << "the element's outputs start at t = 0 as the nodes' do";
  const double e0 = 0.5 * kStiffness * ds0 * ds0;
  for (std::size_t i = 0; i < ds.t.size(); ++i) {
    const double t = ds.t[i];
    const double analytic = 0.5 * kMass * xDot(t) * xDot(t) + 0.5 * kStiffness * x(t) * x(t);
    const double simulated = 0.5 * kMass * v.v[i] * v.v[i] + 0.5 * kStiffness * ds.v[i] * ds.v[i];
    ASSERT_NEAR(simulated, analytic, 2e-4 * e0) << "t = " << t;
    // The damper's force is KVSC times the cart's velocity (DV = V1 - V2 with the cart at TR1).
    ASSERT_NEAR(friction.v[i], kvsc * v.v[i], 1e-6) << "t = " << t;
  }
  EXPECT_LT(0.5 * kStiffness * ds.v.back() * ds.v.back() + 0.5 * v.v.back() * v.v.back(),
            0.03 * e0);
}

// wall --k-- m1 --k-- m2 started in the slow normal mode, shape (1, phi): both masses swing at
// omega^2 = (k/m)(3 - sqrt 5)/2 and keep their ratio. Two elements share the node m1.
TEST(Chain, TwoMassesSwingInTheirSlowNormalMode) {
  const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
  const double a = 0.002;
  const double omega = std::sqrt(kStiffness / kMass * (3.0 - std::sqrt(5.0)) / 2.0);
  const std::string toml = solver(0.3, 5e-4) +
                           "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
                           "[[node]]\nname = \"m1\"\nkind = \"mass\"\nmass = 1\nposition = " +
                           numberToken(a) +
                           "\n"
                           "[[node]]\nname = \"m2\"\nkind = \"mass\"\nmass = 1\nposition = " +
                           numberToken(phi * a) +
                           "\n"
                           "[[element]]\nname = \"k1\"\npins = { TR1 = \"m1\", TR2 = \"wall\" }\n"
                           "parameters = { C = 1e4, DS0 = " +
                           numberToken(a) +
                           " }\n"
                           "[[element]]\nname = \"k2\"\npins = { TR1 = \"m2\", TR2 = \"m1\" }\n"
                           "parameters = { C = 1e4, DS0 = " +
                           numberToken((phi - 1.0) * a) +
                           " }\n"
                           "[output]\nsignals = [\"m1.x\", \"m2.x\", \"k2.DS\"]\n";
  const RunResult r = runText(toml);
  const Series x1 = series(r, "m1.x"), x2 = series(r, "m2.x"), ds2 = series(r, "k2.DS");
  for (std::size_t i = 0; i < x1.t.size(); ++i) {
    const double c = std::cos(omega * x1.t[i]);
    ASSERT_NEAR(x1.v[i], a * c, 1e-3 * a) << "t = " << x1.t[i];
    ASSERT_NEAR(x2.v[i], phi * a * c, 1e-3 * a) << "t = " << x1.t[i];
  }
  // The element's own state agrees with the node positions the host integrates.
  for (std::size_t i = 0; i < ds2.t.size(); ++i) ASSERT_NEAR(ds2.v[i], x2.v[i] - x1.v[i], 1e-9);
}

// FEXT names the host's sine "shaker"; the element reads it at every evaluation. After the
// transient the cart follows with the textbook amplitude of the forced, damped oscillator.
TEST(ExternalForceByName, SineGivesTheSteadyStateAmplitude) {
  const double f0 = 10.0, frequency = 12.0, kvsc = 20.0;
  const RunResult r =
      runText(solver(1.0, 5e-4, 1e-6) + wallAndCart() +
              "[[quantity]]\nname = \"shaker\"\nkind = \"sine\"\namplitude = 10\nfrequency = 12\n"
              "[[element]]\nname = \"mount\"\npins = { TR1 = \"wall\", TR2 = \"cart\" }\n"
              "parameters = { C = 1e4, KVSC = 20, FEXT = \"shaker\" }\n"
              "[output]\nsignals = [\"cart.x\", \"mount.FEXT_VAL\"]\n");
  const double w = 2 * kPi * frequency;
  const double amplitude = f0 / std::hypot(kStiffness - kMass * w * w, kvsc * w);
  const Series x = series(r, "cart.x"), force = series(r, "mount.FEXT_VAL");
  double peak = 0.0;
  for (std::size_t i = 0; i < x.t.size(); ++i)
    if (x.t[i] > 0.7) peak = std::max(peak, std::abs(x.v[i]));
  EXPECT_NEAR(peak, amplitude, 0.01 * amplitude);
  for (std::size_t i = 0; i < force.t.size(); ++i)
    ASSERT_NEAR(force.v[i], f0 * std::sin(w * force.t[i]), 1e-9) << "t = " << force.t[i];
}

// FSTFCH names a two-point table y = 10 kN/m * x: the element's force comes from the host's curve,
// explicitly through the right-hand side, and the cart must swing with the period of C = 10 kN/m.
TEST(CharacteristicCurveByName, LinearTableSwingsLikeTheLinearSpring) {
  const RunResult r =
      runText(solver(0.2, 5e-4, 1e-6) + wallAndCart() +
                  "[[curve]]\nname = \"table\"\nx = [-1.0, 1.0]\ny = [-1e4, 1e4]\n"
                  "[[element]]\nname = \"spring\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
                  "parameters = { FSTFCH = \"table\", DS0 = 0.01 }\n"
                  "[output]\nsignals = [\"spring.DS\", \"spring.FSTFCH_VAL\"]\n",
              true);
  const Series ds = series(r, "spring.DS"), curve = series(r, "spring.FSTFCH_VAL");
  const auto crossings = upwardZeroCrossings(ds);
  ASSERT_GE(crossings.size(), 2u);
  for (std::size_t i = 1; i < crossings.size(); ++i)
    EXPECT_NEAR(crossings[i] - crossings[i - 1], 2 * kPi / kOmega, 1e-5);
  for (std::size_t i = 0; i < ds.t.size(); ++i) ASSERT_NEAR(curve.v[i], 1e4 * ds.v[i], 1e-9);
}

// A drive at 0.1 m/s pulls the cart through a critically damped spring against an applied 20 N:
// at steady state the cart moves with the drive and the spring holds 20 N, DS = 2 mm.
TEST(PrescribedDrive, PullsAgainstAnAppliedForce) {
  const RunResult r =
      runText(solver(0.3, 5e-4, 1e-6) +
              "[[node]]\nname = \"drive\"\nkind = \"prescribed\"\nvelocity = 0.1\n"
              "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\n"
              "[[force]]\nnode = \"cart\"\nvalue = -20\n"
              "[[element]]\nname = \"rope\"\npins = { TR1 = \"drive\", TR2 = \"cart\" }\n"
              "parameters = { C = 1e4, KVSC = 200 }\n"
              "[output]\nsignals = [\"cart.v\", \"rope.DS\", \"rope.DF\", \"drive.x\"]\n");
  const Sample& last = r.samples.back();
  EXPECT_NEAR(last.values[0], 0.1, 1e-6);
  EXPECT_NEAR(last.values[1], 0.002, 1e-8);
  EXPECT_NEAR(last.values[2], 20.0, 1e-4);
  EXPECT_NEAR(last.values[3], 0.1 * 0.3, 1e-12) << "the drive's position is the integral of v(t)";
}

}  // namespace
}  // namespace trelvo::sim::testing
