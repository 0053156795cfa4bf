// The calls a host makes at every step and iteration use no heap: Evaluate, AcceptStep,
// LookupOutput and ReadOutput, for every kind of configuration, through the zones and their
// step rejections, with names, curves and warnings. This program replaces malloc and its kin
// with counting ones (glibc's own underneath), which the component's library uses too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "test_host.h"
#include "trelvo1_globalmem.h"

using testhost::parameterTextOf;
using testhost::TestHost;
using testhost::TestInstance;
using testhost::Token;

namespace {

struct Configuration {
  const char* name;
  std::vector<Token> tokens;
  bool zones;  // whether the walk crosses zone limits, with rejected steps
};

// The host's side: the stand-in for global memory moves a block on its last unlock, with malloc.
void keepBlocksInPlace() { TrelvoGlobalMoveOnUnlock(0); }

const std::vector<Token> kEveryLaw = {
    {"C", "1000"},      {"KVSC", "2"},       {"CMUL", "50"},     {"CEXP", "2"},
    {"KMUL", "1"},      {"KEXP", "1.5"},     {"KVSCMUL", "3"},   {"KVSCEXP", "2"},
    {"CPGR", "4"},      {"KPGR", "0.5"},     {"CDGR", "2"},      {"KDGR", "0.3"},
    {"DSBKLU", "0.01"}, {"DSBKLL", "-0.01"}, {"CBKL", "10"},     {"KBKL", "5"},
    {"KBKLEXP", "2"},   {"KBKLCND", "1"},    {"DSSTPU", "0.02"}, {"DSSTPL", "-0.02"},
    {"CSTP", "5000"},   {"KSTP", "8"},       {"KSTPEXP", "2"},   {"KSTPCND", "1"},
    {"FEXT", "3"}};

std::vector<Token> everyLawNamed() {
  std::vector<Token> tokens = kEveryLaw;
  for (Token& t : tokens) t.text = std::string("q_") + t.keyword;
  tokens.push_back({"FSTFCH", "curve_ds"});
  tokens.push_back({"FFRCCH", "curve_dv"});
  return tokens;
}

class NoHeapPerStep : public testing::TestWithParam<Configuration> {};

TEST_P(NoHeapPerStep, EvaluateAcceptStepLookupAndReadOutput) {
  TestHost host;
  for (const Token& t : kEveryLaw)
    host.quantity(std::string("q_") + t.keyword, std::atof(t.text.c_str()));
  host.characteristic("curve_ds", [](double x) { return 200 * x; });
  host.characteristic("curve_dv", [](double v) { return 0.5 * v; });
  keepBlocksInPlace();
  TestInstance inst;
  inst.parse(parameterTextOf(GetParam().tokens));
  inst.initialize();
  host.recording = false;
  inst.context.minimumStep = 1e-6;

  // DS swings through both second-step limits and both backlash limits and back, then in large
  // steps that jump whole ranges (a warning each); a step is halved down to the minimum step
  // while it is rejected, then accepted.
  std::vector<double> path;
  for (int i = -30; i <= 30; ++i) path.push_back(0.001 * i);
  for (double ds : {0.015, 0.0, -0.015, 0.03, -0.03}) path.push_back(ds);
  double time = 0;
  long evaluations = 0;
  long allocations = 0;
  for (double ds : path) {
    // Named backlash limits that leave the second step behind: it is widened, with a warning.
    if (ds == 0.015) host.setValue("q_DSBKLU", 0.025);
    double step = 1e-3;
    inst.setState(ds, 0.3 * ds, -0.1 * ds);
    inst.context.iterationMarker = 0;
    for (;;) {
      inst.reply = SolverReply{0, 0};
      allocations += counting::allocationsDuring([&] { inst.evaluate(time + step, step); });
      ++evaluations;
      inst.context.iterationMarker = 1;
      allocations += counting::allocationsDuring([&] { inst.evaluate(time + step, step); });
      ++evaluations;
      if (inst.reply.answer != 1.0) break;
      step = inst.reply.proposedStep;
      inst.context.iterationMarker = 0;
    }
    time += step;
    allocations += counting::allocationsDuring([&] { inst.accept(); });
  }
  if (GetParam().zones) {
    EXPECT_GT(evaluations, static_cast<long>(2 * path.size())) << "some steps were rejected";
  }
  EXPECT_EQ(0, allocations) << "Evaluate and AcceptStep";

  double index = 0, value = 0;
  EXPECT_EQ(0, counting::allocationsDuring([&] {
              for (double i = -1; i <= 58; ++i) inst.read(i, &value);
              inst.lookup("FSTFCH_VAL", &index);
              inst.lookup("no such output", &index);
              inst.lookup(nullptr, &index);
            }))
      << "LookupOutput and ReadOutput";
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, NoHeapPerStep,
    testing::Values(Configuration{"Linear", {{"C", "100"}, {"KVSC", "2"}}, false},
                    Configuration{"LinearWithExternalForceByName",
                                  {{"C", "100"}, {"KVSC", "2"}, {"FEXT", "q_FEXT"}},
                                  false},
                    Configuration{"Backlash",
                                  {{"C", "1000"},
                                   {"KVSC", "2"},
                                   {"DSBKLU", "0.01"},
                                   {"DSBKLL", "-0.01"},
                                   {"CBKL", "10"},
                                   {"KBKL", "5"}},
                                  true},
                    Configuration{"EveryLaw", kEveryLaw, true},
                    Configuration{"EveryLawAndBothCurvesByName", everyLawNamed(), true}),
    [](const testing::TestParamInfo<Configuration>& info) { return std::string(info.param.name); });

// The count sees the component's own heap: the name copies of ParseParameters.
TEST(NoHeapPerStep, TheCountSeesTheComponentsNameCopies) {
  TestHost host;
  keepBlocksInPlace();
  TestInstance inst;
  EXPECT_EQ(2, counting::allocationsDuring([&] { inst.parse("first,second"); }));
}

}  // namespace
