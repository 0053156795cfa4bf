// The FMUs as an importer uses them: unpacked by the build, loaded by path, run in an
// event-locating integration loop against trelvo-sim on the same prescribed velocity, and driven
// through the call sequences the standard allows and those it forbids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bits.h"
#include "fmu_driver.h"
#include "fmu_library.h"

namespace fmutest {
namespace {

// Runs the loaded FMUs through whole simulations and checks the numbers against a reference CSV, a
// closed-form solution and each other. A Scenario goes with a Driver into simulate or coSimulate,
// and the SimulationRun that comes back goes to compareWithReference, to expectedCrossings or into
// a bitwise comparison with a second run. Other tests look at the binary directly: its exported
// names, its start values, and whether it accepts the resources folder it is given. A FmuLibrary
// has to outlive the drivers made from it, and resources have to be set before the instance is
// made. Comparisons that need trelvo-sim's output are skipped when the build has none.
constexpr double kPi = 3.14159265358979323846;

// The scenario of scenarios/backlash_drive.toml: V1 = 0.5 cos(2 pi 5 t), so DS = A sin(w t).
Scenario backlashDrive() {
  Scenario s;
  // The limits of +-2 mm lie well inside the amplitude 0.5 / (2 pi 5) = 15.9 mm, so DS passes +2
  // mm twice in its positive half wave and -2 mm twice in the negative one. expectedCrossings is
  // called with the same 0.002; change both together.
  s.parameters = {{"C", 1e4},        {"KVSC", 5.0},      {"CMUL", 2e5},  {"CEXP", 2.0},
                  {"DSBKLU", 0.002}, {"DSBKLL", -0.002}, {"CBKL", 100.0}};
  // The phase is pi/2, which turns the sine into a cosine: V1 starts at its peak of 0.5 m/s while
  // DS starts at 0. The closed form in compareWithReference depends on that start.
  s.velocity = [](double t) { return 0.5 * std::sin(2.0 * kPi * 5.0 * t + 1.5707963267948966); };
  // Two full periods of 0.2 s. With 1 ms between outputs that makes 400 intervals, and the run
  // must have as many samples as the reference has rows.
  s.endTime = 0.4;
  s.outputInterval = 1e-3;
  return s;
}

// The scenario of scenarios/curves_drive.toml: the same drive, two curves and a sine force.
Scenario curvesDrive() {
  // Starting from a copy keeps velocity, end time and output interval, so the closed form for DS
  // holds for this scenario too.
  Scenario s = backlashDrive();
  // Assigns a new list instead of adding to the copied one, so the backlash limits are gone. That
  // is why the test of this scenario expects no state events.
  s.parameters = {{"C", 500.0}, {"KSTFCH", 1.5}, {"KEXT", 0.5}};
  // The 15.9 mm amplitude takes DS past the inner points at +-5 mm into the outer segments but not
  // beyond the table's end at 20 mm. The outer slope is (300 - 20) / (0.02 - 0.005) = 18.7 kN/m.
  // The second table is steeper on the negative side (3 against 1), so a sign error in the
  // velocity would show in DF.
  s.curves = {{"FSTFCH", {-0.02, -0.005, 0.005, 0.02}, {-300.0, -20.0, 20.0, 300.0}},
              {"FFRCCH", {-1.0, 0.0, 1.0}, {-3.0, 0.0, 1.0}}};
  // 3 Hz against the drive's 5 Hz, so the force does not stay in phase with the motion.
  s.force = [](double t) { return 2.0 * std::sin(2.0 * kPi * 3.0 * t); };
  return s;
}

// The largest differences of DS and DF from the reference host's run of the same scenario.
struct Deviation {
  // ds (m) and df (N) are measured against the CSV, whereas exact (m) is the distance of DS from
  // the closed form and owes nothing to the reference host.
  double ds = 0.0, df = 0.0, exact = 0.0;
  // In seconds; it stays 0 when no difference in DF was found. Used in failure messages.
  double dfTime = 0.0;  // where DF differs most
};
// Walks the run and the CSV row by row and keeps the largest absolute differences. It judges only
// row count and times itself; the limits for the deviations are left to the caller, since they
// differ between the integration methods.
Deviation compareWithReference(const SimulationRun& run, const std::string& csv) {
  Deviation d;
  const ReferenceRun reference =
      readReferenceCsv(std::string(TRELVO1_FMU_REFERENCE_DIR) + "/" + csv);
  // Columns are found by header name, so their order in the CSV is free. A missing name records a
  // test failure and yields index 0, which keeps the indexing below valid.
  const std::size_t ds = static_cast<std::size_t>(reference.column("stop.DS"));
  const std::size_t df = static_cast<std::size_t>(reference.column("stop.DF"));
  // Does not stop the function on a mismatch, which is why the loop below is bounded by both
  // sizes.
  EXPECT_EQ(reference.rows.size(), run.samples.size());
  // Starts at 1: the sample at t = 0 is not compared.
  for (std::size_t i = 1; i < run.samples.size() && i < reference.rows.size(); ++i) {
    const Sample& s = run.samples[i];
    // Column 0 of the CSV is the time. If the rows were shifted against the samples, the
    // differences below would compare different instants.
    EXPECT_NEAR(reference.rows[i][0], s.t, 1e-12);
    // The integral of 0.5 cos(w t) from 0, with w = 2 pi 5. It is tied to backlashDrive's
    // velocity; a scenario with another velocity would need its own formula here.
    const double exact = 0.5 / (2.0 * kPi * 5.0) * std::sin(2.0 * kPi * 5.0 * s.t);
    d.exact = std::max(d.exact, std::fabs(s.ds - exact));
    d.ds = std::max(d.ds, std::fabs(s.ds - reference.rows[i][ds]));
    // An if where the others use std::max, because the time of the largest difference has to be
    // kept with it.
    if (std::fabs(s.df - reference.rows[i][df]) > d.df) {
      d.df = std::fabs(s.df - reference.rows[i][df]);
      d.dfTime = s.t;
    }
  }
  return d;
}

// The zone crossings of DS = A sin(w t) at the limits +-U in 0 ... end.
std::vector<double> expectedCrossings(double limit, double end) {
  // Frequency and amplitude repeat those of backlashDrive's velocity and must change with it.
  const double w = 2.0 * kPi * 5.0;
  const double a = 0.5 / w;
  // First time at which DS reaches the limit. For 0.002: asin(0.002 / 0.01592) / 31.416 = 0.00401
  // s. A limit above the amplitude makes asin return NaN, which fails the test t < end below, so
  // the list comes out empty.
  const double t1 = std::asin(limit / a) / w;
  const double half = kPi / w;
  std::vector<double> out;
  // One half wave of 0.1 s per k, with a crossing t1 after its start and another t1 before its
  // end; for odd k these are at the negative limit. With 0.002 and end 0.4 the first four are
  // 0.00401, 0.09599, 0.10401 and 0.19599 s, and there are eight in all. The inner check against
  // end drops crossings of a half wave that the end cuts short.
  for (int k = 0; k * half < end; ++k) {
    for (double t : {k * half + t1, (k + 1) * half - t1})
      if (t < end) out.push_back(t);
  }
  return out;
}

// Names are looked up as strings, so the spelling must match the exported symbol exactly. The
// export test also asserts the length of this list, 75, which has to be adjusted along with it.
const char* const kFmi3Functions[] = {"fmi3GetVersion",
                                      "fmi3SetDebugLogging",
                                      "fmi3InstantiateModelExchange",
                                      "fmi3InstantiateCoSimulation",
                                      "fmi3InstantiateScheduledExecution",
                                      "fmi3FreeInstance",
                                      "fmi3EnterInitializationMode",
                                      "fmi3ExitInitializationMode",
                                      "fmi3EnterEventMode",
                                      "fmi3Terminate",
                                      "fmi3Reset",
                                      "fmi3GetFloat32",
                                      "fmi3GetFloat64",
                                      "fmi3GetInt8",
                                      "fmi3GetUInt8",
                                      "fmi3GetInt16",
                                      "fmi3GetUInt16",
                                      "fmi3GetInt32",
                                      "fmi3GetUInt32",
                                      "fmi3GetInt64",
                                      "fmi3GetUInt64",
                                      "fmi3GetBoolean",
                                      "fmi3GetString",
                                      "fmi3GetBinary",
                                      "fmi3GetClock",
                                      "fmi3SetFloat32",
                                      "fmi3SetFloat64",
                                      "fmi3SetInt8",
                                      "fmi3SetUInt8",
                                      "fmi3SetInt16",
                                      "fmi3SetUInt16",
                                      "fmi3SetInt32",
                                      "fmi3SetUInt32",
                                      "fmi3SetInt64",
                                      "fmi3SetUInt64",
                                      "fmi3SetBoolean",
                                      "fmi3SetString",
                                      "fmi3SetBinary",
                                      "fmi3SetClock",
                                      "fmi3GetNumberOfVariableDependencies",
                                      "fmi3GetVariableDependencies",
                                      "fmi3GetFMUState",
                                      "fmi3SetFMUState",
                                      "fmi3FreeFMUState",
                                      "fmi3SerializedFMUStateSize",
                                      "fmi3SerializeFMUState",
                                      "fmi3DeserializeFMUState",
                                      "fmi3GetDirectionalDerivative",
                                      "fmi3GetAdjointDerivative",
                                      "fmi3EnterConfigurationMode",
                                      "fmi3ExitConfigurationMode",
                                      "fmi3GetIntervalDecimal",
                                      "fmi3GetIntervalFraction",
                                      "fmi3GetShiftDecimal",
                                      "fmi3GetShiftFraction",
                                      "fmi3SetIntervalDecimal",
                                      "fmi3SetIntervalFraction",
                                      "fmi3SetShiftDecimal",
                                      "fmi3SetShiftFraction",
                                      "fmi3EvaluateDiscreteStates",
                                      "fmi3UpdateDiscreteStates",
                                      "fmi3EnterContinuousTimeMode",
                                      "fmi3CompletedIntegratorStep",
                                      "fmi3SetTime",
                                      "fmi3SetContinuousStates",
                                      "fmi3GetContinuousStateDerivatives",
                                      "fmi3GetEventIndicators",
                                      "fmi3GetContinuousStates",
                                      "fmi3GetNominalsOfContinuousStates",
                                      "fmi3GetNumberOfEventIndicators",
                                      "fmi3GetNumberOfContinuousStates",
                                      "fmi3EnterStepMode",
                                      "fmi3GetOutputDerivatives",
                                      "fmi3DoStep",
                                      "fmi3ActivateModelPartition"};

// Spelling differs from the FMI 3.0 names in places, for example fmi2GetFMUstate with a small s
// and fmi2DeSerializeFMUstate with a capital S; the lookup is case-sensitive. The export test
// asserts 44 entries.
const char* const kFmi2Functions[] = {"fmi2GetTypesPlatform",
                                      "fmi2GetVersion",
                                      "fmi2SetDebugLogging",
                                      "fmi2Instantiate",
                                      "fmi2FreeInstance",
                                      "fmi2SetupExperiment",
                                      "fmi2EnterInitializationMode",
                                      "fmi2ExitInitializationMode",
                                      "fmi2Terminate",
                                      "fmi2Reset",
                                      "fmi2GetReal",
                                      "fmi2GetInteger",
                                      "fmi2GetBoolean",
                                      "fmi2GetString",
                                      "fmi2SetReal",
                                      "fmi2SetInteger",
                                      "fmi2SetBoolean",
                                      "fmi2SetString",
                                      "fmi2GetFMUstate",
                                      "fmi2SetFMUstate",
                                      "fmi2FreeFMUstate",
                                      "fmi2SerializedFMUstateSize",
                                      "fmi2SerializeFMUstate",
                                      "fmi2DeSerializeFMUstate",
                                      "fmi2GetDirectionalDerivative",
                                      "fmi2EnterEventMode",
                                      "fmi2NewDiscreteStates",
                                      "fmi2EnterContinuousTimeMode",
                                      "fmi2CompletedIntegratorStep",
                                      "fmi2SetTime",
                                      "fmi2SetContinuousStates",
                                      "fmi2GetDerivatives",
                                      "fmi2GetEventIndicators",
                                      "fmi2GetContinuousStates",
                                      "fmi2GetNominalsOfContinuousStates",
                                      "fmi2SetRealInputDerivatives",
                                      "fmi2GetRealOutputDerivatives",
                                      "fmi2DoStep",
                                      "fmi2CancelStep",
                                      "fmi2GetStatus",
                                      "fmi2GetRealStatus",
                                      "fmi2GetIntegerStatus",
                                      "fmi2GetBooleanStatus",
                                      "fmi2GetStringStatus"};

// Gives each test its own library handle and its own driver, so no test sees an instance another
// one has used.
class Fmi3Fmu : public ::testing::Test {
 protected:
  // Must stay declared before fmu: members are built in this order and destroyed in reverse, so
  // the driver goes before the binary is unloaded.
  FmuLibrary library{binaryPath("fmi3")};
  std::unique_ptr<Driver> fmu = makeFmi3Driver(library);
  // A fatal failure here keeps the test body from running. The driver has already been constructed
  // by then, on a library whose symbol() returns null when loading failed.
  void SetUp() override { ASSERT_TRUE(library.loaded()) << library.error(); }
};

// Loads each binary and asks for every listed name. The name checks do not stop at the first
// failure, so one run reports all missing functions, while a failed load ends the test because
// nothing after it could work.
TEST(FmuBinaries, ExportEveryFunctionOfTheirVersion) {
  FmuLibrary fmi3(binaryPath("fmi3"));
  ASSERT_TRUE(fmi3.loaded()) << fmi3.error();
  for (const char* name : kFmi3Functions) EXPECT_NE(nullptr, fmi3.symbol(name)) << name;
  // Guards the list itself: a name deleted by mistake would otherwise just no longer be checked.
  EXPECT_EQ(75u, sizeof kFmi3Functions / sizeof kFmi3Functions[0]);
  using Version = const char* (*)();
  // The version functions take no arguments and need no instance, so they can be called straight
  // from the loaded binary through a plain function pointer.
  EXPECT_STREQ("3.0", fmi3.function<Version>("fmi3GetVersion")());
  FmuLibrary fmi2(binaryPath("fmi2"));
  ASSERT_TRUE(fmi2.loaded()) << fmi2.error();
  for (const char* name : kFmi2Functions) EXPECT_NE(nullptr, fmi2.symbol(name)) << name;
  EXPECT_EQ(44u, sizeof kFmi2Functions / sizeof kFmi2Functions[0]);
  EXPECT_STREQ("2.0", fmi2.function<Version>("fmi2GetVersion")());
  EXPECT_STREQ("default", fmi2.function<Version>("fmi2GetTypesPlatform")());
  // The element's own entry points stay inside.
  EXPECT_EQ(nullptr, fmi3.symbol("UDMMain64"));
  EXPECT_EQ(nullptr, fmi2.symbol("UDMMain64"));
}

// Three checks on one run: DS against the closed form, DS and DF against the CSV, and the located
// event times against those computed by expectedCrossings.
TEST_F(Fmi3Fmu, AgreesWithTheReferenceHostAndFindsEveryZoneCrossing) {
  // Skips before anything is compared, since without the folder the CSV could not be opened and
  // readReferenceCsv would record a failure.
  if (std::string(TRELVO1_FMU_REFERENCE_DIR).empty()) GTEST_SKIP() << "trelvo-sim is not built";
  const SimulationRun run = simulate(*fmu, backlashDrive());
  ASSERT_TRUE(run.ok);
  const Deviation d = compareWithReference(run, "backlash_drive.csv");
  // Our loop integrates DS to within 1e-12 m of A sin(w t); the reference host's BDF at rtol 1e-9
  // to about 1e-8 m of the 16 mm amplitude, which a stiffness of 1e4 N/m and more makes 1e-4 N of
  // the forces' 178 N.
  EXPECT_LT(d.exact, 1e-12);
  // Wider than the limit on exact because this difference also contains the reference host's own
  // integration error.
  EXPECT_LT(d.ds, 5e-8);
  EXPECT_LT(d.df, 1e-3);

  std::vector<double> expected = expectedCrossings(0.002, 0.4);
  // Pairs are compared by position below, and the run's events come in order of time.
  std::sort(expected.begin(), expected.end());
  // Fatal, because the loop indexes both lists by the expected size. An event found twice or
  // missed altogether shows up here.
  ASSERT_EQ(expected.size(), run.stateEvents.size());
  // The tolerance of 1e-9 s is far below the 1 ms between outputs, so a crossing reported merely
  // at an output time would fail.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(expected[i], run.stateEvents[i], 1e-9) << "crossing " << i;
}

// Same comparison for the scenario with tables and a force input. DS follows the same closed form,
// because it depends on the prescribed velocity alone and not on the forces.
TEST_F(Fmi3Fmu, TablesAndTheForceInputAgreeWithTheReferenceHostsCurvesAndQuantity) {
  if (std::string(TRELVO1_FMU_REFERENCE_DIR).empty()) GTEST_SKIP() << "trelvo-sim is not built";
  const SimulationRun run = simulate(*fmu, curvesDrive());
  ASSERT_TRUE(run.ok);
  const Deviation d = compareWithReference(run, "curves_drive.csv");
  EXPECT_LT(d.exact, 1e-12);
  EXPECT_LT(d.ds, 5e-8);
  // Slopes up to 1.5 * 18.7 kN/m on the curve's outer segments, forces up to 344 N.
  EXPECT_LT(d.df, 1e-3);
  EXPECT_TRUE(run.stateEvents.empty()) << "no zones without backlash";
}

// Importers run several simulations in threads of their own; each instance gives what it gives
// alone.
TEST(Fmi3FmuInThreads, GiveWhatEachGivesAlone) {
  // One loaded binary serves all the threads, so anything the instances shared inside it would be
  // shared here too.
  FmuLibrary library(binaryPath("fmi3"));
  ASSERT_TRUE(library.loaded()) << library.error();
  // The two kinds alternate, so instances with different parameters and tables are active side by
  // side and a value leaking from one to another changes a result.
  const std::vector<Scenario> scenarios = {backlashDrive(), curvesDrive(), backlashDrive(),
                                           curvesDrive()};
  // together gets its full size up front: each thread assigns its own element, and the vector is
  // never resized while they run, so no lock is needed.
  std::vector<SimulationRun> alone, together(scenarios.size());
  // The baseline runs one after the other, each with a new driver.
  for (const Scenario& s : scenarios) {
    auto fmu = makeFmi3Driver(library);
    alone.push_back(simulate(*fmu, s));
  }
  std::vector<std::unique_ptr<Driver>> drivers;
  // Drivers are made on this thread before the first worker starts, so only the simulations
  // themselves run concurrently.
  for (std::size_t i = 0; i < scenarios.size(); ++i) drivers.push_back(makeFmi3Driver(library));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < scenarios.size(); ++i)
    threads.emplace_back([&, i] { together[i] = simulate(*drivers[i], scenarios[i]); });
  // No result may be read before its thread has finished, and a std::thread destroyed while still
  // joinable would terminate the program.
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    ASSERT_TRUE(together[i].ok);
    // Fatal, since the loop below indexes both runs by the size of the first.
    ASSERT_EQ(alone[i].samples.size(), together[i].samples.size());
    // Compares bits, not values within a tolerance: the same calculation on the same input has to
    // repeat exactly, and any difference means the instances influenced each other.
    for (std::size_t k = 0; k < alone[i].samples.size(); ++k)
      ASSERT_TRUE(testhost::sameBits(together[i].samples[k].df, alone[i].samples[k].df))
          << "run " << i << ", t = " << alone[i].samples[k].t;
    EXPECT_EQ(alone[i].stateEvents, together[i].stateEvents);
  }
}

