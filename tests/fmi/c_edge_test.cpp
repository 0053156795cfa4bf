// The FMUs at their C edge: a parameter set outside its range is taken as the element takes it
// and read back so, with a warning in the words of trelvo-sim check; a number beyond the
// element's grammar goes in as the nearest one it reads, never as the name of a host quantity; and
// an allocation that fails inside any call of either FMU in either version ends that call with a
// status and a logged reason, not in the importer's crash, leaving an instance that can be reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bits.h"
#include "fmu_driver.h"
#include "fmu_library.h"
#include "text/fingerprint.h"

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

// Start values in the resources pass the same rule: an FMU whose start values hold a number outside
// its range (export-fmu writes a scenario's numbers as they stand) starts with the value the
// element takes, the warning logged at the instantiation, and again after a reset; the token
// names the lines as the resources hold them.
TEST_P(ParameterRange, StartValuesInTheResourcesAreTakenAsSetOnes) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::path(TRELVO1_FMU_UNPACKED_DIR) / (std::string("out-of-range-") + GetParam());
  fs::remove_all(folder);
  fs::create_directories(folder / "resources");
  const std::string lines = "C -5\nDSBKLL -1e-310\n";
  std::ofstream(folder / "resources" / "start_values.txt") << lines;
  // The plain FMU's model description with the token of these start values in place of its own,
  // the binary's version and a fingerprint of the lines, as the exporter writes it.
  std::ifstream in(unpackedFmu(GetParam()) + "/modelDescription.xml", std::ios::binary);
  std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string plainToken =
      readModelDescription(unpackedFmu(GetParam()) + "/modelDescription.xml").token;
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(trelvo::sim::Fingerprint().add(lines).value()));
  const std::string token = plainToken.substr(0, plainToken.rfind('-') + 1) + hash + "}";
  xml.replace(xml.find(plainToken), plainToken.size(), token);
  std::ofstream(folder / "modelDescription.xml", std::ios::binary) << xml;

  auto fmu = driverFor(GetParam(), library, folder.string());
  fmu->resources = (folder / "resources").string() + "/";
  ASSERT_TRUE(fmu->instantiate("spring", true));
  ASSERT_EQ(2u, fmu->log.size());
  EXPECT_EQ(kWarning, fmu->log[0].status);
  EXPECT_NE(std::string::npos,
            fmu->log[0].message.find(
                "start_values.txt:1: C: -5 lies outside 0 ... 1e16 and is clamped to 0"))
      << fmu->log[0].message;
  EXPECT_NE(std::string::npos, fmu->log[1].message.find("start_values.txt:2: DSBKLL: -1e-310 lies "
                                                        "beyond the numbers the element reads"))
      << fmu->log[1].message;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "instantiated" : "reset");
    ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
    double rigidity = -7.0, lower = -7.0;
    ASSERT_EQ(kOK, fmu->getReal("C", rigidity));
    ASSERT_EQ(kOK, fmu->getReal("DSBKLL", lower));
    EXPECT_TRUE(testhost::sameBits(rigidity, 0.0));
    EXPECT_TRUE(testhost::sameBits(lower, -0.0));
    ASSERT_EQ(kOK, fmu->reset());
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, ParameterRange, ::testing::Values("fmi3", "fmi2"));

// --- an allocation that fails inside a call ---

// The FMU binaries built with the allocator that a test arms (failing_allocation.cpp).
struct FailingBuild {
  const char* name;
  const char* version;
  bool network;
  bool coSimulation;
  std::string binary() const {
    const std::string identifier = network ? "trelvo1_network" : "trelvo1";
#if defined(_WIN32)
    const char* suffix = ".dll";
#else
    const char* suffix = ".so";
#endif
    return std::string(TRELVO1_FMU_FAILING_DIR) + (network ? "/network/" : "/") + version + "/" +
           identifier + suffix;
  }
  // Where its model description and resources are: those of the archives the build unpacked.
  std::string folder() const {
    return network ? std::string(TRELVO1_FMU_UNPACKED_DIR) + "/network-" + version
                   : unpackedFmu(version);
  }
};

void PrintTo(const FailingBuild& build, std::ostream* out) { *out << build.name; }

// One call of an importer's run; `value` receives what a get reads.
struct Call {
  const char* name;
  std::function<int(Driver&, double& value)> run;
};

