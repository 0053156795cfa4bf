// The network FMU that trelvo-sim export-fmu --co-simulation writes from a scenario, run as a
// co-simulation master runs it: at every communication point its outputs are trelvo-sim's numbers
// for the same scenario, with the inputs at their start values and at other values, with its
// parameters set to the numbers of an edited scenario, and from another start time; an input that
// jumps mid-run drives from that point on; two instances in one process keep apart; and the calls
// it cannot serve are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bits.h"
#include "fmu_driver.h"
#include "fmu_library.h"
#include "run/simulation.h"
#include "scenario/scenario.h"

namespace fmutest {
namespace {

namespace fs = std::filesystem;

const char* const kOutputs[] = {"hand.v",    "cart.x", "cart.v",
                                "sled.v",    "sled.a", "bumper.DS",
                                "bumper.DF", "arm.DF", "network.stored_energy"};
constexpr double kInterval = 1e-3;
constexpr int kPoints = 300;

std::string folderOf(const char* version) {
  return std::string(TRELVO1_FMU_UNPACKED_DIR) + "/network-" + version;
}

bool fmi3(const char* version) { return std::string(version) == "fmi3"; }

class NetworkFmu : public ::testing::TestWithParam<const char*> {
 protected:
  FmuLibrary library{binaryIn(folderOf(GetParam()), fmi3(GetParam()), "trelvo1_network")};

  void SetUp() override {
    if (std::string(TRELVO1_FMU_REFERENCE_DIR).empty()) GTEST_SKIP() << "built without trelvo-sim";
    ASSERT_TRUE(library.loaded()) << library.error();
  }

  std::unique_ptr<Driver> instance(const std::string& name) {
    std::unique_ptr<Driver> fmu = fmi3(GetParam()) ? makeFmi3Driver(library, folderOf(GetParam()))
                                                   : makeFmi2Driver(library, folderOf(GetParam()));
    fmu->resources = folderOf(GetParam()) + "/resources";
    EXPECT_TRUE(fmu->instantiateCoSimulation(name, true));
    return fmu;
  }

  static std::vector<double> outputs(Driver& fmu) {
    std::vector<double> values;
    for (const char* name : kOutputs) {
      double v = 0.0;
      EXPECT_EQ(kOK, fmu.getReal(name, v)) << name;
      values.push_back(v);
    }
    return values;
  }

  // Each output against the reference's row, the reference's time shifted by `start`; a tolerance
  // of 0 asks for the same bits.
  static void expectNear(const std::vector<double>& got, const ReferenceRun& reference,
                         std::size_t row, double t, const std::vector<double>& tolerance,
                         double start = 0.0) {
    const std::vector<double>& expected = reference.rows[row];
    ASSERT_EQ(expected[0] + start, t);
    for (std::size_t c = 0; c < got.size(); ++c) {
      const double e = expected[static_cast<std::size_t>(reference.column(kOutputs[c]))];
      if (std::isnan(e))
        EXPECT_TRUE(std::isnan(got[c])) << kOutputs[c] << " at t = " << t;
      else if (tolerance[c] == 0.0)
        EXPECT_EQ(got[c], e) << kOutputs[c] << " at t = " << t;
      else
        EXPECT_NEAR(got[c], e, tolerance[c]) << kOutputs[c] << " at t = " << t;
    }
  }