// trelvo-sim export-fmu's FMU carries the scenario's parameter set: the importer sets nothing and
// gets the reference host's run of that scenario.
TEST(ExportedFmu, RunsTheScenariosParameterSetWithNothingSet) {
  if (std::string(TRELVO1_FMU_EXPORTED_DIR).empty())
    GTEST_SKIP() << "export-fmu comes with trelvo-sim, which is not built";
  for (bool fmi3 : {true, false}) {
    const std::string folder =
        std::string(TRELVO1_FMU_EXPORTED_DIR) + (fmi3 ? "/exported-fmi3" : "/exported-fmi2");
    // Loaded from the exported folder by the default model identifier, so exported and plain FMU
    // have the same binary file name.
    FmuLibrary library(binaryIn(folder, fmi3));
    ASSERT_TRUE(library.loaded()) << library.error();
    auto fmu = fmi3 ? makeFmi3Driver(library, folder) : makeFmi2Driver(library, folder);
    // Has to be set before simulate makes the instance; the exported FMU refuses to instantiate
    // without its resources.
    fmu->resources = folder + "/resources/";
    Scenario scenario = backlashDrive();
    // Only the velocity and the times remain from the scenario, so agreement with export.csv can
    // come only from the start values the FMU brings along.
    scenario.parameters.clear();
    const SimulationRun run = simulate(*fmu, scenario);
    ASSERT_TRUE(run.ok);
    const Deviation d = compareWithReference(run, "export.csv");
    EXPECT_LT(d.ds, 5e-8) << (fmi3 ? "FMI 3.0" : "FMI 2.0");
    EXPECT_LT(d.df, 1e-3) << (fmi3 ? "FMI 3.0" : "FMI 2.0") << ", at t = " << d.dfTime;
    // The second step at +-10 mm.
    EXPECT_EQ(expectedCrossings(0.01, 0.4).size(), run.stateEvents.size());

    // The binary's start values are the model description's.
    auto fresh = fmi3 ? makeFmi3Driver(library, folder) : makeFmi2Driver(library, folder);
    // A second driver, because the first one has been through a whole simulation. It needs the
    // resources folder as well.
    fresh->resources = folder + "/resources/";
    ASSERT_TRUE(fresh->instantiate("fresh", true));
    // FMI 2.0 reads values from the initialization on, where they are still the start values.
    if (!fmi3) {
      ASSERT_EQ(kOK, fresh->enterInitialization(0.0));
    }
    double c = 0.0, fext = 0.0, kvsc = 0.0;
    ASSERT_EQ(kOK, fresh->getReal("C", c));
    ASSERT_EQ(kOK, fresh->getReal("FEXT", fext));
    ASSERT_EQ(kOK, fresh->getReal("KVSC", kvsc));
    // Exact comparison is fine here: 2000, 4 and 3 are represented exactly as doubles.
    EXPECT_EQ(2000.0, c);
    EXPECT_EQ(4.0, fext);
    EXPECT_EQ(3.0, kvsc);
    const ModelDescription& md = fresh->description();
    // The description holds the start attributes as text, so the number format counts too:
    // "2000.0" would fail. at() throws when the variable has no start attribute, which also fails
    // the test.
    EXPECT_EQ("2000", md.starts.at("C"));
    EXPECT_EQ("4", md.starts.at("FEXT"));
    EXPECT_EQ("0.5", md.starts.at("KEXT"));
  }
}

