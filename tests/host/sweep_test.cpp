// Parameter sweeps: the value lists, the order of the variants, and sweeps on several threads
// that give each run's own figures (a cart into a backlash spring, checked against mechanics).
#include "run/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "commands/cli.h"
#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct ListCase {
  const char* setting;
  std::vector<std::string> values;
};

TEST(SweepKey, ListsAndRangesGiveTheirValues) {
  const ListCase cases[] = {
      {"stop.C=1e4,2e4,4e4", {"1e4", "2e4", "4e4"}},
      {"stop.C=1.5k", {"1.5k"}},  // the element's own syntax passes as it is
      {"cart.velocity=0:1:5", {"0", "0.25", "0.5", "0.75", "1"}},
      {"stop.C=1e3:1e5:3:log", {"1000", "10000", "1e+05"}},
      {"solver.rtol=1e-3:1e-9:2:log", {"0.001", "1e-09"}},
      {"my.node.mass=1,2", {"1", "2"}},  // the key follows the last dot
  };
  for (const ListCase& c : cases) {
    const SweepKey key = parseSweepKey(c.setting);
    EXPECT_EQ(key.values, c.values) << c.setting;
  }
  EXPECT_EQ(parseSweepKey("my.node.mass=1").owner, "my.node");
}

struct RangeCase {
  const char* setting;
  std::size_t count;
  const char* first;
  const char* last;
  bool logarithmic;
};

// Both ends are the texts given, however the steps between them round: 0.2 + 2 * 0.35 is
// 0.8999999999999999 and 10^(log10 2 + 2 * log10(3e4 / 2) / 2) is 30000.00000000001.
TEST(SweepKey, RangesEndExactlyOnTheirEnds) {
  const RangeCase cases[] = {
      {"k.x=0.2:0.9:3", 3, "0.2", "0.9", false},       {"k.x=0.1:0.7:7", 7, "0.1", "0.7", false},
      {"k.x=-0.3:0.3:4", 4, "-0.3", "0.3", false},     {"k.x=2:3e4:3:log", 3, "2", "30000", true},
      {"k.x=0.3:7e-5:9:log", 9, "0.3", "7e-05", true},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.setting);
    const SweepKey key = parseSweepKey(c.setting);
    ASSERT_EQ(key.values.size(), c.count);
    EXPECT_EQ(key.values.front(), c.first);
    EXPECT_EQ(key.values.back(), c.last);
    EXPECT_EQ(key.logarithmic, c.logarithmic) << "drawn on a log axis";
  }
}

struct ZipCase {
  std::vector<std::size_t> lengths;
  const char* says;
};

// Lists of unequal length are refused naming the first that differs, whichever is the longer,
// and never read past the end of the shorter one.
TEST(SweepVariants, ZipOfUnequalListsIsRefused) {
  const ZipCase cases[] = {
      {{2, 3}, "--zip needs lists of one length: a.k has 2, b.k 3"},
      {{3, 2}, "--zip needs lists of one length: a.k has 3, b.k 2"},
      {{2, 2, 3}, "--zip needs lists of one length: a.k has 2, c.k 3"},
      {{3, 3, 1}, "--zip needs lists of one length: a.k has 3, c.k 1"},
  };
  for (const ZipCase& c : cases) {
    std::vector<SweepKey> keys;
    for (std::size_t k = 0; k < c.lengths.size(); ++k)
      keys.push_back({std::string(1, static_cast<char>('a' + k)), "k",
                      std::vector<std::string>(c.lengths[k], "1")});
    try {
      sweepVariants(keys, true);
      ADD_FAILURE() << c.says;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.says);
    }
  }
}

TEST(SweepKey, MalformedSettingsAreRefused) {
  for (const char* bad :
       {"stopC=1", "stop.C", "stop.C=", ".C=1", "stop.=1", "stop.C=1,,2", "stop.C=1:2",
        "stop.C=1:2:1", "stop.C=1:2:2.5", "stop.C=0:1:3:log", "stop.C=1:2:3:lin", "stop.C=a:2:3"})
    EXPECT_THROW(parseSweepKey(bad), std::invalid_argument) << bad;
}