// The calls of a run of the element: parameters, initialization, steps or the Model Exchange
// loop, a read of every kind, the end and a reset.
std::vector<Call> elementRun(bool coSimulation) {
  std::vector<Call> calls = {
      {"set C", [](Driver& d, double&) { return d.setReal("C", 1e4); }},
      {"set a clamped KVSC", [](Driver& d, double&) { return d.setReal("KVSC", -2.0); }},
      {"set DSBKLU", [](Driver& d, double&) { return d.setReal("DSBKLU", 0.0005); }},
      {"set DSBKLL", [](Driver& d, double&) { return d.setReal("DSBKLL", -0.0005); }},
      {"set CMUL", [](Driver& d, double&) { return d.setReal("CMUL", 1e6); }},
      {"set CEXP", [](Driver& d, double&) { return d.setReal("CEXP", 2.0); }},
      {"set FSTFCH_POINTS", [](Driver& d, double&) { return d.setInteger("FSTFCH_POINTS", 2); }},
      {"set a curve point",
       [](Driver& d, double&) { return d.setCurvePoint("FSTFCH_DS", 1, 1.0); }},
      {"set V1", [](Driver& d, double&) { return d.setReal("V1", 0.5); }},
      {"enter the initialization", [](Driver& d, double&) { return d.enterInitialization(0.0); }},
      {"get DF while initializing", [](Driver& d, double& v) { return d.getReal("DF", v); }},
      {"exit the initialization", [](Driver& d, double&) { return d.exitInitialization(); }},
  };
  if (coSimulation) {
    for (int k = 0; k < 3; ++k)
      calls.push_back({"step", [k](Driver& d, double&) { return d.doStep(k * 1e-3, 1e-3); }});
  } else {
    calls.push_back({"update the discrete states", [](Driver& d, double&) {
                       bool again = false;
                       return d.updateDiscreteStates(again);
                     }});
    calls.push_back({"enter Continuous-Time Mode",
                     [](Driver& d, double&) { return d.enterContinuousTimeMode(); }});
    calls.push_back({"set the time", [](Driver& d, double&) { return d.setTime(1e-3); }});
    calls.push_back({"set the state", [](Driver& d, double&) { return d.setState(0.001); }});
    calls.push_back(
        {"get the derivative", [](Driver& d, double& v) { return d.getDerivative(v); }});
    calls.push_back({"get the event indicators", [](Driver& d, double& v) {
                       std::vector<double> z;
                       const int s = d.getEventIndicators(z);
                       v = z[0];
                       return s;
                     }});
    calls.push_back({"complete the step", [](Driver& d, double&) {
                       bool enter = false;
                       return d.completedIntegratorStep(enter);
                     }});
    calls.push_back({"a directional derivative", [](Driver& d, double& v) {
                       std::vector<double> sensitivity;
                       const int s = d.directionalDerivative({"DF"}, {"DS"}, {1.0}, sensitivity);
                       v = sensitivity.empty() ? 0.0 : sensitivity[0];
                       return s;
                     }});
  }
  calls.push_back({"get DF", [](Driver& d, double& v) { return d.getReal("DF", v); }});
  calls.push_back({"get FSTFPOL", [](Driver& d, double& v) { return d.getReal("FSTFPOL", v); }});
  calls.push_back({"terminate", [](Driver& d, double&) { return d.terminate(); }});
  calls.push_back({"reset", [](Driver& d, double&) { return d.reset(); }});
  return calls;
}

// The network FMU's run: an input and a parameter set, steps with an input that jumps.
std::vector<Call> networkRun() {
  return {
      {"set an input", [](Driver& d, double&) { return d.setReal("hand_speed", 0.3); }},
      {"set a parameter", [](Driver& d, double&) { return d.setReal("bumper.C", 4e4); }},
      {"enter the initialization", [](Driver& d, double&) { return d.enterInitialization(0.0); }},
      {"get an output while initializing",
       [](Driver& d, double& v) { return d.getReal("cart.v", v); }},
      {"exit the initialization", [](Driver& d, double&) { return d.exitInitialization(); }},
      {"step", [](Driver& d, double&) { return d.doStep(0.0, 1e-3); }},
      {"let the input jump", [](Driver& d, double&) { return d.setReal("hand_speed", -0.2); }},
      {"step across the jump", [](Driver& d, double&) { return d.doStep(1e-3, 1e-3); }},
      {"get an output", [](Driver& d, double& v) { return d.getReal("bumper.DF", v); }},
      {"terminate", [](Driver& d, double&) { return d.terminate(); }},
      {"reset", [](Driver& d, double&) { return d.reset(); }},
  };
}

class AllocationFailure : public ::testing::TestWithParam<FailingBuild> {
 protected:
  void SetUp() override {
    if (std::string(TRELVO1_FMU_FAILING_DIR).empty())
      GTEST_SKIP() << "the sanitizers' builds bring their own allocator";
    if (GetParam().network && std::string(TRELVO1_FMU_REFERENCE_DIR).empty())
      GTEST_SKIP() << "the network FMU comes with trelvo-sim";
    library_ = std::make_unique<FmuLibrary>(GetParam().binary());
    ASSERT_TRUE(library_->loaded()) << library_->error();
    arm_ = library_->function<void (*)(long)>("trelvo1TestFailAllocation");
    failed_ = library_->function<int (*)()>("trelvo1TestAllocationFailed");
    ASSERT_NE(nullptr, arm_);
    ASSERT_NE(nullptr, failed_);
  }

