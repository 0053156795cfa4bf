// The FMU's Co-Simulation interface in single steps: a step that carries DS across zone limits
// composes the element at each limit on the way, as an event-locating importer would; the calls of
// Model Exchange are refused in Step Mode, and so is a step from another time than the FMU's.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fmu_driver.h"
#include "fmu_library.h"

namespace fmutest {
namespace {

class CoSimulationStep : public ::testing::TestWithParam<const char*> {
 protected:
  FmuLibrary library{binaryPath(GetParam())};
  std::unique_ptr<Driver> fmu;
  void SetUp() override {
    ASSERT_TRUE(library.loaded()) << library.error();
    fmu = std::string(GetParam()) == "fmi3" ? makeFmi3Driver(library) : makeFmi2Driver(library);
    ASSERT_TRUE(fmu->instantiateCoSimulation("stop", true));
    // Backlash +-0.5 m inside a second step of +-1 m.
    for (const auto& [name, value] : {std::pair<const char*, double>{"C", 100.0},
                                      {"KVSC", 2.0},
                                      {"DSBKLU", 0.5},
                                      {"DSBKLL", -0.5},
                                      {"CBKL", 10.0},
                                      {"KBKL", 5.0},
                                      {"DSSTPU", 1.0},
                                      {"DSSTPL", -1.0},
                                      {"CSTP", 500.0},
                                      {"KSTP", 7.0}})
      ASSERT_EQ(kOK, fmu->setReal(name, value)) << name;
    ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
    ASSERT_EQ(kOK, fmu->exitInitialization());
  }
  double read(const char* name) {
    double v = 0.0;
    EXPECT_EQ(kOK, fmu->getReal(name, v)) << name;
    return v;
  }
};

TEST_P(CoSimulationStep, AcrossBothLimitsStartsTheSecondStepFromItsEdge) {
  // 2 m/s for 0.75 s: out of the backlash at 0.25 s, beyond the second step at 0.5 s, DS = 1.5 m.
  ASSERT_EQ(kOK, fmu->setReal("V1", 2.0));
  ASSERT_EQ(kOK, fmu->doStep(0.0, 0.75));
  EXPECT_NEAR(1.5, read("DS"), 1e-15);
  EXPECT_EQ(2.0, read("DV"));
  // The regular laws beyond the backlash reach (1 - 0.5) 100 + 0.5 10 = 55 N at the second step's
  // limit, from which CSTP carries on: (1.5 - 1) 500 + 55; the viscosity there is KSTP, 7 Ns/m.
  EXPECT_NEAR(250.0 + 55.0 + 14.0, read("DF"), 1e-9);
  EXPECT_NEAR(250.0 + 55.0, read("FSTF"), 1e-9);

  // Down through both ranges to beyond the second step's lower limit in one step: the element
  // passes every zone on the way (no range is jumped over, so nothing is reported) and starts
  // below from the lower edge, (-1 + 0.5) 100 - 0.5 10 = -55 N.
  fmu->log.clear();
  ASSERT_EQ(kOK, fmu->setReal("V1", -2.0));
  ASSERT_EQ(kOK, fmu->doStep(0.75, 1.5));
  EXPECT_NEAR(-1.5, read("DS"), 1e-15);
  EXPECT_NEAR(-250.0 - 55.0 - 14.0, read("DF"), 1e-9);
  for (const LogLine& line : fmu->log) EXPECT_EQ(kOK, line.status) << line.message;
}

TEST_P(CoSimulationStep, RefusesModelExchangeCallsAndAStepFromAnotherTime) {
  EXPECT_EQ(kError, fmu->enterEventMode());
  fmu->log.clear();
  ASSERT_EQ(kOK, fmu->reset());
  ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
  ASSERT_EQ(kOK, fmu->exitInitialization());
  ASSERT_EQ(kOK, fmu->doStep(0.0, 0.1));
  EXPECT_EQ(kError, fmu->doStep(0.3, 0.1));
  ASSERT_FALSE(fmu->log.empty());
  EXPECT_NE(std::string::npos, fmu->log.back().message.find("is not the FMU's time"))
      << fmu->log.back().message;
}

INSTANTIATE_TEST_SUITE_P(BothVersions, CoSimulationStep, ::testing::Values("fmi3", "fmi2"));

}  // namespace
}  // namespace fmutest