// The token names the start values that the resources hold: the binary refuses resources that
// do not hold those, with the reason logged, instead of running on its own defaults. The plain
// FMU names none and runs without resources. The exported FMU's cases need trelvo-sim.
TEST(ElementFmuToken, NamesTheStartValuesTheResourcesHold) {
  namespace fs = std::filesystem;
  // What the instance is given: None leaves the folder unset, Empty is a folder without a
  // start_values.txt, Foreign holds one written by the test, and Edited is the shipped file with
  // one value changed.
  enum class Resources { None, AsShipped, Empty, Foreign, Edited };
  struct Case {
    const char* name;
    bool exported;
    Resources resources;
    const char* refusal;  // a part of the logged reason; null where it instantiates
  };
  // Both directions are covered: an exported FMU without its start values is refused, and so is
  // the plain FMU when it is handed some.
  const Case cases[] = {
      {"plain FMU, no resources", false, Resources::None, nullptr},
      {"plain FMU, resources without start values", false, Resources::Empty, nullptr},
      {"plain FMU, resources with start values", false, Resources::Foreign, "are not those"},
      {"exported FMU, its resources", true, Resources::AsShipped, nullptr},
      {"exported FMU, no resources", true, Resources::None, "no resources folder was given"},
      {"exported FMU, resources without start values", true, Resources::Empty,
       "the resources hold no start_values.txt"},
      {"exported FMU, a start value edited", true, Resources::Edited, "are not those"}};
  for (const bool fmi3 : {true, false}) {
    const char* version = fmi3 ? "fmi3" : "fmi2";
    const std::string exported =
        std::string(TRELVO1_FMU_EXPORTED_DIR) + (fmi3 ? "/exported-fmi3" : "/exported-fmi2");
    // Equal tokens would make the two FMUs indistinguishable to an importer although their start
    // values differ.
    if (!std::string(TRELVO1_FMU_EXPORTED_DIR).empty()) {
      EXPECT_NE(readModelDescription(unpackedFmu(version) + "/modelDescription.xml").token,
                readModelDescription(exported + "/modelDescription.xml").token)
          << version << ": the plain and the exported FMU, one token";
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(version) + ", " + c.name);
      // Skips the single case and not the test, so the plain FMU is still checked when there is no
      // exported one.
      if (c.exported && std::string(TRELVO1_FMU_EXPORTED_DIR).empty()) continue;
      const std::string folder = c.exported ? exported : unpackedFmu(version);
      FmuLibrary library(binaryIn(folder, fmi3));
      ASSERT_TRUE(library.loaded()) << library.error();
      auto fmu = fmi3 ? makeFmi3Driver(library, folder) : makeFmi2Driver(library, folder);
      const fs::path scratch =
          fs::path(TRELVO1_FMU_UNPACKED_DIR) / (std::string("token-") + version);
      // Cleared for every case: otherwise the start_values.txt of the Foreign case would still be
      // there in the later Empty case of the exported FMU, which expects none. Each version has
      // its own folder.
      fs::remove_all(scratch);
      fs::create_directories(scratch);
      switch (c.resources) {
        case Resources::None:
          break;
        case Resources::AsShipped:
          fmu->resources = folder + "/resources/";
          break;
        case Resources::Empty:
          fmu->resources = scratch.string() + "/";
          break;
        case Resources::Foreign:
          // The temporary stream is closed at the end of this statement, so the file is complete
          // on disk before the FMU is instantiated.
          std::ofstream(scratch / "start_values.txt") << "C 1000\n";
          fmu->resources = scratch.string() + "/";
          break;
        case Resources::Edited: {
          std::ifstream in(folder + "/resources/start_values.txt");
          std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          // The line breaks on both sides pin down the whole line, so a longer name ending in C or
          // a value such as 20000 does not match. The pattern is 8 characters long, the count that
          // replace() gets.
          const std::size_t at = text.find("\nC 2000\n");
          // If the exported start value of C changes, the test stops here and does not go on with
          // an unedited file.
          ASSERT_NE(std::string::npos, at);
          text.replace(at, 8, "\nC 2001\n");
          std::ofstream(scratch / "start_values.txt") << text;
          fmu->resources = scratch.string() + "/";
          break;
        }
      }
      // Logging is on so that the reason for a refusal arrives in fmu->log.
      const bool made = fmu->instantiate("token", true);
      if (c.refusal == nullptr) {
        EXPECT_TRUE(made);
        // Warnings are tolerated; a line of status Discard or worse fails even though the instance
        // was made.
        for (const LogLine& line : fmu->log) EXPECT_LE(line.status, kWarning) << line.message;
        if (made) {
          // FMI 2.0 reads values from the initialization on.
          if (!fmi3) {
            ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
          }
          double rigidity = 0.0;
          ASSERT_EQ(kOK, fmu->getReal("C", rigidity));
          // Shows which start values took effect: 2000 comes from the exported parameter set, 0 is
          // the plain FMU's own default.
          EXPECT_EQ(c.exported ? 2000.0 : 0.0, rigidity);
        }
      } else {
        EXPECT_FALSE(made);
        // Fatal, because back() on an empty log would be undefined.
        ASSERT_FALSE(fmu->log.empty()) << "no reason logged";
        // The reason must be the last line logged, with status Error; earlier lines are not looked
        // at.
        EXPECT_EQ(kError, fmu->log.back().status);
        EXPECT_NE(std::string::npos, fmu->log.back().message.find(c.refusal))
            << fmu->log.back().message;
      }
      // Only an instance that was made is freed, and this happens before the library is unloaded
      // at the end of the case.
      if (made) fmu->freeInstance();
    }
  }
}

