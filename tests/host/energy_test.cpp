// Where the energy goes: the stored energy against the integral of the element's own force, the
// energy signals as [output] offers them, and the balance closing on the examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bits.h"
#include "host_test_support.h"
#include "run/characteristic.h"

namespace trelvo::sim::testing {
namespace {

struct LawCase {
  const char* name;
  std::string parameters;  // keyword settings, as in a scenario
  double ds;               // where the energy is read
};

// gtest prints parameters by name; their padding bytes are nobody's business.
void PrintTo(const LawCase& c, std::ostream* os) { *os << c.name; }

// The trapezoidal integral of FSTF from 0 to ds, FSTF as the element computes it.
double integralOfForce(const std::string& text, double ds) {
  CharacteristicOptions options;
  options.componentPath = componentPath();
  options.parameterText = text;
  options.from = std::min(0.0, ds);
  options.to = std::max(0.0, ds);
  options.points = 40001;
  options.outputs = {"FSTF"};
  CharacteristicTable curve = sweepCharacteristic(options);
  std::sort(curve.rows.begin(), curve.rows.end());
  double sum = 0.0;
  for (std::size_t i = 1; i < curve.rows.size(); ++i)
    sum +=
        0.5 * (curve.rows[i][2] + curve.rows[i - 1][2]) * (curve.rows[i][0] - curve.rows[i - 1][0]);
  return ds < 0 ? -sum : sum;
}

class StoredEnergy : public ::testing::TestWithParam<LawCase> {};

// The element starts at DS0 = ds (the cart is placed there), so the energy at t = 0 is what its
// laws store there; a wrong potential, a zone shift left out or a sign error shows against the
// integral of the force it actually exerts.
TEST_P(StoredEnergy, IsTheIntegralOfTheElementsForce) {
  const LawCase& c = GetParam();
  const std::string ds = numberToken(c.ds);
  const RunResult r = runText(
      "[solver]\nend_time = 1e-4\nmax_step = 1e-5\n"
      "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
      "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\n"
      "[[element]]\nname = \"spring\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
      "parameters = { " +
      c.parameters + ", DS0 = " + ds +
      " }\n"
      "[output]\nsignals = [\"spring.stored_energy\", \"spring.DS\"]\n");
  const double stored = r.samples.front().values[0];
  // The element's own parameter text for the same laws.
  std::string text;
  {
    const Scenario s = parseScenario(
        "[solver]\nend_time = 1\n[[node]]\nname = \"n\"\nkind = \"fixed\"\n"
        "[[node]]\nname = \"m\"\nkind = \"fixed\"\n"
        "[[element]]\nname = \"e\"\npins = { TR1 = \"n\", TR2 = \"m\" }\nparameters = { " +
            c.parameters + " }\n",
        "laws.toml");
    ComponentLibrary component(componentPath());
    text = parameterText(s.elements.front(), Catalogue::read(component));
  }
  const double expected = integralOfForce(text, c.ds);
  EXPECT_NEAR(stored, expected, 1e-5 * std::abs(expected)) << text;
  EXPECT_GT(stored, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Laws, StoredEnergy,
    ::testing::Values(
        LawCase{"Linear", "C = 1e4", 0.01}, LawCase{"LinearCompressed", "C = 1e4", -0.01},
        LawCase{"Progressive", "C = 1e4, CPGR = 200", 0.01},
        LawCase{"Degressive", "C = 1e4, CDGR = 300", -0.01},
        LawCase{"Polynomial", "C = 1e3, CMUL = 1e7, CEXP = 3", 0.01},
        LawCase{"BacklashAbove", "C = 1e4, CBKL = 500, DSBKLU = 0.002, DSBKLL = -0.001", 0.01},
        LawCase{"BacklashBelowProgressive",
                "C = 1e4, CPGR = 100, CBKL = 500, DSBKLU = 0.002, DSBKLL = -0.001", -0.01},
        LawCase{"SecondStep", "C = 1e4, DSSTPU = 0.004, DSSTPL = -0.004, CSTP = 1e5", 0.01},
        LawCase{"BacklashAndSecondStep",
                "C = 1e4, DSBKLU = 0.001, DSBKLL = -0.001, DSSTPU = 0.004, DSSTPL = -0.004, "
                "CSTP = 1e5",
                -0.01}),
    [](const auto& info) { return std::string(info.param.name); });

// Energy signals are chosen like any other; kinetic energy is 1/2 m v^2 of the very velocity the
// run writes, and the network's balance error at the end is the summary's.
TEST(EnergySignals, AreSelectableAndAgreeWithTheMotion) {
  const RunResult r = runText(
      "[solver]\nend_time = 0.02\nmax_step = 1e-4\n"
      "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
      "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 2\nvelocity = 0.3\n"
      "[[element]]\nname = \"spring\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
      "parameters = { C = 1e4, KVSC = 20 }\n"
      "[output]\nsignals = [\"cart.v\", \"cart.kinetic_energy\", \"spring.friction_power\", "
      "\"spring.friction_work\", \"network.dissipated\", \"network.balance_error\"]\n");
  for (const Sample& row : r.samples)
    EXPECT_TRUE(testhost::sameBits(row.values[1], 0.5 * 2.0 * row.values[0] * row.values[0]));
  EXPECT_DOUBLE_EQ(r.samples.front().values[2], 20.0 * 0.3 * 0.3) << "KVSC DV^2 from the start";
  EXPECT_TRUE(testhost::sameBits(r.samples.back().values[3], r.samples.back().values[4]))
      << "one element dissipates all";
  EXPECT_TRUE(testhost::sameBits(r.samples.back().values[5], r.energy.balanceError));
  EXPECT_GT(r.energy.dissipated, 0.0);
  EXPECT_THROW(runText("[solver]\nend_time = 1\n[[node]]\nname = \"n\"\nkind = \"fixed\"\n"
                       "[output]\nsignals = [\"network.energy\"]\n"),
               ScenarioError);
}

// Every example closes its balance to a small part of the energy it moves: a sign slip in a
// drive's power, the external force or the friction work would leave an error of its own size.
TEST(EnergyBalance, ClosesOnEveryExample) {
  for (const char* example :
       {"linear_oscillator.toml", "backlash_contact.toml", "progressive_spring.toml",
        "second_step.toml", "characteristic_curve.toml", "external_sine_force.toml",
        "two_mass_chain.toml", "end_stop.toml", "gear_backlash_sine.toml"}) {
    RunOptions options;
    options.componentPath = componentPath();
    const RunResult r = simulate(loadScenarioFile(examplePath(example)), options);
    const EnergySummary& e = r.energy;
    const double moved = std::max({e.workIn, e.dissipated, e.stored + e.kinetic});
    EXPECT_LT(e.largestBalanceError, 5e-4 * moved) << example;
  }
}

struct DriveCase {
  const char* name;
  const char* pins;
};
void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.name; }

class DrivenCart : public ::testing::TestWithParam<DriveCase> {};

// A prescribed drive pulls a cart through a damped spring, on either pin of the element: the work
// it puts in is what the cart and the spring hold and the damper took, whichever way the element
// is turned. The drive's power is DF times its velocity with the sign of its pin; a slip of that
// sign on one pin leaves an error as large as the work itself.
TEST_P(DrivenCart, PutsInWhatTheNetworkHoldsAndDissipates) {
  const RunResult r =
      runText(std::string("[solver]\nend_time = 0.3\nmax_step = 1e-3\nmin_step = 1e-9\n"
                          "[[quantity]]\nname = \"pull\"\nkind = \"table\"\n"
                          "t = [0, 0.05, 0.3]\nvalue = [0, 0.4, 0.4]\n"
                          "[[node]]\nname = \"drive\"\nkind = \"prescribed\"\nvelocity = \"pull\"\n"
                          "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 2\n"
                          "[[element]]\nname = \"hitch\"\npins = ") +
              GetParam().pins + "\nparameters = { C = 2e4, KVSC = 30 }\n");
  const EnergySummary& e = r.energy;
  // The cart ends at the drive's 0.4 m/s: 0.16 J in it, and more in that the damper took.
  EXPECT_GT(e.kinetic, 0.1);
  EXPECT_GT(e.workIn, e.kinetic) << "the drive sets the cart going";
  EXPECT_GT(e.dissipated, 0.0);
  EXPECT_NEAR(e.workIn, e.kinetic + e.stored + e.dissipated, 1e-3 * e.workIn);
  EXPECT_LT(e.largestBalanceError, 1e-3 * e.workIn);
}

INSTANTIATE_TEST_SUITE_P(
    Pins, DrivenCart,
    ::testing::Values(DriveCase{"DriveOnTR1", "{ TR1 = \"drive\", TR2 = \"cart\" }"},
                      DriveCase{"DriveOnTR2", "{ TR1 = \"cart\", TR2 = \"drive\" }"}),
    [](const auto& info) { return std::string(info.param.name); });

// A cart shaken by a sine force on a progressive spring with progressive friction: energy comes
// in, most of it is dissipated, and the balance error is that of the integration (the solver's
// tolerance, and the trapezoidal rule by which the powers are summed over its steps), shrinking as
// both are refined. A bookkeeping error (a missing power, a potential off by a term) would not.
// The account takes each element's state from the values the host handed it and its forces from
// its equations where they carry them whole; read through ReadOutput instead, every figure is
// the same to the bit: on every example, and on a driven chain of a linear element with an
// external force, one without damping and one with a linear spring and a friction law (whose
// friction forces their equations do not carry whole). A state taken from the wrong unknown, a
// derivative where a value belongs, or a force derived on a path where it is not whole, shows.
TEST(EnergyAccount, TakesFromTheEquationsWhatReadOutputWouldGive) {
  std::vector<std::pair<std::string, Scenario>> cases;
  for (const char* example :
       {"linear_oscillator.toml", "backlash_contact.toml", "progressive_spring.toml",
        "second_step.toml", "characteristic_curve.toml", "external_sine_force.toml",
        "two_mass_chain.toml", "end_stop.toml", "gear_backlash_sine.toml"})
    cases.emplace_back(example, loadScenarioFile(examplePath(example)));
  cases.emplace_back("driven chain",
                     parseScenario("[solver]\nend_time = 0.1\n"
                                   "[[quantity]]\nname = \"shake\"\nkind = \"sine\"\n"
                                   "amplitude = 0.05\nfrequency = 20\n"
                                   "[[node]]\nname = \"drive\"\nkind = \"prescribed\"\n"
                                   "velocity = \"shake\"\n"
                                   "[[node]]\nname = \"a\"\nkind = \"mass\"\nmass = 1\n"
                                   "[[node]]\nname = \"b\"\nkind = \"mass\"\nmass = 2\n"
                                   "[[force]]\nnode = \"b\"\nvalue = 3\n"
                                   "[[element]]\nname = \"e1\"\n"
                                   "pins = { TR1 = \"a\", TR2 = \"drive\" }\n"
                                   "parameters = { C = 5e3, KVSC = 4, FEXT = \"shake\" }\n"
                                   "[[element]]\nname = \"e2\"\n"
                                   "pins = { TR1 = \"b\", TR2 = \"a\" }\n"
                                   "parameters = { C = 2e3, KVSC = 0, DS0 = 0.01 }\n"
                                   "[[node]]\nname = \"c\"\nkind = \"mass\"\nmass = 1\n"
                                   "[[element]]\nname = \"e3\"\n"
                                   "pins = { TR1 = \"c\", TR2 = \"b\" }\n"
                                   "parameters = { C = 1e3, KVSC = 2, KPGR = 5 }\n",
                                   "driven.toml"));
  for (const auto& [name, scenario] : cases) {
    RunOptions derived, read;
    derived.componentPath = read.componentPath = componentPath();
    read.energyFromOutputs = true;
    const RunResult a = simulate(scenario, derived), b = simulate(scenario, read);
    ASSERT_EQ(a.statistics.accepted, b.statistics.accepted) << name;
    EXPECT_LT(a.traffic.readOutput, b.traffic.readOutput) << name;
    EXPECT_TRUE(testhost::sameBits(a.energy.workIn, b.energy.workIn)) << name << ": work in";
    EXPECT_TRUE(testhost::sameBits(a.energy.dissipated, b.energy.dissipated))
        << name << ": dissipated";
    EXPECT_TRUE(testhost::sameBits(a.energy.stored, b.energy.stored)) << name << ": stored";
    EXPECT_TRUE(testhost::sameBits(a.energy.kinetic, b.energy.kinetic)) << name << ": kinetic";
    EXPECT_TRUE(testhost::sameBits(a.energy.balanceError, b.energy.balanceError))
        << name << ": balance";
    EXPECT_TRUE(testhost::sameBits(a.energy.largestBalanceError, b.energy.largestBalanceError))
        << name << ": largest balance error";
  }
}

TEST(EnergyBalance, ClosesAsTheIntegrationIsRefinedOnADampedNonlinearCase) {
  auto run = [](double rtol, double maxStep) {
    return runText(
               "[solver]\nend_time = 0.2\nmax_step = " + numberToken(maxStep) +
               "\nmin_step = 1e-10\nrtol = " + numberToken(rtol) +
               "\natol = 1e-12\n"
               "[[quantity]]\nname = \"shake\"\nkind = \"sine\"\namplitude = 20\nfrequency = 30\n"
               "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
               "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\nvelocity = 0.5\n"
               "[[force]]\nnode = \"cart\"\nvalue = \"shake\"\n"
               "[[element]]\nname = \"mount\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
               "parameters = { C = 1e4, CPGR = 100, KVSC = 5, KPGR = 3 }\n")
        .energy;
  };
  const EnergySummary coarse = run(1e-6, 1e-3), fine = run(1e-9, 1e-5);
  EXPECT_GT(coarse.dissipated, 0.1);
  EXPECT_GT(std::abs(coarse.workIn), 0.05);
  EXPECT_LT(coarse.largestBalanceError, 1e-3 * coarse.dissipated);
  EXPECT_LT(fine.largestBalanceError, coarse.largestBalanceError / 100);
  EXPECT_NEAR(fine.dissipated, coarse.dissipated, 1e-3 * coarse.dissipated);
}

}  // namespace
}  // namespace trelvo::sim::testing