  std::unique_ptr<Driver> driver() const {
    auto d = driverFor(GetParam().version, *library_, GetParam().folder());
    if (GetParam().network) d->resources = GetParam().folder() + "/resources";
    return d;
  }
  bool instantiate(Driver& d) const {
    return GetParam().coSimulation ? d.instantiateCoSimulation("spring", true)
                                   : d.instantiate("spring", true);
  }
  std::vector<Call> run() const {
    return GetParam().network ? networkRun() : elementRun(GetParam().coSimulation);
  }

  std::unique_ptr<FmuLibrary> library_;
  void (*arm_)(long) = nullptr;
  int (*failed_)() = nullptr;
};

// Each call of the run, in a fresh instance brought to it by the calls before it, with its 1st,
// 2nd, 3rd ... allocation failing until the call needs fewer. The call answers Error with a
// logged reason, or what it answers without the failure (with the same value for a get) where
// the failure costs it nothing; the instance is then reset and runs the calls up to this one as a
// fresh one does. The instantiation and the release of an instance get the same treatment.
TEST_P(AllocationFailure, InsideAnyCallEndsThatCallWithAStatus) {
  const std::vector<Call> calls = run();
  // The run without a failure: every call's status and value.
  std::vector<int> expected;
  std::vector<double> expectedValues;
  {
    auto d = driver();
    ASSERT_TRUE(instantiate(*d));
    for (const Call& call : calls) {
      double value = 0.0;
      expected.push_back(call.run(*d, value));
      expectedValues.push_back(value);
      ASSERT_LE(expected.back(), kWarning) << call.name;
    }
  }
  int failures = 0;
  for (std::size_t c = 0; c < calls.size(); ++c) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE(std::string(calls[c].name) + ", allocation " + std::to_string(n));
      auto d = driver();
      ASSERT_TRUE(instantiate(*d));
      double value = 0.0;
      for (std::size_t before = 0; before < c; ++before)
        ASSERT_EQ(expected[before], calls[before].run(*d, value)) << calls[before].name;
      d->log.clear();
      arm_(n);
      value = 0.0;
      const int status = calls[c].run(*d, value);
      if (failed_() == 0) {
        EXPECT_EQ(expected[c], status) << "without a failure";
        break;
      }
      ++failures;
      if (status == kError) {
        ASSERT_FALSE(d->log.empty()) << "an Error without a reason";
        EXPECT_EQ(kError, d->log.back().status) << d->log.back().message;
      } else {
        EXPECT_EQ(expected[c], status);
        EXPECT_TRUE(testhost::sameBits(value, expectedValues[c]));
      }
      // The instance is not lost: reset, it runs as a fresh one.
      ASSERT_EQ(kOK, d->reset());
      for (std::size_t again = 0; again <= c; ++again)
        ASSERT_EQ(expected[again], calls[again].run(*d, value)) << calls[again].name;
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(failures, 0) << "no call allocated anything";

  // The instantiation: no instance, with the reason logged, or an instance that runs.
  for (long n = 1;; ++n) {
    SCOPED_TRACE("instantiation, allocation " + std::to_string(n));
    auto d = driver();
    arm_(n);
    const bool made = instantiate(*d);
    if (failed_() == 0) {
      EXPECT_TRUE(made);
      break;
    }
    if (!made) {
      ASSERT_FALSE(d->log.empty()) << "no instance and no reason";
      EXPECT_EQ(kError, d->log.back().status);
      continue;
    }
    double value = 0.0;
    for (std::size_t c = 0; c < calls.size(); ++c)
      ASSERT_EQ(expected[c], calls[c].run(*d, value)) << calls[c].name;
  }
  // The release of an instance in the middle of its run.
  for (long n = 1;; ++n) {
    auto d = driver();
    ASSERT_TRUE(instantiate(*d));
    double value = 0.0;
    for (std::size_t c = 0; c + 2 < calls.size(); ++c) calls[c].run(*d, value);
    arm_(n);
    d->freeInstance();
    if (failed_() == 0) break;
  }
}

const FailingBuild kFailingBuilds[] = {
    {"ElementFmi3ModelExchange", "fmi3", false, false},
    {"ElementFmi3CoSimulation", "fmi3", false, true},
    {"ElementFmi2ModelExchange", "fmi2", false, false},
    {"ElementFmi2CoSimulation", "fmi2", false, true},
    {"NetworkFmi3", "fmi3", true, true},
    {"NetworkFmi2", "fmi2", true, true},
};

INSTANTIATE_TEST_SUITE_P(Fmus, AllocationFailure, ::testing::ValuesIn(kFailingBuilds),
                         [](const ::testing::TestParamInfo<FailingBuild>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace fmutest