// Runs each scenario through both interfaces with the same loop and demands identical bits, so a
// difference points at the FMI layer and not at integration error. No reference files are needed,
// so it runs without trelvo-sim.
TEST(Fmi2Fmu, GivesTheSameNumbersAsTheFmi3Fmu) {
  FmuLibrary fmi3(binaryPath("fmi3")), fmi2(binaryPath("fmi2"));
  ASSERT_TRUE(fmi3.loaded() && fmi2.loaded());
  for (const Scenario& scenario : {backlashDrive(), curvesDrive()}) {
    // New drivers for every scenario, so no parameter or table is carried over from the one
    // before.
    auto driver3 = makeFmi3Driver(fmi3);
    auto driver2 = makeFmi2Driver(fmi2);
    const SimulationRun a = simulate(*driver3, scenario);
    const SimulationRun b = simulate(*driver2, scenario);
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(a.samples.size(), b.samples.size());
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
      EXPECT_TRUE(testhost::sameBits(b.samples[i].ds, a.samples[i].ds)) << "t = " << a.samples[i].t;
      EXPECT_TRUE(testhost::sameBits(b.samples[i].df, a.samples[i].df)) << "t = " << a.samples[i].t;
    }
    // Vectors of doubles compared exactly: bisection has to take the same path in both versions.
    EXPECT_EQ(a.stateEvents, b.stateEvents);
    EXPECT_EQ(a.stepEvents, b.stepEvents);
  }
}