  // A master that counts its communication points k h lands the FMU on trelvo-sim's output
  // times exactly (t_k + (t_k+1 - t_k) is t_k+1), so the two runs take the same steps and give the
  // same bits. One that adds up its steps lands a rounding away from them; the runs then part at
  // the backlash's contacts by up to 5e-6 of each signal's range (rtol 1e-8), checked to 2e-5. So
  // does one that starts at another time, whose points start + k h are the scenario's k h only to
  // a rounding.
  enum class Points { Counted, Summed };
  void runAgainst(Driver& fmu, const std::string& csv, Points points, double start = 0.0) {
    const ReferenceRun reference =
        readReferenceCsv(std::string(TRELVO1_FMU_REFERENCE_DIR) + "/" + csv);
    ASSERT_EQ(reference.rows.size(), static_cast<std::size_t>(kPoints + 1));
    std::vector<double> tolerance;
    for (const char* name : kOutputs) {
      double range = 0.0;
      for (const auto& row : reference.rows) {
        const double v = row[static_cast<std::size_t>(reference.column(name))];
        if (!std::isnan(v)) range = std::max(range, std::abs(v));
      }
      tolerance.push_back(points == Points::Counted && start == 0.0 ? 0.0 : 2e-5 * range);
    }
    ASSERT_EQ(kOK, fmu.exitInitialization());
    expectNear(outputs(fmu), reference, 0, start, tolerance, start);
    double t = start;
    for (int k = 1; k <= kPoints; ++k) {
      const double next = points == Points::Counted ? start + k * kInterval : t + kInterval;
      ASSERT_EQ(kOK, fmu.doStep(t, next - t)) << "t = " << t;
      t = next;
      const double row = reference.rows[static_cast<std::size_t>(k)][0] + start;
      expectNear(outputs(fmu), reference, static_cast<std::size_t>(k),
                 points == Points::Counted && start == 0.0 ? t : row, tolerance, start);
      if (HasFailure()) return;
    }
    EXPECT_EQ(kOK, fmu.terminate());
  }
};

TEST_P(NetworkFmu, GivesTrelvoSimsNumbersAtEveryCommunicationPoint) {
  for (const Points points : {Points::Counted, Points::Summed}) {
    auto fmu = instance("network");
    ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
    runAgainst(*fmu, "network.csv", points);
  }
}

TEST_P(NetworkFmu, TakesItsInputsInPlaceOfTheScenariosValues) {
  auto fmu = instance("network");
  ASSERT_EQ(kOK, fmu->setReal("hand_speed", 0.7));
  ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
  ASSERT_EQ(kOK, fmu->setReal("pull", -1.5));
  runAgainst(*fmu, "network_inputs.csv", Points::Counted);
}

// The scenario's time 0 is the experiment's start: from 1 s, the same run a second later.
TEST_P(NetworkFmu, StartsTheScenarioAtTheExperimentsStartTime) {
  auto fmu = instance("network");
  ASSERT_EQ(kOK, fmu->enterInitialization(1.0));
  runAgainst(*fmu, "network.csv", Points::Counted, 1.0);
}

// Parameters set before and during the initialization run as trelvo-sim runs the scenario edited
// to the same numbers; each parameter's start is the scenario's number, as the model description
// says; a parameter is fixed once the run has begun.
TEST_P(NetworkFmu, RunsWithTheParametersTheImporterSets) {
  {
    auto fmu = instance("starts");
    ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
    int parameters = 0;
    for (const auto& [name, start] : fmu->description().starts) {
      if (name.find('.') == std::string::npos) continue;
      ++parameters;
      double value = -1.0;
      ASSERT_EQ(kOK, fmu->getReal(name, value)) << name;
      EXPECT_EQ(std::stod(start), value) << name;
    }
    EXPECT_EQ(14, parameters) << "masses, positions, velocities and the elements' numbers";
  }
  auto fmu = instance("tuned");
  ASSERT_EQ(kOK, fmu->setReal("cart.mass", 1.5));
  ASSERT_EQ(kOK, fmu->setReal("bumper.C", 4e4));
  ASSERT_EQ(kOK, fmu->setReal("arm.KVSC", 25.0));
  ASSERT_EQ(kOK, fmu->setReal("sled.velocity", 0.0));  // its start: left as the scenario has it
  ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
  double before = 0.0;
  ASSERT_EQ(kOK, fmu->getReal("sled.v", before));
  EXPECT_EQ(0.0, before);
  // After an output was read in Initialization Mode, the run is set up again for what follows.
  ASSERT_EQ(kOK, fmu->setReal("sled.velocity", 0.05));
  ASSERT_EQ(kOK, fmu->setReal("sled.position", -0.0002));
  ASSERT_EQ(kOK, fmu->setReal("bumper.DSBKLU", 0.0015));
  runAgainst(*fmu, "network_tuned.csv", Points::Counted);
  if (HasFailure()) return;
  fmu->log.clear();
  EXPECT_EQ(kError, fmu->setReal("cart.mass", 1.0)) << "in Terminated";
  ASSERT_FALSE(fmu->log.empty());
  EXPECT_NE(std::string::npos, fmu->log.back().message.find("not allowed in Terminated"))
      << fmu->log.back().message;

  auto stepping = instance("stepping");
  ASSERT_EQ(kOK, stepping->enterInitialization(0.0));
  ASSERT_EQ(kOK, stepping->exitInitialization());
  stepping->log.clear();
  EXPECT_EQ(kError, stepping->setReal("bumper.C", 1e3)) << "in Step Mode";
  ASSERT_FALSE(stepping->log.empty());
  EXPECT_NE(std::string::npos, stepping->log.back().message.find("fixed parameter"));
}

TEST_P(NetworkFmu, FollowsAnInputThatJumpsBetweenTwoPoints) {
  auto fmu = instance("network");
  ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
  ASSERT_EQ(kOK, fmu->exitInitialization());
  double t = 0.0;
  for (int k = 0; k < 100; ++k, t += kInterval) ASSERT_EQ(kOK, fmu->doStep(t, kInterval));
  ASSERT_EQ(kOK, fmu->setReal("hand_speed", -0.2));
  ASSERT_EQ(kOK, fmu->doStep(t, kInterval));
  t += kInterval;
  double hand = 0.0;
  ASSERT_EQ(kOK, fmu->getReal("hand.v", hand));
  EXPECT_EQ(-0.2, hand);
  // A communication step much longer than the solver's steps, ending exactly where asked.
  ASSERT_EQ(kOK, fmu->doStep(t, 0.05));
  double cart = 0.0;
  ASSERT_EQ(kOK, fmu->getReal("cart.v", cart));
  EXPECT_LT(cart, 0.3) << "the arm pulls the cart back";
  EXPECT_EQ(kOK, fmu->terminate());
}

// An input that jumps at a communication point, against the engine's own stepped run of the
// scenario in the FMU's resources, whose quantity jumps at the same point and whose solver is
// restarted there (the component loaded by path, as trelvo-sim loads it): bit for bit at every
// point before the jump and after it. An FMU that took the jump a step late, or carried the
// solver's history across it, parts from it there.
TEST_P(NetworkFmu, AnInputThatJumpsAtAPointRunsAsTheEnginesRunRestartedThere) {
  namespace sim = trelvo::sim;
  std::ifstream in(folderOf(GetParam()) + "/resources/scenario.toml", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  const sim::Scenario scenario = sim::parseScenario(text, "scenario.toml");
  sim::Scenario engineScenario = scenario;
  sim::HostQuantity* hand = nullptr;
  for (sim::HostQuantity& q : engineScenario.quantities)
    if (q.name == "hand_speed") hand = &q;
  ASSERT_NE(nullptr, hand);
  ASSERT_EQ(sim::HostQuantity::Kind::Constant, hand->kind);
  sim::RunOptions options;
  options.componentPath = TRELVO1_COMPONENT_PATH;
  sim::Simulation engine(engineScenario, options);
  std::vector<std::size_t> columns;
  for (const char* name : kOutputs) {
    const auto at = std::find(engine.columns().begin(), engine.columns().end(), name);
    ASSERT_NE(engine.columns().end(), at) << name;
    columns.push_back(static_cast<std::size_t>(at - engine.columns().begin()));
  }

  auto fmu = instance("network");
  ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
  ASSERT_EQ(kOK, fmu->exitInitialization());
  constexpr int kJump = 100;
  for (int k = 1; k <= 2 * kJump; ++k) {
    const double t = (k - 1) * kInterval, next = k * kInterval;
    if (k == kJump + 1) {
      ASSERT_EQ(kOK, fmu->setReal("hand_speed", -0.2));
      hand->value = -0.2;
      engine.restart();
    }
    ASSERT_EQ(kOK, fmu->doStep(t, next - t)) << "t = " << t;
    const sim::Sample row = engine.advanceTo(next);
    const std::vector<double> got = outputs(*fmu);
    for (std::size_t c = 0; c < got.size(); ++c)
      EXPECT_TRUE(testhost::sameBits(got[c], row.values[columns[c]]))
          << kOutputs[c] << " at t = " << next;
    if (HasFailure()) return;
  }
  double handSpeed = 0.0;
  ASSERT_EQ(kOK, fmu->getReal("hand.v", handSpeed));
  EXPECT_EQ(-0.2, handSpeed);
}

// Two instances stepped in turn on one thread share the component inside the binary; each keeps
// its own network and inputs, so each gives what it gives alone.
TEST_P(NetworkFmu, TwoInstancesInOneProcessKeepApart) {
  auto a = instance("a");
  auto b = instance("b");
  ASSERT_EQ(kOK, b->setReal("hand_speed", 0.7));
  ASSERT_EQ(kOK, b->setReal("pull", -1.5));
  ASSERT_EQ(kOK, a->enterInitialization(0.0));
  ASSERT_EQ(kOK, b->enterInitialization(0.0));
  const ReferenceRun first =
      readReferenceCsv(std::string(TRELVO1_FMU_REFERENCE_DIR) + "/network.csv");
  const ReferenceRun second =
      readReferenceCsv(std::string(TRELVO1_FMU_REFERENCE_DIR) + "/network_inputs.csv");
  ASSERT_EQ(kOK, a->exitInitialization());
  ASSERT_EQ(kOK, b->exitInitialization());
  const std::vector<double> same(std::size(kOutputs), 0.0);
  for (int k = 1; k <= 50; ++k) {
    const double t = (k - 1) * kInterval, next = k * kInterval;
    ASSERT_EQ(kOK, a->doStep(t, next - t));
    ASSERT_EQ(kOK, b->doStep(t, next - t));
    expectNear(outputs(*a), first, static_cast<std::size_t>(k), next, same);
    expectNear(outputs(*b), second, static_cast<std::size_t>(k), next, same);
    if (HasFailure()) return;
  }
}

// Instances on threads of their own: the component inside is shared, each call's host queries go
// to its own instance's quantities.
TEST_P(NetworkFmu, InstancesInThreadsGiveWhatEachGivesAlone) {
  constexpr int kThreads = 4, kSteps = 100;
  std::vector<std::unique_ptr<Driver>> fmus;
  for (int i = 0; i < kThreads; ++i) {
    fmus.push_back(instance("thread" + std::to_string(i)));
    if (i % 2 == 1) {
      ASSERT_EQ(kOK, fmus.back()->setReal("hand_speed", 0.7));
      ASSERT_EQ(kOK, fmus.back()->setReal("pull", -1.5));
    }
  }
  std::vector<std::vector<std::vector<double>>> rows(kThreads);
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      Driver& fmu = *fmus[static_cast<std::size_t>(i)];
      int& failed = failures[static_cast<std::size_t>(i)];
      failed += fmu.enterInitialization(0.0) != kOK;
      failed += fmu.exitInitialization() != kOK;
      for (int k = 1; k <= kSteps && failed == 0; ++k) {
        const double t = (k - 1) * kInterval, next = k * kInterval;
        failed += fmu.doStep(t, next - t) != kOK;
        std::vector<double> values;
        for (const char* name : kOutputs) {
          double v = 0.0;
          failed += fmu.getReal(name, v) != kOK;
          values.push_back(v);
        }
        rows[static_cast<std::size_t>(i)].push_back(values);
      }
    });
  for (std::thread& t : threads) t.join();
  const ReferenceRun first =
      readReferenceCsv(std::string(TRELVO1_FMU_REFERENCE_DIR) + "/network.csv");
  const ReferenceRun second =
      readReferenceCsv(std::string(TRELVO1_FMU_REFERENCE_DIR) + "/network_inputs.csv");
  const std::vector<double> same(std::size(kOutputs), 0.0);
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_EQ(0, failures[static_cast<std::size_t>(i)]) << "thread " << i;
    ASSERT_EQ(static_cast<std::size_t>(kSteps), rows[static_cast<std::size_t>(i)].size());
    for (int k = 1; k <= kSteps; ++k)
      expectNear(rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(k - 1)],
                 i % 2 == 0 ? first : second, static_cast<std::size_t>(k), k * kInterval, same);
  }
}

