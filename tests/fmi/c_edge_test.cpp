// The FMUs at their C edge: a parameter set outside its range is taken as the element takes it
// and read back so, with a warning in the words of trelvo-sim check; a number beyond the
// element's grammar goes in as the nearest one it reads, never as the name of a host quantity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bits.h"
#include "fmu_driver.h"
#include "fmu_library.h"

namespace fmutest {
namespace {

bool isFmi3(const char* version) { return std::strcmp(version, "fmi3") == 0; }

std::unique_ptr<Driver> driverFor(const char* version, const FmuLibrary& library,
                                  const std::string& folder) {
  return isFmi3(version) ? makeFmi3Driver(library, folder) : makeFmi2Driver(library, folder);
}

// --- values outside a parameter's range ---

struct RangeRow {
  const char* name;
  const char* parameter;
  double value;
  int status;
  double readBack;
  const char* logged;  // "" when nothing is
};

const RangeRow kRangeRows[] = {
    {"NegativeRigidity", "C", -5.0, kWarning, 0.0,
     "C: -5 lies outside 0 ... 1e16 and is clamped to 0"},
    {"RigidityAboveTheForceLimit", "C", 2e17, kWarning, 1e16,
     "C: 2e17 lies outside 0 ... 1e16 and is clamped to 1e16"},
    {"PositiveLowerLimit", "DSBKLL", 5.0, kWarning, 0.0,
     "DSBKLL: 5 lies outside -1e16 ... 0 and is clamped to 0"},
    {"ConditionerFloor", "KBKLCND", 0.0, kWarning, 1e-16,
     "KBKLCND: 0 lies outside 1e-16 ... 1e16 and is clamped to 1e-16"},
    {"NegativePolynomialExponent", "CEXP", -3.0, kWarning, 0.0,
     "CEXP: -3 lies outside 0 ... 1e16 and is clamped to 0"},
    {"NegativeConditionedExponentIsInRange", "KBKLEXP", -3.0, kOK, -3.0, ""},
    {"RangeEnd", "C", 1e16, kOK, 1e16, ""},
    {"SmallestNumberTheElementReads", "C", 1e-309, kOK, 1e-309, ""},
    // 1e-310 written as it is would be the name of a host quantity.
    {"BelowTheElementsNumbers", "C", 1e-310, kWarning, 0.0,
     "C: 1e-310 lies beyond the numbers the element reads and is taken as 0"},
    {"NegativeBelowTheElementsNumbers", "DSBKLL", -1e-310, kWarning, -0.0,
     "DSBKLL: -1e-310 lies beyond the numbers the element reads and is taken as -0"},
    {"SubnormalInARangeThatStartsHigher", "KSTPCND", 4.9e-324, kWarning, 1e-16,
     "KSTPCND: 5e-324 lies outside 1e-16 ... 1e16 and is clamped to 1e-16"},
};

class ParameterRange : public ::testing::TestWithParam<const char*> {
 protected:
  FmuLibrary library{binaryPath(GetParam())};
  void SetUp() override { ASSERT_TRUE(library.loaded()) << library.error(); }
};

// Set before and during the initialization: the status, the value read back (bit for bit) and the
// warning, whose text is trelvo-sim check's for the same number in a parameter text.
TEST_P(ParameterRange, IsTakenAsTheElementTakesItAndReadBackSo) {
  for (const bool initializing : {false, true}) {
    for (const RangeRow& row : kRangeRows) {
      SCOPED_TRACE(std::string(row.name) + (initializing ? " in Initialization Mode" : ""));
      auto fmu = driverFor(GetParam(), library, unpackedFmu(GetParam()));
      ASSERT_TRUE(fmu->instantiate("spring", true));
      if (initializing) {
        ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
      }
      fmu->log.clear();
      EXPECT_EQ(row.status, fmu->setReal(row.parameter, row.value));
      // FMI 2.0 reads values from the initialization on.
      if (!initializing) {
        ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
      }
      double back = -7.0;
      ASSERT_EQ(kOK, fmu->getReal(row.parameter, back));
      EXPECT_TRUE(testhost::sameBits(back, row.readBack));
      if (row.logged[0] == '\0') {
        EXPECT_TRUE(fmu->log.empty()) << fmu->log.front().message;
      } else {
        ASSERT_EQ(1u, fmu->log.size());
        EXPECT_EQ(kWarning, fmu->log[0].status);
        EXPECT_EQ("logStatusWarning", fmu->log[0].category);
        EXPECT_NE(std::string::npos, fmu->log[0].message.find(row.logged)) << fmu->log[0].message;
        EXPECT_NE(std::string::npos,
                  fmu->log[0].message.find(isFmi3(GetParam()) ? "fmi3SetFloat64" : "fmi2SetReal"))
            << fmu->log[0].message;
      }
    }
  }
}

// A backlash limit below the element's numbers switches no backlash on: the FMU writes 0 for it,
// where the text 1e-310 would have been a name, and a named limit switches the backlash on.
TEST_P(ParameterRange, ANumberBelowTheElementsNumbersSwitchesNothingOn) {
  auto fmu = driverFor(GetParam(), library, unpackedFmu(GetParam()));
  ASSERT_TRUE(fmu->instantiate("spring", true));
  EXPECT_EQ(kWarning, fmu->setReal("DSBKLU", 1e-310));
  ASSERT_EQ(kOK, fmu->setReal("C", 1e4));
  ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
  fmu->log.clear();
  ASSERT_EQ(kOK, fmu->exitInitialization());
  for (const LogLine& line : fmu->log) ADD_FAILURE() << line.message;
  std::vector<double> z;
  ASSERT_EQ(kOK, fmu->getEventIndicators(z));
  EXPECT_EQ(std::vector<double>({1.0, 1.0, 1.0, 1.0}), z) << "no range is on";
}

INSTANTIATE_TEST_SUITE_P(Versions, ParameterRange, ::testing::Values("fmi3", "fmi2"));

}  // namespace
}  // namespace fmutest
