// The FMU gives the numbers the DLL gives: the FMU and the component driven directly through its
// exports by the test host, with the calls the FMU makes (Initialize, an evaluation in
// Initialization Mode, a completed step that the element may turn into an event, the next
// evaluation), compared bit for bit output by output.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bits.h"
#include "fmu_driver.h"
#include "fmu_library.h"
#include "test_host.h"

namespace fmutest {
namespace {

struct ParameterSet {
  const char* name;
  std::vector<std::pair<std::string, double>> parameters;  // DS0 among them
  double v1;                                               // m/s, constant
  double fext;                                             // N
};

std::string shortest(double v) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

// What the FMU's element evaluates at one point: the element's outputs and its force.
struct Point {
  std::vector<double> outputs;  // the FMU's outputs, in the order of their names below
  double df = 0.0;
};

class DirectElement {
 public:
  explicit DirectElement(const ParameterSet& set) {
    std::vector<testhost::Token> tokens;
    for (const auto& p : set.parameters) tokens.push_back({p.first.c_str(), shortest(p.second)});
    tokens.push_back({"FEXT", "FEXT"});  // the FMU's input, by name
    host_.quantity("FEXT", set.fext);
    EXPECT_EQ(TRELVO1_OK, element_.parse(testhost::parameterTextOf(tokens)));
    element_.context.time = 0.0;
    EXPECT_EQ(TRELVO1_OK, element_.initialize());
    ds0_ = element_.value(TRELVO1_X_DS);
    v1_ = set.v1;
  }
  double ds0() const { return ds0_; }

  // Evaluate at DS with the FMU's unknowns and context; true when the element rejects the step.
  bool evaluate(double t, double step, double ds, double minimumStep) {
    const double values[6] = {v1_, 0.0, v1_, 0.0, ds, ds};
    const double derivatives[6] = {0.0, 0.0, 0.0, 0.0, v1_, v1_};
    for (int i = 0; i < 6; ++i) {
      element_.setValue(i, values[i]);
      element_.setDerivative(i, derivatives[i]);
    }
    element_.context.iterationMarker = 0.0;
    element_.context.minimumStep = minimumStep;
    element_.reply = SolverReply{0.0, 0.0};
    EXPECT_EQ(TRELVO1_OK, element_.evaluate(t, step));
    ds_ = ds;
    return element_.reply.answer == 1.0;
  }
  void accept() { EXPECT_EQ(TRELVO1_OK, element_.accept()); }
  Point read(const std::vector<std::string>& names) {
    Point p;
    for (const std::string& n : names) p.outputs.push_back(element_.output(n.c_str()));
    const double jR = element_.entryValue(4), jV = element_.entryValue(9);
    p.df = jR * ds_ + jV * v1_ - jV * 0.0 + element_.rightHandSide(1);
    return p;
  }

