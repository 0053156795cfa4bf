// What every command does around its work: the checks of `check` on the elements' texts before
// anything runs (each warning placed, counted, and an error under --strict), outputs that replace
// what the user had only when they are complete, and units in the headers when asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "element/component_library.h"
#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

namespace fs = std::filesystem;

std::string written(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A cart into a spring written with a minus sign that its range does not allow: it runs as 0.
const char* const kClamped =
    "[solver]\nend_time = 0.01\n"
    "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
    "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\nvelocity = 0.1\n"
    "[[element]]\nname = \"s\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
    "[element.parameters]\nKVSC = 20\nC = -1e4\n";
const char* const kClampedWarning =
    ":16: key 'C' in the parameters of [[element]] 's': -10000 lies outside 0 ... 1e16 and is "
    "clamped to 0 [clamped]";

struct CommandCase {
  const char* name;
  std::vector<std::string> args;  // SCENARIO stands for the scenario, TARGET for a file to write
  bool component;                 // export-fmu takes --component only with --co-simulation
  const char* placedAt;           // where the warning is placed; "" for the scenario's line
};
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class EveryCommand : public ::testing::TestWithParam<CommandCase> {
 protected:
  std::vector<std::string> arguments(const std::string& scenario, const std::string& target,
                                     bool strict) const {
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args)
      args.push_back(a == "SCENARIO" ? scenario : a == "TARGET" ? target : a);
    if (strict) args.push_back("--strict");
    return args;
  }
};

