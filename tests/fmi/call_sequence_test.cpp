// The call sequences an importer may make (many instances, reset, values before and after the
// initialization) and those the standard forbids, which must end in fmi3Error and a logged reason,
// never in a crash.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bits.h"
#include "fmi_declarations.h"
#include "fmu_driver.h"
#include "fmu_library.h"

namespace fmutest {
namespace {

using Instance = void*;
using Log = fmi3LogMessageCallback;
using InstantiateME = Instance (*)(const char*, const char*, const char*, bool, bool, void*, Log);

// GoogleTest builds a new fixture object for each test, so the library is opened again every time
// and no test sees state left by another. Drivers are locals of the test bodies and are therefore
// destroyed before the library member.
class Fmi3Calls : public ::testing::Test {
 protected:
  FmuLibrary library{binaryPath("fmi3")};
  // A fatal failure in SetUp keeps the test body from running, so no test resolves functions from
  // a library that did not load.
  void SetUp() override { ASSERT_TRUE(library.loaded()) << library.error(); }
  // A failed instantiation is reported with EXPECT because the ASSERT macros return void and
  // cannot be used in a function that returns a value.
  std::unique_ptr<Driver> fresh() {
    auto d = makeFmi3Driver(library);
    EXPECT_TRUE(d->instantiate("spring", true));
    return d;
  }
  // A linear spring with backlash up to Event Mode, DS0 inside the gap.
  void initialize(Driver& d, double c) {
    // The ASSERTs in this helper leave only the helper, not the test that called it. The
    // parameters must be set first, while the instance is still in Instantiated.
    ASSERT_EQ(kOK, d.setReal("C", c));
    ASSERT_EQ(kOK, d.setReal("DSBKLU", 0.01));
    ASSERT_EQ(kOK, d.setReal("DS0", 0.02));
    ASSERT_EQ(kOK, d.setReal("V1", 0.1));
    ASSERT_EQ(kOK, d.enterInitialization(0.0));
    ASSERT_EQ(kOK, d.exitInitialization());
    bool again = false;
    // Leaving Initialization Mode puts a Model Exchange instance into Event Mode. One update of
    // the discrete states is made there before forceAfterAStep asks for Continuous-Time Mode.
    ASSERT_EQ(kOK, d.updateDiscreteStates(again));
  }
  // DF after moving to t = 0.1 in Continuous-Time Mode.
  double forceAfterAStep(Driver& d) {
    bool enter = false;
    double df = 0.0;
    EXPECT_EQ(kOK, d.enterContinuousTimeMode());
    EXPECT_EQ(kOK, d.setTime(0.1));
    // With the upper backlash limit of 0.01 from initialize, a deflection of 0.03 loads the spring
    // over 0.02, so C = 1000 gives DF = 20.
    EXPECT_EQ(kOK, d.setState(0.03));
    // The step is completed before DF is read. The answer in `enter` is not looked at here, so a
    // caller that needs the event has to make these calls itself, as the warning test below does.
    EXPECT_EQ(kOK, d.completedIntegratorStep(enter));
    EXPECT_EQ(kOK, d.getReal("DF", df));
    return df;
  }
};

TEST_F(Fmi3Calls, InstancesComeAndGoManyTimes) {
  auto instantiate = library.function<InstantiateME>("fmi3InstantiateModelExchange");
  auto freeInstance = library.function<void (*)(Instance)>("fmi3FreeInstance");
  const ModelDescription md = readModelDescription(unpackedFmu("fmi3") + "/modelDescription.xml");
  // Each instance is freed before the next is made, so this loop shows that creation and release
  // can be repeated, not that many can live together.
  for (int i = 0; i < 300; ++i) {
    Instance instance =
        instantiate("many", md.token.c_str(), nullptr, false, false, nullptr, nullptr);
    ASSERT_NE(nullptr, instance) << "round " << i;
    freeInstance(instance);
  }
  freeInstance(nullptr);  // ignored
  double first = 0.0;
  for (int i = 0; i < 20; ++i) {
    auto d = fresh();
    initialize(*d, 1000.0);
    const double df = forceAfterAStep(*d);
    // Round 0 supplies the reference and compares only with itself. The other 19 rounds must
    // reproduce its bits exactly, which would fail if anything carried over from an earlier
    // instance.
    if (i == 0) first = df;
    EXPECT_TRUE(testhost::sameBits(df, first)) << "round " << i;
  }
  // The bit comparison shows only that the rounds agree. This line ties them to the expected
  // force, 1000 * 0.02 = 20.
  EXPECT_NEAR(1000.0 * (0.03 - 0.01), first, 1e-12);
}

// The same instance runs the same sequence twice with a reset in between, and the two forces must
// agree bit for bit.
TEST_F(Fmi3Calls, ResetStartsOverAsAFreshInstance) {
  auto first = fresh();
  initialize(*first, 2500.0);
  const double once = forceAfterAStep(*first);
  ASSERT_EQ(kOK, first->reset());
  // Starting from -1 makes the check below fail if getReal answers OK without writing a value.
  double c = -1.0;
  ASSERT_EQ(kOK, first->getReal("C", c));
  EXPECT_EQ(0.0, c) << "Reset restores the start values";
  // Reset has discarded the parameters and returned the instance to Instantiated, so the whole
  // setup is repeated before the second step.
  initialize(*first, 2500.0);
  EXPECT_TRUE(testhost::sameBits(forceAfterAStep(*first), once));
}

TEST_F(Fmi3Calls, ValuesBeforeAndAfterTheInitialization) {
  auto d = fresh();
  double v = 0.0;
  // Instantiated: start values of parameters; computed quantities have none yet.
  ASSERT_EQ(kOK, d->setReal("C", 400.0));
  // FMI 3.0 lets an importer read a parameter back in Instantiated, before any initialization has
  // taken place.
  ASSERT_EQ(kOK, d->getReal("C", v));
  EXPECT_EQ(400.0, v);
  // KBKLCND has not been set in this test, so the 1.0 expected here is its start value.
  ASSERT_EQ(kOK, d->getReal("KBKLCND", v));
  EXPECT_EQ(1.0, v);
  // Initialization Mode: the outputs follow the parameters set so far.
  ASSERT_EQ(kOK, d->setReal("DS0", 0.5));
  ASSERT_EQ(kOK, d->enterInitialization(0.0));
  ASSERT_EQ(kOK, d->getReal("DS", v));
  EXPECT_EQ(0.5, v);
  ASSERT_EQ(kOK, d->getReal("DF", v));
  // The force is C * DS = 400 * 0.5 = 200, since no backlash has been set.
  EXPECT_EQ(200.0, v);
  // C changes after DF has already been read once in this mode. The next read must give 800 * 0.5
  // = 400, so a result kept from the first read would fail.
  ASSERT_EQ(kOK, d->setReal("C", 800.0));
  ASSERT_EQ(kOK, d->getReal("DF", v));
  EXPECT_EQ(400.0, v);
  ASSERT_EQ(kOK, d->exitInitialization());
  // Only the status matters here; the value is overwritten by the next read.
  ASSERT_EQ(kOK, d->getReal("FSTF", v));
  ASSERT_EQ(kOK, d->getReal("C", v));
  EXPECT_EQ(800.0, v);
  // Inputs may change in Event Mode; DF follows the viscous friction at once.
  ASSERT_EQ(kOK, d->setReal("V1", 2.0));
  // Of the parameters only C and DS0 were set, and with them the new V1 leaves the expected DF at
  // 400.
  ASSERT_EQ(kOK, d->getReal("DF", v));
  EXPECT_EQ(400.0, v);
  ASSERT_EQ(kOK, d->terminate());
  // Outputs stay readable in Terminated and keep the last computed value.
  ASSERT_EQ(kOK, d->getReal("DF", v));
  EXPECT_EQ(400.0, v);
}

TEST_F(Fmi3Calls, InstancesInOneProcessKeepTheirOwnState) {
  auto soft = fresh();
  auto stiff = fresh();
  // Both instances are initialized before either one moves, so data shared between them would let
  // the stiff one spoil the soft one's result.
  initialize(*soft, 100.0);
  initialize(*stiff, 1e5);
  const double a = forceAfterAStep(*soft);
  const double b = forceAfterAStep(*stiff);
  auto alone = fresh();
  initialize(*alone, 100.0);
  // The third instance repeats the soft run after the others have finished. Equal bits mean that
  // the presence of the stiff instance did not change the soft one's force.
  EXPECT_TRUE(testhost::sameBits(a, forceAfterAStep(*alone)));
  EXPECT_NEAR(100.0 * (0.03 - 0.01), a, 1e-12);
  // The tolerance is wider than for the soft spring because the force is 2000 instead of 2, and
  // the rounding error of a double grows with its size.
  EXPECT_NEAR(1e5 * (0.03 - 0.01), b, 1e-9);
}

TEST_F(Fmi3Calls, ElementWarningsReachTheLoggerWithTheInstanceName) {
  auto d = fresh();
  ASSERT_EQ(kOK, d->setReal("DSBKLU", 0.001));
  ASSERT_EQ(kOK, d->setReal("DSBKLL", -0.001));
  ASSERT_EQ(kOK, d->setReal("C", 10.0));
  // The start at 0.002 lies above the backlash range of -0.001 to 0.001, so the later state of
  // -0.002 jumps over the whole range.
  ASSERT_EQ(kOK, d->setReal("DS0", 0.002));
  ASSERT_EQ(kOK, d->enterInitialization(0.0));
  ASSERT_EQ(kOK, d->exitInitialization());
  bool again = false, enter = false;
  ASSERT_EQ(kOK, d->updateDiscreteStates(again));
  ASSERT_EQ(kOK, d->enterContinuousTimeMode());
  // From above the backlash to below it in one step: the crossing of the whole range is an event.
  ASSERT_EQ(kOK, d->setTime(0.01));
  ASSERT_EQ(kOK, d->setState(-0.002));
  ASSERT_EQ(kOK, d->completedIntegratorStep(enter));
  // The completed step must ask for Event Mode, because the warning is raised only by the update
  // of the discrete states made there.
  EXPECT_TRUE(enter);
  ASSERT_EQ(kOK, d->enterEventMode());
  // Clearing the log here means that the single entry expected below can come only from the
  // update.
  d->log.clear();
  EXPECT_EQ(kWarning, d->updateDiscreteStates(again));
  ASSERT_EQ(1u, d->log.size());
  EXPECT_EQ(kWarning, d->log[0].status);
  EXPECT_EQ("logStatusWarning", d->log[0].category);
  // The message is cut at " at t = " and given a fixed ending, so the comparison covers the
  // wording but not how the time is printed. The check that follows covers the first digits of the
  // time.
  EXPECT_EQ("Trelvo1 - spring : Backlash range not hit due to hmin at t = 0.01 s!",
            d->log[0].message.substr(0, d->log[0].message.find(" at t = ")) + " at t = 0.01 s!");
  EXPECT_NE(std::string::npos, d->log[0].message.find("at t = 0.01"));
}

// One start position with the indicators it must give. The name becomes part of the test name, so
// it may hold only letters, digits and underscores.
struct IndicatorCase {
  const char* name;
  std::vector<std::pair<std::string, double>> parameters;
  // An entry of 0.0 does not mean that the indicator is zero: it marks one that sits on its limit,
  // for which the test asks only for a value above zero.
  double z[4];  // backlash upper and lower, second step upper and lower
};

// WithParamInterface adds the parameter to the existing fixture, so these cases use the same
// library loading and fresh().
class Fmi3Indicators : public Fmi3Calls, public ::testing::WithParamInterface<IndicatorCase> {};

// Each indicator is positive on the side of its limit where the element's zone lies, and 1 for a
// range the element has switched off.
TEST_P(Fmi3Indicators, FollowTheZoneTheElementStartsIn) {
  auto d = fresh();
  for (const auto& p : GetParam().parameters) ASSERT_EQ(kOK, d->setReal(p.first, p.second));
  ASSERT_EQ(kOK, d->enterInitialization(0.0));
  std::vector<double> z;
  // The indicators are read while still in Initialization Mode, so they reflect the zone of the
  // start position before any event has been handled.
  ASSERT_EQ(kOK, d->getEventIndicators(z));
  for (int i = 0; i < 4; ++i) {
    // On a limit the sign alone tells the zone: a start at DS0 = DSBKLU counts as above, and an
    // indicator of exactly zero would leave the side open.
    if (GetParam().z[i] == 0.0)
      EXPECT_GT(z[i], 0.0) << "indicator " << i << " on its limit";
    else
      EXPECT_NEAR(GetParam().z[i], z[i], 1e-15) << "indicator " << i;
  }
}

// Each value is the distance from DS0 to a limit. BacklashAbove gives 0.003 - 0.002 = 0.001 and
// 0.003 + 0.002 = 0.005; SecondStepBelow gives 0.01 + 0.02 = 0.03 and -0.01 + 0.02 = 0.01. In the
// case that does not enclose, DSSTPL = -0.001 lies inside the backlash limit of -0.002, so both
// second-step indicators are 1.
INSTANTIATE_TEST_SUITE_P(
    Zones, Fmi3Indicators,
    ::testing::Values(
        IndicatorCase{
            "BacklashInside", {{"DSBKLU", 0.002}, {"DSBKLL", -0.002}}, {0.002, 0.002, 1, 1}},
        IndicatorCase{"BacklashAbove",
                      {{"DSBKLU", 0.002}, {"DSBKLL", -0.002}, {"DS0", 0.003}},
                      {0.001, 0.005, 1, 1}},
        IndicatorCase{"OnTheUpperLimitIsAbove",
                      {{"DSBKLU", 0.002}, {"DSBKLL", -0.002}, {"DS0", 0.002}},
                      {0.0, 0.004, 1, 1}},
        IndicatorCase{
            "SecondStepThatDoesNotEncloseIsOff",
            {{"DSBKLU", 0.002}, {"DSBKLL", -0.002}, {"DSSTPU", 0.005}, {"DSSTPL", -0.001}},
            {0.002, 0.002, 1, 1}},
        IndicatorCase{"SecondStepBelow",
                      {{"DSSTPU", 0.01}, {"DSSTPL", -0.01}, {"DS0", -0.02}},
                      {1, 1, 0.03, 0.01}}),
    [](const ::testing::TestParamInfo<IndicatorCase>& info) { return info.param.name; });

struct Forbidden {
  const char* name;
  // A part of the last logged message. It shows that the call was refused for the intended reason
  // and not for some other one.
  const char* expectedInLog;
  // Makes any preparing calls and returns the status of the forbidden one. A return of -1 means
  // that the preparation failed, which cannot be mistaken for kError.
  std::function<int(Driver&)> call;
};

class Fmi3ForbiddenCalls : public Fmi3Calls, public ::testing::WithParamInterface<Forbidden> {};

TEST_P(Fmi3ForbiddenCalls, AnswerErrorAndSayWhy) {
  auto d = fresh();
  // Messages from the instantiation are dropped so that they cannot stand in for the reason
  // expected below.
  d->log.clear();
  EXPECT_EQ(kError, GetParam().call(*d));
  ASSERT_FALSE(d->log.empty());
  // Only the last entry is checked, so a case may log other lines on its way to the forbidden
  // call.
  EXPECT_EQ(kError, d->log.back().status);
  EXPECT_NE(std::string::npos, d->log.back().message.find(GetParam().expectedInLog))
      << d->log.back().message;
  // The instance is still there for the importer to free (and to read in Terminated).
  double c = -1.0;
  // Reading must still work after the error; -1 in `c` is only a starting value, as the test looks
  // at the status alone.
  EXPECT_EQ(kOK, d->getReal("C", c));
}

// Takes a fresh instance with its start values to Continuous-Time Mode. A failure on the way gives
// -1, so callers compare the result with kOK before making the forbidden call.
int toContinuous(Driver& d) {
  bool again = false;
  if (d.enterInitialization(0.0) != kOK || d.exitInitialization() != kOK ||
      d.updateDiscreteStates(again) != kOK)
    return -1;
  return d.enterContinuousTimeMode();
}

// The cases go through the driver, so each sequence is one that the driver can express. The misuse
// that it cannot express is tested on the raw functions further down.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Fmi3ForbiddenCalls,
    ::testing::Values(Forbidden{"ExitBeforeEnter", "not allowed in Instantiated",
                                [](Driver& d) { return d.exitInitialization(); }},
                      Forbidden{"SetTimeWhileInstantiated", "fmi3SetTime",
                                [](Driver& d) { return d.setTime(1.0); }},
                      Forbidden{"EventModeWhileInstantiated", "fmi3EnterEventMode",
                                [](Driver& d) { return d.enterEventMode(); }},
                      Forbidden{"OutputBeforeInitialization", "no value before the initialization",
                                [](Driver& d) {
                                  double v;
                                  return d.getReal("DF", v);
                                }},
                      Forbidden{"SetAnOutput", "cannot be set",
                                [](Driver& d) { return d.setReal("FSTF", 1.0); }},
                      Forbidden{"SetTheTime", "independent variable",
                                [](Driver& d) { return d.setReal("time", 1.0); }},
                      Forbidden{"ParameterInContinuousTime", "fixed parameter",
                                [](Driver& d) {
                                  if (toContinuous(d) != kOK) return -1;
                                  return d.setReal("C", 5.0);
                                }},
                      Forbidden{"NotANumberParameter", "finite",
                                [](Driver& d) { return d.setReal("KVSC", std::nan("")); }},
                      Forbidden{"TooManyCurvePoints", "0 ... 64",
                                [](Driver& d) { return d.setInteger("FSTFCH_POINTS", 65); }},
                      Forbidden{"CurveThatTurnsBack", "increase strictly",
                                [](Driver& d) {
                                  // Two points at the same DS of 1.0 break the strict order. The
                                  // setters take them one by one, and the curve is judged as a
                                  // whole when the initialization is left, so the status of that
                                  // last call is returned.
                                  d.setInteger("FSTFCH_POINTS", 2);
                                  d.setCurvePoint("FSTFCH_DS", 0, 1.0);
                                  d.setCurvePoint("FSTFCH_DS", 1, 1.0);
                                  d.enterInitialization(0.0);
                                  return d.exitInitialization();
                                }},
                      Forbidden{"UpdateInContinuousTime", "fmi3UpdateDiscreteStates",
                                [](Driver& d) {
                                  if (toContinuous(d) != kOK) return -1;
                                  bool again;
                                  return d.updateDiscreteStates(again);
                                }},
                      Forbidden{"CompletedStepInEventMode", "fmi3CompletedIntegratorStep",
                                [](Driver& d) {
                                  bool again, enter;
                                  // The instance is left in Event Mode on purpose: a completed
                                  // step belongs to Continuous-Time Mode, which this sequence
                                  // never enters.
                                  d.enterInitialization(0.0);
                                  d.exitInitialization();
                                  d.updateDiscreteStates(again);
                                  return d.completedIntegratorStep(enter);
                                }},
                      Forbidden{"TimeBeforeTheStart", "before the start time",
                                [](Driver& d) {
                                  if (toContinuous(d) != kOK) return -1;
                                  return d.setTime(-1.0);
                                }},
                      Forbidden{"AfterTerminate", "not allowed in Terminated",
                                [](Driver& d) {
                                  if (toContinuous(d) != kOK || d.terminate() != kOK) return -1;
                                  return d.setTime(1.0);
                                }}),
    [](const ::testing::TestParamInfo<Forbidden>& info) { return info.param.name; });

// Calls on the raw interface that a driver would not make.
TEST_F(Fmi3Calls, RawMisuseIsRefusedWithoutACrash) {
  auto instantiate = library.function<InstantiateME>("fmi3InstantiateModelExchange");
  const ModelDescription md = readModelDescription(unpackedFmu("fmi3") + "/modelDescription.xml");
  std::vector<std::string> messages;
  // A lambda without captures converts to the plain C callback type. The vector therefore travels
  // through the environment pointer that is given to each instantiation.
  Log log = [](void* env, fmi3Status, const char*, const char* message) {
    static_cast<std::vector<std::string>*>(env)->push_back(message);
  };
  // A foreign token, an empty name and a null name are each refused. No instance exists yet, so
  // the reason can only reach the callback passed in the same call.
  EXPECT_EQ(nullptr, instantiate("x", "{not-this-fmu}", nullptr, false, true, &messages, log));
  EXPECT_EQ(nullptr, instantiate("", md.token.c_str(), nullptr, false, true, &messages, log));
  EXPECT_EQ(nullptr, instantiate(nullptr, md.token.c_str(), nullptr, false, true, &messages, log));
  using InstantiateCS =
      Instance (*)(const char*, const char*, const char*, bool, bool, bool, bool, const uint32_t*,
                   size_t, void*, Log, fmi3IntermediateUpdateCallback);
  EXPECT_EQ(nullptr, library.function<InstantiateCS>("fmi3InstantiateCoSimulation")(
                         "cs", md.token.c_str(), nullptr, false, true, false, false, nullptr, 0,
                         &messages, log, nullptr));
  EXPECT_EQ(4u, messages.size());

  Instance instance = instantiate("raw", md.token.c_str(), nullptr, false, true, &messages, log);
  ASSERT_NE(nullptr, instance);
  using GetF64 = fmi3Status (*)(Instance, const uint32_t*, size_t, double*, size_t);
  using Array = fmi3Status (*)(Instance, double*, size_t);
  auto get = library.function<GetF64>("fmi3GetFloat64");
  // The value references are looked up by name in the model description, so the test does not
  // depend on how the variables are numbered.
  const uint32_t unknown = 99999, curve = md["FSTFCH_DS"], c = md["C"];
  double values[64];
  // From here on the log counts the refusals made on the live instance only.
  messages.clear();
  EXPECT_EQ(fmi3Error, get(instance, &unknown, 1, values, 1));
  EXPECT_EQ(fmi3Error, get(instance, &curve, 1, values, 1)) << "an array of 64 needs 64 values";
  // The reference and the count are valid, so the null values pointer is the one fault of this
  // call.
  EXPECT_EQ(fmi3Error, get(instance, &c, 1, nullptr, 1));
  // The element has one continuous state, so a request for two must be refused even though the
  // buffer could hold them.
  EXPECT_EQ(fmi3Error, library.function<Array>("fmi3GetContinuousStates")(instance, values, 2));
  using DoStep = fmi3Status (*)(Instance, double, double, bool, bool*, bool*, bool*, double*);
  bool b1, b2, b3;
  double last;
  EXPECT_EQ(kError,
            library.function<DoStep>("fmi3DoStep")(instance, 0, 1, false, &b1, &b2, &b3, &last));
  using GetState = fmi3Status (*)(Instance, void**);
  void* state = nullptr;
  EXPECT_EQ(fmi3Error, library.function<GetState>("fmi3GetFMUState")(instance, &state));
  // The count matches the six refused calls since the log was cleared: four reads, one DoStep and
  // one request for the FMU state. Each logs exactly one line.
  EXPECT_EQ(6u, messages.size());
  library.function<void (*)(Instance)>("fmi3FreeInstance")(instance);
}

// FMI 2.0 shares the core; one run of its own sequence shows its glue.
TEST(Fmi2Calls, LifeCycleAndAForbiddenCall) {
  FmuLibrary library(binaryPath("fmi2"));
  ASSERT_TRUE(library.loaded()) << library.error();
  auto d = makeFmi2Driver(library);
  ASSERT_TRUE(d->instantiate("spring2", true));
  ASSERT_EQ(kOK, d->setReal("C", 100.0));
  // The curve runs through (-1, -5) and (1, 5). At DS0 = 0.5 the interpolation gives -5 + 10 * 1.5
  // / 2 = 2.5.
  ASSERT_EQ(kOK, d->setInteger("FSTFCH_POINTS", 2));
  ASSERT_EQ(kOK, d->setCurvePoint("FSTFCH_DS", 0, -1.0));
  ASSERT_EQ(kOK, d->setCurvePoint("FSTFCH_DS", 1, 1.0));
  ASSERT_EQ(kOK, d->setCurvePoint("FSTFCH_F", 0, -5.0));
  ASSERT_EQ(kOK, d->setCurvePoint("FSTFCH_F", 1, 5.0));
  ASSERT_EQ(kOK, d->setReal("DS0", 0.5));
  ASSERT_EQ(kOK, d->enterInitialization(0.0));
  ASSERT_EQ(kOK, d->exitInitialization());
  bool again = false;
  ASSERT_EQ(kOK, d->updateDiscreteStates(again));
  double fch = 0.0, df = 0.0;
  ASSERT_EQ(kOK, d->getReal("FSTFCH_VAL", fch));
  ASSERT_EQ(kOK, d->getReal("DF", df));
  EXPECT_EQ(2.5, fch) << "the curve at DS = 0.5";
  // The linear spring adds 100 * 0.5 = 50 to the curve's 2.5, which makes 52.5. Both parts are
  // exact in binary, so the test can compare without a tolerance.
  EXPECT_EQ(50.0 + 2.5, df);
  d->log.clear();
  // The update above leaves the instance in Event Mode, where this FMU refuses a new time.
  EXPECT_EQ(kError, d->setTime(1.0)) << "SetTime belongs to Continuous-Time Mode";
  ASSERT_FALSE(d->log.empty());
  // The expected text holds the instance name twice, followed by the name of the C function that
  // was called.
  EXPECT_NE(std::string::npos, d->log.back().message.find("spring2| spring2: fmi2SetTime"));
}

}  // namespace
}  // namespace fmutest