TEST(SweepVariants, GridTurnsTheLastKeyFastestAndZipPairsThem) {
  const std::vector<SweepKey> keys{{"a", "x", {"1", "2"}}, {"b", "y", {"3", "4", "5"}}};
  std::vector<std::string> grid;
  for (const auto& variant : sweepVariants(keys, false))
    grid.push_back(variant[0].value + variant[1].value);
  EXPECT_EQ(grid, (std::vector<std::string>{"13", "14", "15", "23", "24", "25"}));

  const std::vector<SweepKey> pairs{{"a", "x", {"1", "2"}}, {"b", "y", {"3", "4"}}};
  std::vector<std::string> zipped;
  for (const auto& variant : sweepVariants(pairs, true))
    zipped.push_back(variant[0].value + variant[1].value);
  EXPECT_EQ(zipped, (std::vector<std::string>{"13", "24"}));
  EXPECT_THROW(sweepVariants(keys, true), std::invalid_argument);
}

// A 1 kg cart at 0.5 m/s through a 1 mm backlash into a spring with a damper; its external force
// is a host quantity of value 0.
const char* const kContact =
    "[solver]\nend_time = 0.05\nmax_step = 5e-4\nmin_step = 1e-8\noutput_interval = 1e-3\n"
    "rtol = 1e-8\natol = 1e-11\n"
    "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
    "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\nvelocity = 0.5\n"
    "[[element]]\nname = \"stop\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
    "parameters = { C = 1e4, KVSC = 0, DSBKLU = 0.001, DSBKLL = -0.001, FEXT = \"push\" }\n"
    // Read by name at every evaluation, so that the runs' callbacks go on all the time.
    "[[quantity]]\nname = \"push\"\nkind = \"constant\"\nvalue = 0\n";

class Sweep : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per test, in the run's folder.
    path_ =
        temporaryPath(std::string("sweep_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".toml");
    std::ofstream(path_) << kContact;
  }
  void TearDown() override { std::remove(path_.c_str()); }

  SweepOptions options(std::vector<std::string> settings, int threads) const {
    SweepOptions o;
    o.scenarioPath = path_;
    o.componentPath = componentPath();
    o.threads = threads;
    for (const std::string& s : settings) o.keys.push_back(parseSweepKey(s));
    return o;
  }
  double figure(const SweepTable& t, std::size_t row, const std::string& column) const {
    return std::stod(t.rows[row][static_cast<std::size_t>(t.column(column))]);
  }

  std::string path_;
};

// Every run on its own thread gets the figures it gets alone: a callback routed to another
// thread's run, or instances shared between runs, would change them.
TEST_F(Sweep, RowsOnSeveralThreadsEqualTheRunsAlone) {
  const std::vector<std::string> settings{"stop.C=1e4,4e4", "cart.mass=1,2", "cart.velocity=0.5,1"};
  const SweepTable together = runSweep(options(settings, 4));
  ASSERT_EQ(together.rows.size(), 8u);
  EXPECT_EQ(together.threads, 4);
  EXPECT_EQ(together.failed, 0);
  std::size_t row = 0;
  for (const auto& variant : sweepVariants(options(settings, 1).keys, false)) {
    std::vector<std::string> single;
    for (const ScenarioOverride& o : variant) single.push_back(o.label() + "=" + o.value);
    const SweepTable alone = runSweep(options(single, 1));
    ASSERT_EQ(alone.rows.size(), 1u);
    EXPECT_EQ(together.rows[row++], alone.rows[0]);
  }
}

