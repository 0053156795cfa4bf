// The trelvo-sim command line on the examples: every example runs, the CSV and the picture are
// written, errors end with their exit code, and the curve command draws the laws it is given.
#include "commands/cli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host_test_support.h"
#include "run/characteristic.h"

namespace trelvo::sim::testing {
namespace {

Invocation run(std::vector<std::string> args) { return trelvoSim(std::move(args)); }

// Reads until getline fails, so a file that cannot be opened gives an empty vector, not an error;
// callers check the size before they touch a row. A newline at the end of the last line adds no
// empty element.
std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> result;
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

class Examples : public ::testing::TestWithParam<const char*> {};

// One pass per example. The exit code is asserted first, with the error text as the failure
// message, because the CSV checks after it mean nothing when the run itself failed.
TEST_P(Examples, RunsAndWritesItsCsv) {
  // The example's whole name goes into the CSV name, as in end_stop.toml.csv, so instances that
  // run at the same time do not write over each other's file.
  const std::string csv = temporaryPath(std::string(GetParam()) + ".csv");
  const Invocation r = run({examplePath(GetParam()), "-o", csv});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("accepted"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "") << "no message from the component";
  const auto rows = lines(csv);
  // Must end the test on failure: front() below is undefined on an empty vector, which is what
  // lines() gives for a missing file. The header counts as a row, so more than 10 means at least
  // ten rows of data.
  ASSERT_GT(rows.size(), 10u);
  // rfind with position 0 can match at the start of the string and nowhere else, so this is a
  // prefix test; the columns after t and h differ between examples.
  EXPECT_EQ(rows.front().rfind("t,h,", 0), 0u) << rows.front();
  std::remove(csv.c_str());
}

INSTANTIATE_TEST_SUITE_P(All, Examples,
                         ::testing::Values("linear_oscillator.toml", "backlash_contact.toml",
                                           "progressive_spring.toml", "second_step.toml",
                                           "characteristic_curve.toml", "external_sine_force.toml",
                                           "two_mass_chain.toml", "end_stop.toml",
                                           "gear_backlash_sine.toml"),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores in a parameter's
                           // name, so the name is cut at the dot: end_stop.toml becomes end_stop.
                           // Names must also be unique, so two examples may not differ in their
                           // extension alone.
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

TEST(CommandLine, ErrorsEndWithTheirExitCode) {
  const std::string bad = temporaryPath("bad.toml");
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before the run reads it. The offending mass = 0 is the sixth line written,
  // hence the :6: expected below; a line added above it moves that number.
  std::ofstream(bad)
      << "[solver]\nend_time = 1\n[[node]]\nname = \"a\"\nkind = \"mass\"\nmass = 0\n";
  Invocation r = run({bad});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_NE(r.err.find("bad.toml:6: key 'mass'"), std::string::npos) << r.err;
  std::remove(bad.c_str());

  r = run({"--no-such-option"});
  EXPECT_EQ(r.code, kExitUsage);

  // runMain is called directly with streams of its own, and its argument list starts with the
  // program's name, which the lists given to run() leave out.
  std::vector<std::string> args{"trelvo-sim", examplePath("linear_oscillator.toml"), "--component",
                                "no-such-component.so"};
  std::ostringstream out, err;
  EXPECT_EQ(runMain(args, out, err), kExitComponent);
  EXPECT_NE(err.str().find("no-such-component.so"), std::string::npos) << err.str();
}

// Every bad input gets a message that says what is wrong and the documented exit code.
TEST(CommandLine, BadInputIsNamedWithItsExitCode) {
  const std::string folder = temporaryPath("");
  // Holds each scenario file the two lambdas write. Its size numbers the next file, so a path has
  // to be built before it is pushed, and both lambdas must share this one list or their names
  // would collide. The last loop of the test removes the files through it.
  std::vector<std::string> written;
  auto scenarioWith = [&](const std::string& parameters) {
    const std::string scenario =
        temporaryPath("bad_input" + std::to_string(written.size()) + ".toml");
    written.push_back(scenario);
    std::ofstream(scenario)
        << "[solver]\nend_time = 0.01\n"
           "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
           "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\n"
           "[[element]]\nname = \"s\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
        << parameters << "\n";
    return scenario;
  };
  // A scenario of its own: more nodes, [solver] keys, the element's pins and parameters.
  auto scenarioFile = [&](const std::string& nodes, const std::string& solver = "end_time = 0.01\n",
                          const std::string& pins = "{ TR1 = \"cart\", TR2 = \"wall\" }",
                          const std::string& parameters = "{ C = 100 }") {
    const std::string scenario =
        temporaryPath("bad_input" + std::to_string(written.size()) + ".toml");
    written.push_back(scenario);
    std::ofstream(scenario) << "[solver]\n"
                            << solver << "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
                            << nodes << "[[element]]\nname = \"s\"\npins = " << pins
                            << "\nparameters = " << parameters << "\n";
    return scenario;
  };
  // A sled into a progressive rubber stop, left to the host's step limits.
  const std::string kSled = "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 2\nvelocity = 1\n";
  // One comma in the first part and 34 after it make 35 commas, which separate 36 tokens: five
  // more than the 31 parameters that the expected message names.
  const std::string longText = "100,2" + std::string(34, ',');  // 36 tokens
  // One command line with its outcome: args as run() takes them, without the program's name, the
  // expected exit code, and a piece of text that the error stream must contain. Rows that end with
  // kExitOk can still expect a warning there.
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  // Building this table already writes the scenario files, since the lambdas run inside the
  // initialiser; all of them exist before the first row runs. In the derived minimum step row, the
  // expected max_step of 2e6 s times 1e-6 gives the 2 s of the message, a step far too long for a
  // sled that meets its stop within milliseconds. In the row with a failed run, the middle mass of
  // 1,-1,2 is the invalid one, hence 1 of 3.
  const std::vector<Row> rows = {
      {"folder", {folder}, kExitUsage, "is a folder, not a scenario file"},
      {"missing file", {folder + "no-such.toml"}, kExitUsage, "no-such.toml: no such file"},
      {"NaN start", {"curve", "--from", "nan"}, kExitUsage, "--from: must be a finite number"},
      {"infinite end", {"curve", "--to", "inf"}, kExitUsage, "--to: must be a finite number"},
      {"NaN DS", {"curve", "--sweep", "DV", "--ds", "nan"}, kExitUsage, "--ds: must be a finite"},
      {"NaN minimum step", {"curve", "--min-step", "nan"}, kExitUsage, "--min-step: must be"},
      {"empty range", {"curve", "--from", "1", "--to", "1"}, kExitUsage, "range is empty"},
      {"unknown name", {"curve", "--set", "C=abc"}, kExitUsage, "named 'abc'"},
      {"long text on the command line",
       {"curve", "--text", longText},
       kExitUsage,
       "36 tokens for the element's 31 parameters"},
      {"long text in a scenario",
       {scenarioWith("parameters = \"" + longText + "\""), "-q"},
       kExitUsage,
       ":13: key 'parameters' in [[element]] 's': 36 tokens"},
      {"long text meant",
       {scenarioWith("parameters = \"" + longText + "\"\nextra_tokens = true"), "-q"},
       kExitOk,
       "Too many parameters in model definition!"},
      {"number beyond the element's grammar",
       {scenarioWith("parameters = { C = 100, KBKLCND = 1e308 }"), "-q"},
       kExitOk,
       "warning: "},
      // A misspelt key is named as unknown, before the key it stands for is missed.
      {"misspelt node key",
       {scenarioFile("[[node]]\nname = \"cart\"\nkind = \"mass\"\nmas = 1\n"), "-q"},
       kExitUsage,
       ":9: unknown key 'mas' in [[node]] 'cart' (did you mean 'mass'?)"},
      {"misspelt parameter",
       {scenarioWith("parameters = { C = 100, CPRG = 2 }"), "-q"},
       kExitUsage,
       ":13: unknown key 'CPRG' in the parameters of [[element]] 's': the element has no "
       "parameter of that name (did you mean 'CPGR'?)"},
      {"misspelt solver key",
       {scenarioFile("",
                     "end_time = 0.01\n"
                     "rtl = 1e-6\n"),
        "-q"},
       kExitUsage,
       ":3: unknown key 'rtl' in [solver] (did you mean 'rtol'?)"},
      {"tolerance too fine",
       {scenarioFile("",
                     "end_time = 0.01\n"
                     "rtol = 1e-30\n"),
        "-q"},
       kExitUsage,
       ":3: key 'rtol' in [solver]: must lie from 1e-14 up to (not including) 1, not 1e-30"},
      {"tolerance too coarse",
       {scenarioFile("",
                     "end_time = 0.01\n"
                     "rtol = 10\n"),
        "-q"},
       kExitUsage,
       "key 'rtol' in [solver]: must lie from 1e-14 up to (not including) 1, not 10"},
      {"absolute tolerance too fine",
       {scenarioFile("",
                     "end_time = 0.01\n"
                     "atol = 1e-20\n"),
        "-q"},
       kExitUsage,
       "key 'atol' in [solver]: must lie from 1e-14"},
      {"both pins on one node",
       {scenarioFile("[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\n", "end_time = 0.01\n",
                     "{ TR1 = \"cart\", TR2 = \"cart\" }"),
        "-q"},
       kExitUsage,
       "key 'TR2' in the pins of [[element]] 's': TR1 and TR2 are both on node 'cart'"},
      {"minimum step that the host derived",
       {scenarioFile(kSled, "end_time = 1e9\n", "{ TR1 = \"cart\", TR2 = \"wall\" }",
                     "{ C = 2e4, KVSC = 40, DSBKLU = 0.005, DSBKLL = -1, CPGR = 100 }"),
        "-q"},
       kExitSimulation,
       "at the minimum step at t = 2 s; that minimum step, 2 s, is derived as max_step * 1e-6 "
       "(max_step = 2e+06 s), since [solver] gives no min_step"},
      // Sweeps: a key is checked against the scenario before anything runs.
      {"sweep of a misspelt parameter",
       {"sweep", scenarioWith("parameters = { C = 100 }"), "--set", "s.CPRG=1,2", "-q"},
       kExitUsage,
       "--set s.CPRG: unknown key 'CPRG' of element 's' (did you mean 'CPGR'?)"},
      {"sweep of a misspelt node key",
       {"sweep", scenarioWith("parameters = { C = 100 }"), "--set", "cart.mas=1,2", "-q"},
       kExitUsage,
       "--set cart.mas: unknown key 'mas' of node 'cart' (did you mean 'mass'?)"},
      {"sweep of a key a fixed node has not",
       {"sweep", scenarioWith("parameters = { C = 100 }"), "--set", "wall.mass=1,2", "-q"},
       kExitUsage,
       "--set wall.mass: unknown key 'mass' of node 'wall'"},
      {"sweep of a misspelt solver key",
       {"sweep", scenarioWith("parameters = { C = 100 }"), "--set", "solver.rtl=1e-6", "-q"},
       kExitUsage,
       "--set solver.rtl: unknown key 'rtl' of [solver] (did you mean 'rtol'?)"},
      {"sweep of a misspelt owner",
       {"sweep", scenarioWith("parameters = { C = 100 }"), "--set", "crat.mass=1,2", "-q"},
       kExitUsage,
       "--set crat.mass: the scenario has no element or node named 'crat' (nor is it "
       "\"solver\") (did you mean 'cart'?)"},
      {"zipped lists of two lengths",
       {"sweep", scenarioWith("parameters = { C = 100 }"), "--zip", "--set", "s.C=1,2", "--set",
        "cart.mass=1,2,3", "-q"},
       kExitUsage,
       "--zip needs lists of one length: s.C has 2, cart.mass 3"},
      {"sweep with a failed run",
       {"sweep", scenarioWith("parameters = { C = 100 }"), "--set", "cart.mass=1,-1,2", "-q"},
       kExitSimulation,
       "trelvo-sim: sweep: 1 of 3 runs failed; the status column says why"},
      // --set on a run: the sweep's keys and checks, one value each.
      {"run with a misspelt parameter",
       {scenarioWith("parameters = { C = 100 }"), "--set", "s.CPRG=1", "-q"},
       kExitUsage,
       "--set s.CPRG: unknown key 'CPRG' of element 's' (did you mean 'CPGR'?)"},
      {"run with a misspelt owner",
       {scenarioWith("parameters = { C = 100 }"), "--set", "crat.mass=2", "-q"},
       kExitUsage,
       "(did you mean 'cart'?)"},
      {"run with a list",
       {scenarioWith("parameters = { C = 100 }"), "--set", "s.C=1,2", "-q"},
       kExitUsage,
       "--set s.C=1,2: a run takes one value (sweep runs a list)"},
      {"run with a value out of its range",
       {scenarioWith("parameters = { C = 100 }"), "--set", "s.C=-1", "-q"},
       kExitOk,
       "trelvo-sim: warning: --set s.C=-1: key 'C' in the parameters of [[element]] 's': -1 lies "
       "outside 0 ... 1e16 and is clamped to 0 [clamped]"},
      // Each --set takes one value: a scenario after it is the command's, not a second value.
      {"run with --set before the scenario",
       {"--set", "s.C=200", scenarioWith("parameters = { C = 100 }"), "-q"},
       kExitOk,
       ""},
      {"sweep with --set before the scenario",
       {"sweep", "--set", "s.C=1,2", scenarioWith("parameters = { C = 100 }"), "-q"},
       kExitOk,
       ""},
      {"run with a bad node value",
       {scenarioWith("parameters = { C = 100 }"), "--set", "cart.mass=-1", "-q"},
       kExitUsage,
       "key 'mass' in [[node]] 'cart': must be greater than 0"},
      // Signals that the network does not have: the nearest one that it has.
      {"misspelt element output",
       {scenarioWith("parameters = { C = 100 }\n[output]\nsignals = [\"s.DSS\"]"), "-q"},
       kExitUsage,
       ":15: key 'signals' in [output]: 's.DSS': element 's' has no output 'DSS' (did you mean "
       "'DS'?)"},
      {"misspelt node signal",
       {scenarioWith("parameters = { C = 100 }\n[output]\nsignals = [\"cart.kinetic_enrgy\"]"),
        "-q"},
       kExitUsage,
       "a node has the signals x, v, a and kinetic_energy (did you mean 'kinetic_energy'?)"},
      {"misspelt owner of a signal",
       {scenarioWith("parameters = { C = 100 }\n[output]\nsignals = [\"crt.x\"]"), "-q"},
       kExitUsage,
       "no node or element named 'crt' (did you mean 'cart'?)"},
  };
  // The checks are expectations, not assertions, so one wrong row does not hide the results of
  // those after it.
  for (const Row& row : rows) {
    // Adds the row's name to any failure reported within this pass; without it the shared check
    // lines would not tell which input failed.
    SCOPED_TRACE(row.name);
    const Invocation r = run(row.args);
    EXPECT_EQ(row.code, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(row.says)) << r.err;
  }
  // The value of --set is the run's: a faster cart goes further.
  const std::string cart = scenarioWith("parameters = { C = 100 }");
  // Run without -q, because the checks below read the summary from the output. The scenario gives
  // the cart no velocity, so --set here supplies a key that the file leaves out, and end_time
  // stays at the file's 0.01 s.
  const Invocation slow = run({cart, "--set", "cart.velocity=0.1"});
  // Two --set options in one run, on a node and on the solver: both must take effect, the velocity
  // in the table and the end time in the simulated range.
  const Invocation fast =
      run({cart, "--set", "cart.velocity=0.2", "--set", "solver.end_time=0.02"});
  ASSERT_EQ(slow.code, kExitOk) << slow.err;
  ASSERT_EQ(fast.code, kExitOk) << fast.err;
  EXPECT_NE(slow.out.find("simulated  0 ... 0.01 s"), std::string::npos) << slow.out;
  EXPECT_NE(fast.out.find("simulated  0 ... 0.02 s"), std::string::npos) << fast.out;
  // The largest value of a signal in the summary's table.
  auto largest = [](const std::string& summary, const std::string& signal) {
    // The newline before and the space after tie the match to a whole name at the start of a line,
    // so a longer name that begins alike is not taken. The signal must have a row in the table.
    const auto at = summary.find("\n" + signal + " ");
    // Skips the newline and the name, size() + 1 characters; the extraction then passes over the
    // spaces and reads the first two numbers of the row, of which the second is the largest value.
    std::istringstream line(summary.substr(at + signal.size() + 1));
    double low = 0.0, high = 0.0;
    line >> low >> high;
    return high;
  };
  // Exact comparison is meant: the spring slows the cart from the start, so its largest velocity
  // is the initial one that --set gave. With C = 100 and a mass of 1 the motion turns at 10 rad/s,
  // so 0.01 s covers 0.1 rad, far from a full swing back.
  EXPECT_EQ(largest(slow.out, "cart.v"), 0.1) << slow.out;
  EXPECT_EQ(largest(fast.out, "cart.v"), 0.2) << fast.out;
  // The table checks for this input that a warning comes and the run succeeds; here the whole
  // wording is checked, with the replacement value, the largest number of 16 digits below 1e308.
  const Invocation r = run({scenarioWith("parameters = { C = 100, KBKLCND = 1e308 }"), "-q"});
  EXPECT_NE(std::string::npos, r.err.find("key 'KBKLCND' in the parameters of [[element]] 's': "
                                          "1e+308 lies beyond the numbers the element reads; "
                                          "written as 9.999999999999999e307"))
      << r.err;
  // Comes last because the table's rows and the runs after it read these files by path.
  for (const std::string& path : written) std::remove(path.c_str());
}

TEST(CommandLine, CatalogueListsEveryParameterInOrder) {
  const Invocation r = run({"catalogue"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("TR1"), std::string::npos);
  // The spaces around the number and the name keep this from matching a number that ends in 1,
  // such as 31, or a longer name that starts with C.
  const auto c = r.out.find(" 1 C ");
  const auto ds0 = r.out.find("31 DS0 ");
  // Both positions are asserted before they are compared: npos is larger than any position, so a
  // missing DS0 would otherwise pass as coming after C. The order is checked on numbers 1 and 31,
  // the two ends of the list.
  ASSERT_NE(c, std::string::npos) << r.out;
  ASSERT_NE(ds0, std::string::npos) << r.out;
  EXPECT_LT(c, ds0);
  EXPECT_NE(r.out.find("FSTFCH_VAL"), std::string::npos);
}

TEST(CommandLine, PlotIsAPicture) {
#if defined(_WIN32)
  GTEST_SKIP() << "gnuplot is a program of the Linux side";
#else
  // A status other than 0 covers both a missing program and one that fails to start; either way
  // the test is skipped, as there is nothing to draw with.
  if (std::system("gnuplot -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot is not installed";
  const std::string png = temporaryPath("backlash.png");
  Invocation r = run({examplePath("backlash_contact.toml"), "--plot", png, "-q"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  std::ifstream in(png, std::ios::binary);
  // Zeroed so that a missing or short file leaves known bytes that fail the comparison. A PNG file
  // has the letters PNG from its second byte on, hence the offset of 1 below.
  char signature[8] = {};
  in.read(signature, 8);
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  // Removed before the curve command writes to the same path; otherwise the picture of the run
  // would satisfy the check that the second one exists.
  std::remove(png.c_str());

  r = run({"curve", "--set", "C=1e4", "--set", "DSBKLU=0.002", "--from", "-0.005", "--to", "0.005",
           "--plot", png, "-q"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_TRUE(std::ifstream(png).good());
  std::remove(png.c_str());
#endif
}

// A parameter text in the element's positional form, with empty fields for parameters not given,
// and the law it should produce. The law is a plain function pointer, so the lambdas in the table
// cannot capture and carry their constants as literals, which must agree with the text.
struct Law {
  const char* name;
  std::string parameters;
  double (*force)(double ds);  // expected static rigidity force
};
// GoogleTest would print the row's bytes, padding and all; its name says which row it is.
void PrintTo(const Law& row, std::ostream* os) { *os << row.name; }

class StaticCharacteristic : public ::testing::TestWithParam<Law> {};

// The DS sweep at the minimum step: the force the element's equations give, and its FSTF, are
// the rigidity law; nothing is rejected on the way.
TEST_P(StaticCharacteristic, SweepOfDSGivesTheLaw) {
  CharacteristicOptions options;
  options.componentPath = componentPath();
  options.parameterText = GetParam().parameters;
  options.from = -0.01;
  options.to = 0.01;
  // 41 points leave 40 intervals over 20 mm, 0.5 mm each when evenly spaced, so the backlash
  // limits at 2 mm either side fall on sample points and the corners of the law are tested too.
  options.points = 41;
  // Any message from the host fails the test but lets the sweep go on, so the table is still
  // compared afterwards.
  options.messageSink = [](const HostMessage& m) { ADD_FAILURE() << m.text; };
  const CharacteristicTable curve = sweepCharacteristic(options);
  // The checks below take columns by position, so the order has to hold first: the swept value,
  // the total force, then the outputs that the sweep gives when none are asked for.
  ASSERT_EQ(curve.columns, (std::vector<std::string>{"DS", "force", "FSTF", "FFRC"}));
  for (const auto& row : curve.rows) {
    const double expected = GetParam().force(row[0]);
    // The 1 keeps an absolute tolerance near zero force, and the second term makes it relative for
    // large ones: at 100 N it allows about 1e-7 N. The total force and FSTF are both held to the
    // rigidity law, as these laws have neither damping nor an external force.
    EXPECT_NEAR(row[1], expected, 1e-9 * (1 + std::abs(expected))) << "DS = " << row[0];
    EXPECT_NEAR(row[2], expected, 1e-9 * (1 + std::abs(expected))) << "DS = " << row[0];
  }
}

// The progressive law's factor 50 is C / CPGR = 1e4 / 200, so its slope at DS = 0 is 50 * 200 =
// 1e4, the stiffness C again.
INSTANTIATE_TEST_SUITE_P(
    Laws, StaticCharacteristic,
    ::testing::Values(
        Law{"Linear", "1e4", [](double ds) { return 1e4 * ds; }},
        Law{"Progressive", "1e4,,,,,,,,200",
            [](double ds) { return 50.0 * std::sinh(200.0 * ds); }},
        // Backlash +-2 mm with 1 kN/m inside, 10 kN/m beyond, continuing from the limit's force.
        Law{"Backlash", "1e4,,,,,,,,,,,,0.002,-0.002,1e3",
            [](double ds) {
              // At exactly 2 mm the other branch applies, but both give 2 N there, so the choice
              // at the limit does not matter.
              if (std::abs(ds) < 0.002) return 1e3 * ds;
              const double limit = ds > 0 ? 0.002 : -0.002;
              // At DS = 0.01 this gives 1e4 * 0.008 + 1e3 * 0.002 = 82 N, and at -0.01 the same
              // with the sign turned, since limit carries the sign of ds.
              return 1e4 * (ds - limit) + 1e3 * limit;
            }}),
    [](const auto& info) { return std::string(info.param.name); });

// The DV sweep gives the viscous law, and a constant external force is part of the element's force.
TEST(StaticCharacteristicDV, SweepOfDVGivesTheDamperAndTheExternalForce) {
  CharacteristicOptions options;
  options.componentPath = componentPath();
  // Gives a damping of 20 and a constant force of 5 and leaves the stiffness field empty, so the
  // expected force depends on DV alone.
  options.parameterText = ",20,,,,,,,,,,,,,,,,,,,,,,,,,,,5";
  options.sweep = CharacteristicOptions::Sweep::VelocityDifference;
  options.from = -1.0;
  options.to = 1.0;
  options.points = 11;
  // Requested outputs follow the swept value and the total force, which makes FFRC column 2 and
  // FEXT_VAL column 3 in the checks below.
  options.outputs = {"FFRC", "FEXT_VAL"};
  const CharacteristicTable curve = sweepCharacteristic(options);
  for (const auto& row : curve.rows) {
    EXPECT_NEAR(row[2], 20.0 * row[0], 1e-12) << "DV = " << row[0];
    EXPECT_DOUBLE_EQ(row[3], 5.0);
    // The total is the sum of the two other columns' laws: at DV = 1 it is 20 + 5 = 25, at DV = -1
    // it is -20 + 5 = -15. The external force does not turn with the direction of motion, so this
    // curve is not odd.
    EXPECT_NEAR(row[1], 20.0 * row[0] + 5.0, 1e-12) << "DV = " << row[0];
  }
}

}  // namespace
}  // namespace trelvo::sim::testing

namespace trelvo::sim::testing {
namespace {

// Beyond a second-step limit the element continues from the force it last had inside the range,
// so the sweep runs outward from DS = 0 on both sides: a symmetric element gives an odd curve.
TEST(StaticCharacteristicSecondStep, IsOddForASymmetricElement) {
  CharacteristicOptions options;
  options.componentPath = componentPath();
  // Play of 1 mm either side with no stiffness inside it, 1e4 beyond, and a second step of 1e5
  // from 3 mm. Every limit has its mirror image, without which the curve could not be odd.
  options.parameterText = "1e4,,,,,,,,,,,,0.001,-0.001,0,,,,0.003,-0.003,1e5";
  options.from = -0.007;
  options.to = 0.007;
  // An odd count over a range symmetric about 0 puts DS = 0 in the middle row, index 70, and gives
  // every other row a partner of opposite sign.
  options.points = 141;
  const CharacteristicTable curve = sweepCharacteristic(options);
  ASSERT_EQ(curve.rows.size(), 141u);
  for (std::size_t i = 0; i < curve.rows.size(); ++i) {
    const auto& up = curve.rows[i];
    // Row i is paired with row 140 - i, so each pair is met twice and the middle row with itself,
    // which holds its force at zero within the tolerance.
    const auto& down = curve.rows[curve.rows.size() - 1 - i];
    ASSERT_NEAR(up[1], -down[1], 1e-6) << "DS = " << up[0];
  }
  // Stiffness 1e4 alone would reach 60 N at 7 mm. With the second step the force is 20 N at 3 mm,
  // and 1e5 over the remaining 4 mm adds 400 N, so the bound tells the two apart.
  EXPECT_GT(curve.rows.back()[1], 400.0) << "the stiff step acts beyond 3 mm";
}

// The component linked into the program (as the explorer's module has it) sweeps as the one
// loaded by path does, bit for bit: one set of sources, one sweep, the same numbers.
TEST(StaticCharacteristicLinked, TheLinkedInComponentGivesTheLoadedOnesNumbers) {
  // Two parameter sets, each swept over DS and over DV, give four comparisons; the first set has
  // play and a second step, the second a progressive law.
  for (const char* text :
       {"1e4,2,,,,,,,,,,,0.002,-0.002,1e3,5,,,0.003,-0.003,1e5,7", "1e4,,3e3,2.5,,,,,200,,50"}) {
    for (auto sweep : {CharacteristicOptions::Sweep::PositionDifference,
                       CharacteristicOptions::Sweep::VelocityDifference}) {
      CharacteristicOptions options;
      options.parameterText = text;
      options.sweep = sweep;
      options.from = -0.005;
      options.to = 0.005;
      options.points = 101;
      // Both held values are set, whichever quantity is swept. For the first set 2.5 mm lies past
      // the play's limit of 2 mm and before the second step at 3 mm, so a DV sweep has spring
      // force as well; the held DV of 0.1 brings damping into a DS sweep.
      options.fixedPositionDifference = 0.0025;
      options.fixedVelocityDifference = 0.1;
      options.outputs = {"FSTF", "FFRC", "KVSCRES"};
      options.componentPath = componentPath();
      const CharacteristicTable loaded = sweepCharacteristic(options);
      // The same options serve both sweeps, so that nothing but the source of the component
      // differs; the path is cleared before the linked-in library is put in its place.
      options.componentPath.clear();
      const ComponentLibrary linkedIn(ComponentLibrary::linkedIn(), "the linked-in component");
      // The options keep a plain pointer, so linkedIn has to live until the sweep has returned;
      // both are made anew in each pass.
      options.component = &linkedIn;
      const CharacteristicTable linked = sweepCharacteristic(options);
      // Shape first: the loops below index the linked table by the loaded one's rows and columns,
      // which would run out of bounds if they differed.
      ASSERT_EQ(linked.columns, loaded.columns);
      ASSERT_EQ(linked.rows.size(), loaded.rows.size());
      // The values are compared as bytes, which is stricter than ==: 0.0 and -0.0 count as
      // different, while a NaN matches a NaN of the same bits.
      for (std::size_t i = 0; i < loaded.rows.size(); ++i)
        for (std::size_t c = 0; c < loaded.columns.size(); ++c)
          EXPECT_EQ(std::memcmp(&linked.rows[i][c], &loaded.rows[i][c], sizeof(double)), 0)
              << text << ": row " << i << ", " << loaded.columns[c] << " " << linked.rows[i][c]
              << " against " << loaded.rows[i][c];
    }
  }
}

}  // namespace
}  // namespace trelvo::sim::testing
