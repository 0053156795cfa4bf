// The FMU's directional derivatives: every partial of DF and DV against a central difference of
// the FMU's own outputs, for each law and zone of the element, in both FMI versions; and an
// implicit importer that needs fewer evaluations of the FMU when it takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fmu_driver.h"
#include "fmu_library.h"

namespace fmutest {
namespace {

struct LawCase {
  const char* name;
  std::vector<std::pair<std::string, double>> parameters;
  std::vector<CurveTable> curves;
  double ds, dv;  // the point, away from every limit and curve point
};

void PrintTo(const LawCase& c, std::ostream* os) { *os << c.name; }

// Backlash +-0.5 m and a second step +-1 m around it.
const std::vector<std::pair<std::string, double>> kBacklash = {
    {"C", 100.0}, {"KVSC", 2.0}, {"DSBKLU", 0.5}, {"DSBKLL", -0.5}, {"CBKL", 10.0}, {"KBKL", 5.0}};
std::vector<std::pair<std::string, double>> with(
    std::vector<std::pair<std::string, double>> base,
    const std::vector<std::pair<std::string, double>>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}
const std::vector<std::pair<std::string, double>> kSecondStep =
    with(kBacklash, {{"DSSTPU", 1.0}, {"DSSTPL", -1.0}, {"CSTP", 500.0}, {"KSTP", 7.0}});

const LawCase kLawCases[] = {
    {"Linear", {{"C", 100.0}, {"KVSC", 2.0}}, {}, 0.3, -0.7},
    {"PolynomialRigidity", {{"C", 100.0}, {"CMUL", 50.0}, {"CEXP", 2.5}}, {}, -0.4, 0.2},
    {"ProgressiveRigidity", {{"C", 100.0}, {"CPGR", 3.0}}, {}, 0.35, 0.2},
    {"DegressiveRigidity", {{"C", 100.0}, {"CDGR", 4.0}}, {}, -0.6, 0.2},
    {"ThreeRigidityLaws",
     {{"C", 100.0}, {"CMUL", 20.0}, {"CEXP", 3.0}, {"CPGR", 2.0}, {"CDGR", 1.5}},
     {},
     0.45,
     0.1},
    {"PolynomialFriction", {{"KVSC", 2.0}, {"KMUL", 3.0}, {"KEXP", 1.7}}, {}, 0.1, -0.8},
    {"ProgressiveFriction", {{"KVSC", 2.0}, {"KPGR", 1.5}}, {}, 0.1, 0.9},
    {"DegressiveFriction", {{"KVSC", 2.0}, {"KDGR", 2.5}}, {}, 0.1, -1.3},
    {"PolynomialViscosity", {{"KVSC", 2.0}, {"KVSCMUL", 4.0}, {"KVSCEXP", 2.0}}, {}, -0.7, 1.1},
    {"BacklashInside", kBacklash, {}, 0.25, 0.6},
    {"BacklashAbove", kBacklash, {}, 0.8, 0.6},
    {"BacklashBelow", kBacklash, {}, -0.8, -0.6},
    {"BacklashAboveWithLaws",
     with(kBacklash, {{"CMUL", 30.0}, {"CEXP", 2.0}, {"CPGR", 2.0}}),
     {},
     0.9,
     0.6},
    {"BacklashConditionedViscosity",
     with(kBacklash, {{"KBKLEXP", 2.0}, {"KBKLCND", 1.5}}),
     {},
     0.3,
     0.6},
    {"SecondStepInside", kSecondStep, {}, 0.7, 0.4},
    {"SecondStepAbove", kSecondStep, {}, 1.3, 0.4},
    {"SecondStepBelow", kSecondStep, {}, -1.4, -0.4},
    {"SecondStepConditionedViscosity",
     with(kSecondStep, {{"KSTPEXP", 4.0}, {"KSTPCND", 0.8}}),
     {},
     0.7,
     0.4},
    {"RigidityCurve",
     {{"C", 100.0}, {"KSTFCH", 1.5}},
     {{"FSTFCH", {-0.02, -0.005, 0.005, 0.02}, {-300.0, -20.0, 20.0, 300.0}}},
     0.012,
     0.3},
    {"RigidityCurveBeyondItsPoints",
     {{"KSTFCH", 1.5}},
     {{"FSTFCH", {-0.02, -0.005, 0.005, 0.02}, {-300.0, -20.0, 20.0, 300.0}}},
     -0.05,
     0.3},
    {"FrictionCurve",
     {{"KVSC", 2.0}, {"KFRCCH", 0.7}},
     {{"FFRCCH", {-1.0, 0.0, 1.0}, {-3.0, 0.0, 1.0}}},
     0.2,
     -0.4},
    {"ExternalForce", {{"C", 100.0}, {"KEXT", 0.5}}, {}, 0.2, 0.1},
};

const std::vector<std::string> kKnowns = {"DS", "V1", "V2", "FEXT"};
constexpr double kV2 = 0.25;
constexpr double kFext = 3.0;

// One instance in Continuous-Time Mode at t = 1 ms, DS and the inputs set at the case's point.
void start(Driver& fmu, const LawCase& c, bool loggingOn = false) {
  ASSERT_TRUE(fmu.instantiate("spring", loggingOn));
  for (const auto& p : c.parameters) ASSERT_EQ(kOK, fmu.setReal(p.first, p.second)) << p.first;
  for (const CurveTable& t : c.curves) {
    ASSERT_EQ(kOK, fmu.setInteger(t.keyword + "_POINTS", static_cast<int32_t>(t.x.size())));
    for (std::size_t i = 0; i < t.x.size(); ++i) {
      ASSERT_EQ(kOK,
                fmu.setCurvePoint(t.keyword + (t.keyword == "FSTFCH" ? "_DS" : "_DV"), i, t.x[i]));
      ASSERT_EQ(kOK, fmu.setCurvePoint(t.keyword + "_F", i, t.y[i]));
    }
  }
  ASSERT_EQ(kOK, fmu.enterInitialization(0.0));
  ASSERT_EQ(kOK, fmu.exitInitialization());
  bool again = false;
  ASSERT_EQ(kOK, fmu.updateDiscreteStates(again));
  ASSERT_EQ(kOK, fmu.enterContinuousTimeMode());
  ASSERT_EQ(kOK, fmu.setTime(1e-3));
  ASSERT_EQ(kOK, fmu.setState(c.ds));
  ASSERT_EQ(kOK, fmu.setReal("V1", c.dv + kV2));
  ASSERT_EQ(kOK, fmu.setReal("V2", kV2));
  ASSERT_EQ(kOK, fmu.setReal("FEXT", kFext));
}

void setKnown(Driver& fmu, const std::string& known, double value) {
  if (known == "DS")
    ASSERT_EQ(kOK, fmu.setState(value));
  else
    ASSERT_EQ(kOK, fmu.setReal(known, value));
}

class LawDerivatives : public ::testing::TestWithParam<LawCase> {};

TEST_P(LawDerivatives, MatchCentralDifferencesOfTheFmusOutputs) {
  const LawCase& c = GetParam();
  for (const char* version : {"fmi3", "fmi2"}) {
    SCOPED_TRACE(version);
    FmuLibrary library(binaryPath(version));
    ASSERT_TRUE(library.loaded()) << library.error();
    std::unique_ptr<Driver> fmu =
        std::string(version) == "fmi3" ? makeFmi3Driver(library) : makeFmi2Driver(library);
    start(*fmu, c);
    const double at[] = {c.ds, c.dv + kV2, kV2, kFext};
    for (std::size_t k = 0; k < kKnowns.size(); ++k) {
      SCOPED_TRACE(kKnowns[k]);
      std::vector<double> d;
      ASSERT_EQ(kOK, fmu->directionalDerivative({"DF", "DV"}, {kKnowns[k]}, {1.0}, d));
      // Steps small against the curvature of every law at these points, large against rounding.
      const double h = 1e-7 * std::max(1.0, std::fabs(at[k]));
      double up[2], down[2];
      setKnown(*fmu, kKnowns[k], at[k] + h);
      ASSERT_EQ(kOK, fmu->getReal("DF", up[0]));
      ASSERT_EQ(kOK, fmu->getReal("DV", up[1]));
      setKnown(*fmu, kKnowns[k], at[k] - h);
      ASSERT_EQ(kOK, fmu->getReal("DF", down[0]));
      ASSERT_EQ(kOK, fmu->getReal("DV", down[1]));
      setKnown(*fmu, kKnowns[k], at[k]);
      for (int u = 0; u < 2; ++u) {
        const double difference = (up[u] - down[u]) / (2 * h);
        EXPECT_NEAR(difference, d[u], 1e-6 * std::max(1.0, std::fabs(difference)))
            << (u == 0 ? "dDF/d" : "dDV/d") << kKnowns[k];
      }
    }
    // The seeds combine the partials linearly.
    std::vector<double> one, all;
    std::vector<double> partials;
    for (const std::string& k : kKnowns) {
      ASSERT_EQ(kOK, fmu->directionalDerivative({"DF"}, {k}, {1.0}, one));
      partials.push_back(one[0]);
    }
    const double seed[] = {0.5, -2.0, 3.0, 0.25};
    ASSERT_EQ(kOK, fmu->directionalDerivative({"DF"}, kKnowns, {seed[0], seed[1], seed[2], seed[3]},
                                              all));
    double expected = 0.0;
    for (std::size_t k = 0; k < 4; ++k) expected += partials[k] * seed[k];
    EXPECT_NEAR(expected, all[0], 1e-12 * std::max(1.0, std::fabs(expected)));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLawAndZone, LawDerivatives, ::testing::ValuesIn(kLawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Derivatives, OfOtherOutputsAreRefusedWithAReason) {
  FmuLibrary library(binaryPath("fmi3"));
  ASSERT_TRUE(library.loaded()) << library.error();
  std::unique_ptr<Driver> fmu = makeFmi3Driver(library);
  start(*fmu, kLawCases[0], true);
  std::vector<double> d;
  fmu->log.clear();
  EXPECT_EQ(kError, fmu->directionalDerivative({"FSTF"}, {"DS"}, {1.0}, d));
  ASSERT_EQ(1u, fmu->log.size());
  EXPECT_NE(std::string::npos, fmu->log[0].message.find("derivatives are given of DF, DV and DS"));
}

// An implicit importer: a 2 kg mass on TR1, pushed by a sine force, the element to ground (V2 = 0),
// integrated by the implicit Euler method with Newton iterations on (DS, V1). Its Jacobian comes
// from the FMU's directional derivatives or, as importers do without them, from forward
// differences of the FMU's DF, one more evaluation per known.
struct ImplicitRun {
  int evaluations = 0;  // DF read at a new point: the right-hand sides the importer paid for
  int iterations = 0;
  std::vector<double> ds;
};

ImplicitRun integrateImplicitly(Driver& fmu, bool useDerivatives) {
  ImplicitRun run;
  const double mass = 2.0, h = 1e-3;
  auto force = [](double t) { return 40.0 * std::sin(2.0 * 3.14159265358979323846 * 4.0 * t); };
  auto df = [&](double t, double ds, double v1) {
    EXPECT_EQ(kOK, fmu.setTime(t));
    EXPECT_EQ(kOK, fmu.setState(ds));
    EXPECT_EQ(kOK, fmu.setReal("V1", v1));
    double f = 0.0;
    EXPECT_EQ(kOK, fmu.getReal("DF", f));
    ++run.evaluations;
    return f;
  };
  double ds = 0.0, v1 = 0.0;
  for (int n = 1; n <= 250; ++n) {
    const double t = n * h;
    double x = ds, v = v1;  // the guess: the last point
    for (int k = 0; k < 20; ++k) {
      const double f = df(t, x, v);
      double dfDs = 0.0, dfDv = 0.0;
      if (useDerivatives) {
        std::vector<double> d;
        EXPECT_EQ(kOK, fmu.directionalDerivative({"DF"}, {"DS"}, {1.0}, d));
        dfDs = d[0];
        EXPECT_EQ(kOK, fmu.directionalDerivative({"DF"}, {"V1"}, {1.0}, d));
        dfDv = d[0];
      } else {
        const double e = 1.49e-8;  // the square root of the rounding unit
        const double ex = e * std::max(1.0, std::fabs(x)), ev = e * std::max(1.0, std::fabs(v));
        dfDs = (df(t, x + ex, v) - f) / ex;
        dfDv = (df(t, x, v + ev) - f) / ev;
      }
      // r0 = x - ds - h v, r1 = m (v - v1) - h (F - DF).
      const double r0 = x - ds - h * v, r1 = mass * (v - v1) - h * (force(t) - f);
      const double a = 1.0, b = -h, c = h * dfDs, d = mass + h * dfDv;
      const double det = a * d - b * c;
      const double dx = (r0 * d - b * r1) / det, dv = (a * r1 - c * r0) / det;
      x -= dx;
      v -= dv;
      ++run.iterations;
      if (std::fabs(dx) < 1e-13 && std::fabs(dv) < 1e-11) break;
    }
    ds = x;
    v1 = v;
    df(t, ds, v1);
    bool event = false;
    EXPECT_EQ(kOK, fmu.completedIntegratorStep(event));
    if (event) {
      bool again = false;
      EXPECT_EQ(kOK, fmu.enterEventMode());
      EXPECT_EQ(kOK, fmu.updateDiscreteStates(again));
      EXPECT_EQ(kOK, fmu.enterContinuousTimeMode());
    }
    run.ds.push_back(ds);
  }
  return run;
}

TEST(Derivatives, SpareAnImplicitImporterEvaluationsOfTheFmu) {
  const LawCase stiffening = {
      "Stiffening",
      {{"C", 2e4}, {"CPGR", 40.0}, {"KVSC", 30.0}, {"KMUL", 5.0}, {"KEXP", 3.0}},
      {},
      0.0,
      0.0};
  FmuLibrary library(binaryPath("fmi3"));
  ASSERT_TRUE(library.loaded()) << library.error();
  ImplicitRun runs[2];
  for (int withDerivatives = 0; withDerivatives < 2; ++withDerivatives) {
    std::unique_ptr<Driver> fmu = makeFmi3Driver(library);
    start(*fmu, stiffening);
    runs[withDerivatives] = integrateImplicitly(*fmu, withDerivatives == 1);
  }
  const ImplicitRun& without = runs[0];
  const ImplicitRun& with = runs[1];
  // Both converge to the same implicit Euler solution; the exact Jacobian needs no extra
  // evaluations and no more iterations.
  ASSERT_EQ(without.ds.size(), with.ds.size());
  for (std::size_t i = 0; i < with.ds.size(); ++i)
    EXPECT_NEAR(without.ds[i], with.ds[i], 1e-12) << "step " << i;
  EXPECT_LE(with.iterations, without.iterations);
  EXPECT_LT(2 * with.evaluations, without.evaluations);
  std::printf(
      "implicit Euler, 250 steps: %d evaluations of DF with directional derivatives "
      "(%d iterations), %d without (%d iterations)\n",
      with.evaluations, with.iterations, without.evaluations, without.iterations);
}

}  // namespace
}  // namespace fmutest