// Undamped, the contact is half a period of sqrt(C/m): the peak force is v sqrt(C m) and the cart
// leaves with the speed it came with. Damped, it leaves with e = exp(-zeta pi / sqrt(1 - zeta^2))
// of it, the restitution of a spring and dashpot. The gap has the same damping as the contact
// (KBKL = KVSC), so that only the spring comes and goes at the limits.
TEST_F(Sweep, FiguresFollowTheContactMechanics) {
  SweepOptions o = options(
      {"stop.C=1e4,1e4,1e4,4e4,4e4,4e4", "stop.KVSC=0,10,40,0,10,40", "stop.KBKL=0,10,40,0,10,40"},
      0);
  o.zip = true;
  const SweepTable t = runSweep(o);
  ASSERT_EQ(t.rows.size(), 6u);
  for (std::size_t row = 0; row < t.rows.size(); ++row) {
    const double c = figure(t, row, "stop.C"), k = figure(t, row, "stop.KVSC");
    const double zeta = k / (2.0 * std::sqrt(c * 1.0));
    const double e = std::exp(-zeta * kPi / std::sqrt(1.0 - zeta * zeta));
    EXPECT_NEAR(figure(t, row, "stop.rebound"), e, 1e-5) << "C = " << c << ", KVSC = " << k;
    if (k == 0.0) {
      EXPECT_NEAR(figure(t, row, "stop.peak_DF"), 0.5 * std::sqrt(c), 1e-4 * 0.5 * std::sqrt(c));
      EXPECT_NEAR(figure(t, row, "stop.max_DS"), 0.001 + 0.5 / std::sqrt(c), 1e-7);
    }
    EXPECT_GT(figure(t, row, "steps"), 0.0);
  }
}

// A run's figures are the extremes of its own signals: the same run alone, sampled at every step,
// gives each of them bit for bit.
TEST_F(Sweep, FiguresAreTheRunsOwnExtremes) {
  const SweepTable t = runSweep(options({"stop.C=1e4,3e4", "cart.velocity=0.5,-0.8"}, 2));
  ASSERT_EQ(t.failed, 0);
  std::size_t row = 0;
  for (const auto& variant :
       sweepVariants(options({"stop.C=1e4,3e4", "cart.velocity=0.5,-0.8"}, 1).keys, false)) {
    Scenario s = parseScenario(kContact, "contact.toml", variant);
    s.output.signals = {{"stop", "DS", {}}, {"stop", "DF", {}}};
    RunOptions run;
    run.componentPath = componentPath();
    run.everyStep = true;
    const RunResult alone = simulate(s, run);
    const Series ds = series(alone, "stop.DS"), df = series(alone, "stop.DF");
    double peak = 0.0;
    for (double f : df.v) peak = std::max(peak, std::abs(f));
    const auto& cells = t.rows[row++];
    EXPECT_EQ(cells[static_cast<std::size_t>(t.column("stop.max_DS"))],
              numberToken(*std::max_element(ds.v.begin(), ds.v.end())));
    EXPECT_EQ(cells[static_cast<std::size_t>(t.column("stop.min_DS"))],
              numberToken(*std::min_element(ds.v.begin(), ds.v.end())));
    EXPECT_EQ(cells[static_cast<std::size_t>(t.column("stop.peak_DF"))], numberToken(peak));
  }
}

// Wherever the failing value stands, first among them too, it is that run's failure alone.
TEST_F(Sweep, AFailingVariantIsReportedInItsRowAndTheOthersRun) {
  for (const auto& [setting, failing] : std::vector<std::pair<std::string, std::size_t>>{
           {"cart.mass=1,-1,2", 1}, {"cart.mass=-1,1,2", 0}, {"cart.mass=1,2,-1", 2}}) {
    SCOPED_TRACE(setting);
    const SweepTable t = runSweep(options({setting}, 2));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.failed, 1);
    for (std::size_t row = 0; row < 3; ++row) {
      EXPECT_EQ(t.rows[row].size(), t.columns.size());
      if (row != failing) {
        EXPECT_EQ(t.rows[row][1], "ok");
      }
    }
    EXPECT_NE(t.rows[failing][1].find("key 'mass' in [[node]] 'cart': must be greater than 0"),
              std::string::npos)
        << t.rows[failing][1];
  }
}