TEST_P(NetworkFmu, RefusesWhatItCannotServe) {
  {
    auto fmu = instance("network");
    ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
    ASSERT_EQ(kOK, fmu->exitInitialization());
    EXPECT_EQ(kError, fmu->doStep(0.5, kInterval)) << "a step from another time than the FMU's";
    EXPECT_EQ(kOK, fmu->reset());
    ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
    ASSERT_EQ(kOK, fmu->exitInitialization());
    EXPECT_EQ(kError, fmu->setReal("cart.v", 1.0)) << "an output";
    EXPECT_EQ(kOK, fmu->reset());
    ASSERT_EQ(kOK, fmu->enterInitialization(0.0));
    ASSERT_EQ(kOK, fmu->exitInitialization());
    EXPECT_EQ(kError, fmu->doStep(0.0, -1e-3)) << "a step back";
    EXPECT_FALSE(fmu->log.empty());
  }
  {
    std::unique_ptr<Driver> fmu = fmi3(GetParam()) ? makeFmi3Driver(library, folderOf(GetParam()))
                                                   : makeFmi2Driver(library, folderOf(GetParam()));
    fmu->resources = folderOf(GetParam()) + "/resources";
    EXPECT_FALSE(fmu->instantiate("network", true)) << "Model Exchange";
    // Resources that are not those the model description was written for.
    const fs::path other =
        fs::path(TRELVO1_FMU_REFERENCE_DIR) / (std::string("edited-") + GetParam());
    fs::remove_all(other);
    fs::copy(folderOf(GetParam()) + "/resources", other, fs::copy_options::recursive);
    std::ofstream(other / "scenario.toml", std::ios::app) << "# edited\n";
    fmu->resources = other.string();
    EXPECT_FALSE(fmu->instantiateCoSimulation("network", true)) << "an edited scenario";
    fmu->resources = (other / "missing").string();
    EXPECT_FALSE(fmu->instantiateCoSimulation("network", true)) << "no scenario";
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, NetworkFmu, ::testing::Values("fmi3", "fmi2"));

}  // namespace
}  // namespace fmutest