 private:
  testhost::TestHost host_;
  testhost::TestInstance element_;
  double ds0_ = 0.0, ds_ = 0.0, v1_ = 0.0;
};

// The FMU's outputs other than DF (value references 100 ... 199), named as the component's.
std::vector<std::string> outputNames(const ModelDescription& md) {
  std::vector<std::string> names;
  for (const auto& entry : md.references)
    if (entry.second >= 100 && entry.second < 200 && entry.first != "DF")
      names.push_back(entry.first);
  return names;
}

Point readFmu(Driver& fmu, const std::vector<std::string>& names) {
  Point p;
  for (const std::string& n : names) {
    double v = 0.0;
    EXPECT_EQ(kOK, fmu.getReal(n, v)) << n;
    p.outputs.push_back(v);
  }
  EXPECT_EQ(kOK, fmu.getReal("DF", p.df));
  return p;
}

void expectSame(const Point& fmu, const Point& dll, const std::vector<std::string>& names,
                const char* when) {
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_TRUE(testhost::sameBits(fmu.outputs[i], dll.outputs[i])) << names[i] << " " << when;
  EXPECT_TRUE(testhost::sameBits(fmu.df, dll.df)) << "DF " << when;
}

class SameNumbers : public ::testing::TestWithParam<ParameterSet> {};

TEST_P(SameNumbers, AsTheElementDrivenThroughItsExports) {
  FmuLibrary library(binaryPath("fmi3"));
  ASSERT_TRUE(library.loaded()) << library.error();
  auto fmu = makeFmi3Driver(library);
  ASSERT_TRUE(fmu->instantiate("same", false));
  const ParameterSet& set = GetParam();
  for (const auto& p : set.parameters) ASSERT_EQ(kOK, fmu->setReal(p.first, p.second));
  ASSERT_EQ(kOK, fmu->setReal("V1", set.v1));
  ASSERT_EQ(kOK, fmu->setReal("FEXT", set.fext));
  const std::vector<std::string> names = outputNames(fmu->description());
  ASSERT_FALSE(names.empty());

  DirectElement dll(set);
  const double inf = std::numeric_limits<double>::infinity();
  // Initialization Mode: one evaluation at the start, where the element's first step is 1e-16.
  ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
  dll.evaluate(0.0, 1e-16, dll.ds0(), inf);
  expectSame(readFmu(*fmu, names), dll.read(names), names, "at the start");

  // A completed step to t = 1 ms: judged as a step above the minimum step; a rejection becomes an
  // event, in which the point is evaluated with every change standing and accepted.
  bool again = false, enter = false;
  ASSERT_EQ(kOK, fmu->exitInitialization());
  ASSERT_EQ(kOK, fmu->updateDiscreteStates(again));
  ASSERT_EQ(kOK, fmu->enterContinuousTimeMode());
  const double ds1 = dll.ds0() + 1e-3 * set.v1;
  ASSERT_EQ(kOK, fmu->setTime(1e-3));
  ASSERT_EQ(kOK, fmu->setState(ds1));
  ASSERT_EQ(kOK, fmu->completedIntegratorStep(enter));
  dll.evaluate(0.0, 1e-16, dll.ds0(), inf);  // Event Mode after the initialization
  const bool rejected = dll.evaluate(1e-3, 1e-3, ds1, 0.0);
  EXPECT_EQ(rejected, enter);
  if (enter) {
    ASSERT_EQ(kOK, fmu->enterEventMode());
    ASSERT_EQ(kOK, fmu->updateDiscreteStates(again));
    ASSERT_EQ(kOK, fmu->enterContinuousTimeMode());
    dll.evaluate(1e-3, 1e-3, ds1, inf);
  }
  dll.accept();
  expectSame(readFmu(*fmu, names), dll.read(names), names, "at 1 ms");

  // The next point, measured against the accepted one.
  const double ds2 = ds1 + 1e-3 * set.v1;
  ASSERT_EQ(kOK, fmu->setTime(2e-3));
  ASSERT_EQ(kOK, fmu->setState(ds2));
  dll.evaluate(2e-3, 1e-3, ds2, inf);
  expectSame(readFmu(*fmu, names), dll.read(names), names, "at 2 ms");
}

INSTANTIATE_TEST_SUITE_P(
    Sets, SameNumbers,
    ::testing::Values(ParameterSet{"Linear", {{"C", 1e4}, {"KVSC", 5.0}, {"DS0", 0.003}}, 0.2, 0.0},
                      ParameterSet{"PolynomialWithBacklash",
                                   {{"C", 1e4},
                                    {"KVSC", 5.0},
                                    {"CMUL", 2e5},
                                    {"CEXP", 2.0},
                                    {"DSBKLU", 0.002},
                                    {"DSBKLL", -0.002},
                                    {"CBKL", 100.0},
                                    {"DS0", 0.0015}},
                                   0.6,
                                   0.0},
                      ParameterSet{"ProgressiveDegressiveConditioned",
                                   {{"C", 3e3},
                                    {"KVSC", 2.0},
                                    {"CPGR", 40.0},
                                    {"KDGR", 3.0},
                                    {"DSBKLU", 0.004},
                                    {"DSBKLL", -0.004},
                                    {"KBKL", 0.5},
                                    {"KBKLEXP", 2.0},
                                    {"DS0", -0.001}},
                                   -0.3,
                                   0.0},
                      ParameterSet{
                          "ExternalForce", {{"C", 500.0}, {"KEXT", 0.5}, {"DS0", 0.01}}, 0.1, 2.5}),
    [](const ::testing::TestParamInfo<ParameterSet>& info) { return info.param.name; });

}  // namespace
}  // namespace fmutest