// Co-Simulation: the FMU integrates DS itself between communication points, with each step's
// zone crossings inside it.
TEST(CoSimulationFmu, AgreesWithTheReferenceHostInBothVersionsAndTheyAgreeBitForBit) {
  if (std::string(TRELVO1_FMU_REFERENCE_DIR).empty()) GTEST_SKIP() << "trelvo-sim is not built";
  FmuLibrary fmi3(binaryPath("fmi3")), fmi2(binaryPath("fmi2"));
  ASSERT_TRUE(fmi3.loaded() && fmi2.loaded());
  const std::pair<Scenario, const char*> scenarios[] = {{backlashDrive(), "backlash_drive.csv"},
                                                        {curvesDrive(), "curves_drive.csv"}};
  // Each scenario is paired with the CSV of the same name, which SCOPED_TRACE adds to the failure
  // messages.
  for (const auto& [scenario, csv] : scenarios) {
    SCOPED_TRACE(csv);
    auto driver3 = makeFmi3Driver(fmi3);
    auto driver2 = makeFmi2Driver(fmi2);
    // The midpoint velocity held over 10 us steps integrates DS to about 1e-9 m of A sin(w t).
    const SimulationRun a = coSimulate(*driver3, scenario, 1e-5);
    const SimulationRun b = coSimulate(*driver2, scenario, 1e-5);
    ASSERT_TRUE(a.ok && b.ok);
    // Only the FMI 3.0 run is held against the reference; the FMI 2.0 run is covered by the
    // bitwise comparison below.
    const Deviation d = compareWithReference(a, csv);
    // Looser than the 1e-12 of the Model Exchange tests, because the velocity is held constant
    // over each step here.
    EXPECT_LT(d.exact, 1e-8);
    EXPECT_LT(d.ds, 5e-8);
    EXPECT_LT(d.df, 1e-3) << "at t = " << d.dfTime;
    ASSERT_EQ(a.samples.size(), b.samples.size());
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
      EXPECT_TRUE(testhost::sameBits(b.samples[i].ds, a.samples[i].ds)) << "t = " << a.samples[i].t;
      EXPECT_TRUE(testhost::sameBits(b.samples[i].df, a.samples[i].df)) << "t = " << a.samples[i].t;
    }
  }
}

}  // namespace
}  // namespace fmutest