// The checker's own warning, placed at the scenario's line (or at the --set that gave the value),
// once however many runs share the text; with --strict nothing runs and nothing is written.
TEST_P(EveryCommand, WarnsAsCheckDoesAndRefusesUnderStrict) {
#if defined(_WIN32)
  // The element FMU is unpacked by cmake's tar, a program of the Linux side.
  if (std::string(GetParam().name) == "ExportFmu")
    GTEST_SKIP() << "cmake is not a Windows program here";
#endif
  const std::string scenario =
      written(temporaryPath(std::string("clamped_") + GetParam().name + ".toml"), kClamped);
  const std::string target = temporaryPath(std::string("clamped_") + GetParam().name + ".out");
  const std::string placed = *GetParam().placedAt != '\0'
                                 ? std::string(GetParam().placedAt) + (kClampedWarning + 5)
                                 : scenario + kClampedWarning;
  const Invocation r = trelvoSim(arguments(scenario, target, false), GetParam().component);
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(occurrences(r.err, "trelvo-sim: warning: " + placed), 1u) << r.err;

  // Without -q the summary counts the warning (curve has no summary).
  if (std::string(GetParam().name) != "Curve") {
    fs::remove_all(target);
    std::vector<std::string> told = arguments(scenario, target, false);
    told.erase(std::find(told.begin(), told.end(), "-q"));
    const Invocation summary = trelvoSim(told, GetParam().component);
    EXPECT_EQ(summary.code, kExitOk) << summary.err;
    EXPECT_NE(summary.out.find("check      1 warning on the elements' parameters"),
              std::string::npos)
        << summary.out;
  }

  fs::remove_all(target);
  const Invocation strict = trelvoSim(arguments(scenario, target, true), GetParam().component);
  EXPECT_EQ(strict.code, kExitWarnings) << strict.err;
  EXPECT_NE(strict.err.find("--strict: 1 warning on the elements' parameters; nothing was run"),
            std::string::npos)
      << strict.err;
  EXPECT_FALSE(fs::exists(target));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EveryCommand,
    ::testing::Values(
        CommandCase{"Run", {"SCENARIO", "-o", "TARGET", "-q"}, true, ""},
        // Two texts that share the warning: it is printed once.
        CommandCase{"Sweep",
                    {"sweep", "SCENARIO", "--set", "s.KVSC=20,40", "-o", "TARGET", "-q"},
                    true,
                    ""},
        CommandCase{"SweepOfTheValue",
                    {"sweep", "SCENARIO", "--set", "s.C=-1e4,2e4", "-o", "TARGET", "-q"},
                    true,
                    "--set s.C=-1e4: "},
        CommandCase{
            "Curve", {"curve", "SCENARIO", "--points", "5", "-o", "TARGET", "-q"}, true, ""},
        CommandCase{
            "ExportFmu",
            {"export-fmu", "SCENARIO", "--fmu", TRELVO_TEST_ELEMENT_FMU, "-o", "TARGET", "-q"},
            false,
            ""},
        CommandCase{"ExportNetworkFmu",
                    {"export-fmu", "--co-simulation", "SCENARIO", "--binaries",
                     TRELVO_TEST_NETWORK_BINARIES, "--directory", "-o", "TARGET", "-q"},
                    true,
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The run's summary counts the warnings that the check printed before it.
TEST(RunSummary, CountsTheChecksWarnings) {
  const std::string scenario = written(temporaryPath("clamped_summary.toml"), kClamped);
  const Invocation r = trelvoSim({scenario});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("\ncheck      1 warning on the elements' parameters"), std::string::npos)
      << r.out;
  const Invocation clean = trelvoSim({examplePath("backlash_contact.toml")});
  EXPECT_NE(clean.out.find("\ncheck      0 warnings on the elements' parameters\n"),
            std::string::npos)
      << clean.out;
  EXPECT_EQ(clean.err, "");
}

// A cart into a progressive rubber stop; TEXT is replaced by what a row needs.
const char* const kStop =
    "[solver]\nTEXT\n"
    "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
    "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 2\nvelocity = 1\n"
    "[[element]]\nname = \"s\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
    "parameters = { C = 2e4, KVSC = 40, DSBKLU = 0.005, DSBKLL = -1, CPGR = PROGRESSIVITY }\n";

std::string stop(const std::string& solver, const std::string& progressivity = "100") {
  std::string text = kStop;
  text.replace(text.find("TEXT"), 4, solver);
  text.replace(text.find("PROGRESSIVITY"), 13, progressivity);
  return text;
}

struct Replacement {
  const char* name;
  std::string scenario;
  std::vector<std::string> args;  // SCENARIO and TARGET as above
  int code;
  const char* startsWith;   // what the target holds afterwards; "" for the earlier file untouched
  bool viaGnuplot = false;  // needs gnuplot (a Linux program) to fail
};
void PrintTo(const Replacement& c, std::ostream* os) { *os << c.name; }

class Outputs : public ::testing::TestWithParam<Replacement> {};

// Each output is written beside its target and takes its place only at the end: what the user
// had survives a command that fails before it writes, and no file of ours is left beside it.
TEST_P(Outputs, ReplaceTheirTargetOnlyWhenComplete) {
  const Replacement& c = GetParam();
#if defined(_WIN32)
  if (c.viaGnuplot) GTEST_SKIP() << "gnuplot is a program of the Linux side";
#endif
  const fs::path folder = temporaryPath(std::string("replace_") + c.name);
  fs::create_directories(folder);
  const std::string scenario =
      written(temporaryPath(std::string("replace_") + c.name + ".toml"), c.scenario);
  const std::string target = written((folder / "earlier.out").string(), "what the user had\n");
  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(a == "SCENARIO" ? scenario : a == "TARGET" ? target : a);
#if !defined(_WIN32)
  if (c.viaGnuplot) setenv("TRELVO_GNUPLOT", "false", 1);
#endif
  const Invocation r = trelvoSim(args);
#if !defined(_WIN32)
  if (c.viaGnuplot) unsetenv("TRELVO_GNUPLOT");
#endif
  EXPECT_EQ(r.code, c.code) << r.err;
  const std::string now = readFile(target);
  if (*c.startsWith == '\0')
    EXPECT_EQ(now, "what the user had\n");
  else
    EXPECT_EQ(now.rfind(c.startsWith, 0), 0u) << now.substr(0, 200);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"earlier.out"});
  EXPECT_EQ(r.err.find(".part"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Outputs,
    ::testing::Values(
        Replacement{"RunThatCannotStart",
                    stop("end_time = 0.2", "\"abc\""),
                    {"SCENARIO", "-o", "TARGET", "-q"},
                    kExitUsage,
                    ""},
        Replacement{"RunRefusedUnderStrict",
                    stop("end_time = 0.2", "\"1M\""),
                    {"SCENARIO", "-o", "TARGET", "-q", "--strict"},
                    kExitWarnings,
                    ""},
        Replacement{"Run",
                    stop("end_time = 0.2"),
                    {"SCENARIO", "-o", "TARGET", "-q"},
                    kExitOk,
                    "t,h,cart.x,cart.v,s.DS,s.DF\n0,0,"},
        // Fails at a step: the rows up to there replace the file.
        Replacement{"RunThatFailsAtAStep",
                    stop("end_time = 1e9"),
                    {"SCENARIO", "-o", "TARGET", "-q"},
                    kExitSimulation,
                    "t,h,cart.x,cart.v,s.DS,s.DF\n0,0,"},
        Replacement{"PictureThatCannotBeDrawn",
                    stop("end_time = 0.2"),
                    {"SCENARIO", "--plot", "TARGET", "-q"},
                    kExitOutput,
                    "",
                    true},
        Replacement{"SweepOfAMisspeltKey",
                    stop("end_time = 0.2"),
                    {"sweep", "SCENARIO", "--set", "s.CPRG=1,2", "-o", "TARGET", "-q"},
                    kExitUsage,
                    ""},
        Replacement{"Sweep",
                    stop("end_time = 0.2"),
                    {"sweep", "SCENARIO", "--set", "s.C=1e4,2e4", "-o", "TARGET", "-q"},
                    kExitOk,
                    "s.C,status,"},
        Replacement{"SweepPictureThatCannotBeDrawn",
                    stop("end_time = 0.2"),
                    {"sweep", "SCENARIO", "--set", "s.C=1e4,2e4", "--plot", "TARGET", "-q"},
                    kExitOutput,
                    "",
                    true},
        Replacement{"CurveOfAnUnknownName",
                    stop("end_time = 0.2"),
                    {"curve", "SCENARIO", "--set", "KVSC=abc", "-o", "TARGET", "-q"},
                    kExitUsage,
                    ""},
        Replacement{"Curve",
                    stop("end_time = 0.2"),
                    {"curve", "SCENARIO", "--points", "5", "-o", "TARGET", "-q"},
                    kExitOk,
                    "DS,force,FSTF,FFRC\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Header {
  const char* name;
  std::vector<std::string> args;  // SCENARIO and TARGET as above
  const char* first;              // the first line of the target
  const char* output = "";        // the scenario's [output], if it has one
};
void PrintTo(const Header& c, std::ostream* os) { *os << c.name; }

class Units : public ::testing::TestWithParam<Header> {};

// One plain row that tools read, each column named with its unit in brackets.
TEST_P(Units, NameEachColumnOfTheHeader) {
  const std::string scenario =
      written(temporaryPath(std::string("units_") + GetParam().name + ".toml"),
              stop("end_time = 0.01") + GetParam().output);
  const std::string target = temporaryPath(std::string("units_") + GetParam().name + ".csv");
  std::vector<std::string> args;
  for (const std::string& a : GetParam().args)
    args.push_back(a == "SCENARIO" ? scenario : a == "TARGET" ? target : a);
  const Invocation r = trelvoSim(args);
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const std::string text = readFile(target);
  EXPECT_EQ(text.substr(0, text.find('\n')), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, Units,
    ::testing::Values(
        Header{"Run",
               {"SCENARIO", "-o", "TARGET", "--units", "-q"},
               "t [s],h [s],cart.x [m],cart.v [m/s],s.DS [m],s.DF [N]"},
        Header{"RunOfEnergiesAndCoefficients",
               {"SCENARIO", "-o", "TARGET", "--units", "-q"},
               "t [s],h [s],cart.a [m/s^2],s.friction_power [W],network.balance_error [J],"
               "s.KVSCRES [Ns/m],s.KPGR [s/m],s.KEXT",
               "[output]\nsignals = [\"cart.a\", \"s.friction_power\", "
               "\"network.balance_error\", \"s.KVSCRES\", \"s.KPGR\", \"s.KEXT\"]\n"},
        Header{"Curve",
               {"curve", "SCENARIO", "--points", "3", "--outputs", "FSTF,KVSCRES,CPGR", "-o",
                "TARGET", "--units", "-q"},
               "DS [m],force [N],FSTF [N],KVSCRES [Ns/m],CPGR [1/m]"},
        Header{"Sweep",
               {"sweep", "SCENARIO", "--set", "s.C=1e4,2e4", "--set", "cart.velocity=1,2", "-o",
                "TARGET", "--units", "-q"},
               "s.C [N/m],cart.velocity [m/s],status,steps,rejected,energy_balance_error [J],"
               "s.peak_DF [N],s.max_DS [m],s.min_DS [m],s.rebound"}),
    [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)
struct Axes {
  const char* name;
  std::vector<std::string> args;     // SCENARIO and TARGET as above
  std::vector<std::string> yLabels;  // top to bottom
  const char* xLabel;                // of the bottom panel
  bool logX;
  std::vector<std::string> titles = {};  // of the lines, where they are the point
};
void PrintTo(const Axes& c, std::ostream* os) { *os << c.name; }

class Plots : public ::testing::TestWithParam<Axes> {};

// What gnuplot is told, read through a stand-in that keeps the script and draws a token picture:
// every axis names its unit, quantities of different units never share a panel, a log range is
// drawn on a log axis and a grid as one labelled line per value of the other key.
TEST_P(Plots, NameTheUnitOfEveryAxis) {
  const Axes& c = GetParam();
  const std::string scenario =
      written(temporaryPath(std::string("axes_") + c.name + ".toml"),
              stop("end_time = 0.05") +
                  "[output]\nsignals = [\"cart.v\", \"s.DS\", \"s.DF\", \"s.KVSCRES\"]\n");
  const std::string kept = temporaryPath(std::string("axes_") + c.name + ".gp");
  const std::string gnuplot = written(temporaryPath("gnuplot_stand_in.sh"),
                                      "#!/bin/sh\ncp \"$1\" \"" + kept +
                                          "\"\nout=$(sed -n \"s/^set output '\\(.*\\)'$/\\1/p\" "
                                          "\"$1\")\necho picture > \"$out\"\n");
  fs::permissions(gnuplot, fs::perms::owner_all);
  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(a == "SCENARIO" ? scenario
                   : a == "TARGET" ? temporaryPath(std::string("axes_") + c.name + ".png")
                                   : a);
  setenv("TRELVO_GNUPLOT", gnuplot.c_str(), 1);
  const Invocation r = trelvoSim(args);
  unsetenv("TRELVO_GNUPLOT");
  ASSERT_EQ(r.code, kExitOk) << r.err;
  std::vector<std::string> yLabels, titles;
  std::string xLabel;
  bool logX = false;
  std::istringstream script(readFile(kept));
  for (std::string line; std::getline(script, line);) {
    auto quoted = [&line](const std::string& start) {
      return line.rfind(start, 0) == 0 ? line.substr(start.size(), line.size() - start.size() - 1)
                                       : std::string("\x01");
    };
    if (const std::string y = quoted("set ylabel '"); y != "\x01") yLabels.push_back(y);
    if (const std::string x = quoted("set xlabel '"); x != "\x01" && !x.empty()) xLabel = x;
    logX = logX || line == "set logscale x";
    if (line.rfind("set multiplot", 0) == 0) continue;  // the picture's title
    for (auto at = line.find(" title '"); at != std::string::npos;
         at = line.find(" title '", at + 1)) {
      const auto from = at + 8;
      titles.push_back(line.substr(from, line.find('\'', from) - from));
    }
  }
  EXPECT_EQ(yLabels, c.yLabels);
  EXPECT_EQ(xLabel, c.xLabel);
  EXPECT_EQ(logX, c.logX);
  // A log axis ends at the data, not at the next full decade.
  EXPECT_EQ(readFile(kept).find("set autoscale xfix") != std::string::npos, c.logX);
  if (!c.titles.empty()) {
    EXPECT_EQ(titles, c.titles);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Plots,
    ::testing::Values(
        Axes{"Run",
             {"SCENARIO", "--plot", "TARGET", "-q"},
             {"cart.v [m/s]", "s.DS [m]", "s.DF [N]", "s.KVSCRES [Ns/m]", "step [s]"},
             "t [s]",
             false},
        // A coefficient beside the forces gets a panel of its own.
        Axes{"Curve",
             {"curve", "SCENARIO", "--outputs", "FFRC,KVSCRES", "--plot", "TARGET", "-q"},
             {"force [N]", "KVSCRES [Ns/m]"},
             "DS [m]",
             false},
        Axes{"CurveOverDV",
             {"curve", "SCENARIO", "--sweep", "DV", "--outputs", "FFRC,FSTF,CPGR", "--plot",
              "TARGET", "-q"},
             {"force [N]", "CPGR [1/m]"},
             "DV [m/s]",
             false},
        Axes{"SweepGridOverALogRange",
             {"sweep", "SCENARIO", "--set", "s.C=2e3:3e4:3:log", "--set", "cart.velocity=1,2",
              "--plot", "TARGET", "-q"},
             {"s.peak_DF [N]"},
             "s.C [N/m]",
             true,
             {"cart.velocity = 1 m/s", "cart.velocity = 2 m/s"}},
        Axes{"SweepOverTheSecondKey",
             {"sweep", "SCENARIO", "--set", "s.C=2e3,3e4", "--set", "cart.mass=1:2:2", "--plot",
              "TARGET", "--over", "cart.mass", "--figure", "s.max_DS", "-q"},
             {"s.max_DS [m]"},
             "cart.mass [kg]",
             false,
             {"s.C = 2e3 N/m", "s.C = 3e4 N/m"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The script's plot commands, one per panel, each with its series' clauses.
std::vector<std::vector<std::string>> plotsOf(const std::string& script) {
  std::vector<std::vector<std::string>> panels;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("plot ", 0) == 0)
      panels.emplace_back();
    else if (panels.empty() || line.rfind("     '", 0) != 0)
      continue;
    panels.back().push_back(line);
  }
  return panels;
}

// Signals of one unit share a panel, a few at most, each line with a dash of its own so that one
// that equals another stays in sight; where the rows miss what the steps between them reach, a
// band shows the steps' range.
TEST(Plots, GroupSignalsByUnitWithLinesThatStayInSight) {
  const std::string scenario =
      written(temporaryPath("plots_grouped.toml"),
              stop("end_time = 0.05\noutput_interval = 1e-2") +
                  "[output]\nsignals = [\"cart.x\", \"s.DS\", \"cart.v\", \"s.DF\", "
                  "\"s.FSTF\", \"s.FFRC\", \"s.FSTFPGR\", \"s.FSTFBKL\"]\n");
  const std::string kept = temporaryPath("plots_grouped.gp");
  const std::string gnuplot = written(temporaryPath("gnuplot_grouped.sh"),
                                      "#!/bin/sh\ncp \"$1\" \"" + kept +
                                          "\"\nout=$(sed -n \"s/^set output '\\(.*\\)'$/\\1/p\" "
                                          "\"$1\")\necho picture > \"$out\"\n");
  fs::permissions(gnuplot, fs::perms::owner_all);
  setenv("TRELVO_GNUPLOT", gnuplot.c_str(), 1);
  const Invocation r = trelvoSim({scenario, "--plot", temporaryPath("plots_grouped.png"), "-q"});
  unsetenv("TRELVO_GNUPLOT");
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const std::string script = readFile(kept);
  std::vector<std::string> yLabels;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("set ylabel '", 0) == 0) yLabels.push_back(line.substr(12, line.size() - 13));
  // Five forces: four on a panel and the fifth on one of its own.
  EXPECT_EQ(yLabels, (std::vector<std::string>{"cart.x, s.DS [m]", "cart.v [m/s]", "[N]",
                                               "s.FSTFBKL [N]", "step [s]"}));
  const auto panels = plotsOf(script);
  ASSERT_EQ(panels.size(), 5u);
  for (std::size_t p = 0; p + 1 < panels.size(); ++p) {
    std::vector<std::string> dashes;
    for (const std::string& series : panels[p]) {
      if (series.find("with lines") == std::string::npos) continue;
      const auto at = series.find(" dt ");
      ASSERT_NE(at, std::string::npos) << series;
      dashes.push_back(series.substr(at, 5));
    }
    std::vector<std::string> distinct = dashes;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), dashes.size()) << "panel " << p;
  }
  // The contact lies between two rows 10 ms apart: the force's band is drawn there.
  EXPECT_NE(panels[2].front().find("filledcurves"), std::string::npos) << panels[2].front();
  EXPECT_NE(panels[2].front().find("title 'between rows: every step'"), std::string::npos);

  // The static characteristic: the progressive force equals FSTF beyond the backlash, and each
  // output over the grey force has a dash of its own.
  setenv("TRELVO_GNUPLOT", gnuplot.c_str(), 1);
  const Invocation curve = trelvoSim({"curve", scenario, "--outputs", "FSTF,FSTFPGR,FFRC", "--plot",
                                      temporaryPath("plots_grouped_curve.png"), "-q"});
  unsetenv("TRELVO_GNUPLOT");
  ASSERT_EQ(curve.code, kExitOk) << curve.err;
  const auto forces = plotsOf(readFile(kept)).front();
  ASSERT_EQ(forces.size(), 4u);
  std::vector<std::string> dashes;
  for (std::size_t i = 1; i < forces.size(); ++i)
    dashes.push_back(forces[i].substr(forces[i].find(" dt "), 5));
  EXPECT_EQ(dashes, (std::vector<std::string>{" dt 2", " dt 3", " dt 4"}));
}
#endif

// Beside the test program, as beside a trelvo-sim that scripts/simulate built, no FMU has been
// packed: the message names the command that packs it, with an exit code of its own.
TEST(ExportFmu, WithoutBuiltFmusSaysWhatBuildsThem) {
  const std::string scenario = written(temporaryPath("not_built.toml"), stop("end_time = 0.01"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool component;
    const char* says;
    const char* packed;  // what export-fmu looks for beside the program
  };
  const Case cases[] = {
      {"element FMU",
       {"export-fmu", scenario, "-o", temporaryPath("not_built.fmu")},
       false,
       "; ./scripts/package-fmus builds the FMUs",
       "fmi/trelvo1.fmu"},
      {"network FMU",
       {"export-fmu", "--co-simulation", scenario, "-o", temporaryPath("not_built_network.fmu")},
       true,
       "no network FMU binary in ",
       "fmi/network/fmi3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Windows build packs the FMUs into the folder of this test program.
    if (fs::exists(programDirectory() + c.packed)) continue;
    const Invocation r = trelvoSim(c.args, c.component);
    EXPECT_EQ(r.code, kExitNotBuilt) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("package-fmus"), std::string::npos) << r.err;
  }
}

TEST(Version, NamesTheProgram) {
  const Invocation r = trelvoSim({"--version"}, false);
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out.rfind("trelvo-sim 0.", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("component"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace trelvo::sim::testing