// A caller that runs the rows itself stops a row's run at once; the row says where it stopped.
TEST_F(Sweep, ARowsRunIsStoppedByItsCaller) {
  const SharedComponent component(componentPath());
  const std::vector<ScenarioOverride> variant{{"stop", "C", "2e4"}};
  EXPECT_EQ(sweepRow(kContact, "contact.toml", variant, component, [] { return false; })[1], "ok");
  long polls = 0;
  const std::vector<std::string> row =
      sweepRow(kContact, "contact.toml", variant, component, [&polls] { return ++polls > 50; });
  EXPECT_EQ(polls, 51);
  EXPECT_EQ(row[1].rfind("interrupted at t = ", 0), 0u) << row[1];
}

TEST_F(Sweep, SolverKeysAreVariedAndUnknownOwnersRefused) {
  const SweepTable t = runSweep(options({"solver.max_step=1e-4,5e-4"}, 2));
  EXPECT_GT(figure(t, 0, "steps"), figure(t, 1, "steps"))
      << "a smaller step limit takes more steps";
  try {
    runSweep(options({"spring.C=1,2"}, 1));
    FAIL() << "a key of no element or node";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("--set spring.C: the scenario has no element or node "
                                         "named 'spring'"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(Sweep, CommandLineWritesTheTable) {
  std::ostringstream out, err;
  const std::string csv = temporaryPath("sweep.csv");
  ASSERT_EQ(runMain({"trelvo-sim", "sweep", path_, "--set", "stop.C=1e4,2e4", "--component",
                     componentPath(), "-o", csv},
                    out, err),
            kExitOk)
      << err.str();
  std::ifstream in(csv);
  std::string header, first, second, end;
  std::getline(in, header);
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(header,
            "stop.C,status,steps,rejected,energy_balance_error,stop.peak_DF,stop.max_DS,stop.min_"
            "DS,stop.rebound");
  EXPECT_EQ(first.rfind("1e4,ok,", 0), 0u) << first;
  EXPECT_EQ(second.rfind("2e4,ok,", 0), 0u) << second;
  EXPECT_FALSE(std::getline(in, end));
  EXPECT_NE(out.str().find("sweep      2 runs (0 failed) on 2 threads"), std::string::npos)
      << out.str();
  EXPECT_EQ(err.str(), "") << "no progress bar where nobody watches a terminal";
  std::remove(csv.c_str());
}

// The commands that run nothing check the keys all the same: a misspelt key is a mistake of the
// command line, named with the nearest key, and nothing is printed or written.
TEST_F(Sweep, ThePiecesForOtherHostsCheckTheirKeys) {
  struct Piece {
    const char* name;
    std::vector<std::string> args;
  };
  const std::string jobs = temporaryPath("sweep_jobs_of_a_misspelt_key.txt");
  const Piece pieces[] = {
      {"--emit-jobs", {"--emit-jobs", jobs}},
      {"--header-only", {"--header-only"}},
      {"--header-only --units", {"--header-only", "--units"}},
  };
  for (const Piece& piece : pieces) {
    for (const char* setting : {"stop.CPRG=1,2", "cart.mas=1,2", "solver.rtl=1e-6"}) {
      std::vector<std::string> args{"trelvo-sim", "sweep",       path_,          "--set",
                                    setting,      "--component", componentPath()};
      args.insert(args.end(), piece.args.begin(), piece.args.end());
      std::ostringstream out, err;
      EXPECT_EQ(runMain(args, out, err), kExitUsage) << piece.name << " " << setting;
      EXPECT_NE(err.str().find("(did you mean '"), std::string::npos) << err.str();
      EXPECT_EQ(out.str(), "") << piece.name << " " << setting;
      EXPECT_FALSE(std::ifstream(jobs).good()) << piece.name << " wrote its jobs";
    }
  }
}

}  // namespace
}  // namespace trelvo::sim::testing
