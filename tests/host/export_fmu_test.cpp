// trelvo-sim export-fmu refuses, before it touches any archive, the parameter sets that an FMU
// cannot carry, and names the parameter; with --co-simulation it writes the scenario as it is
// beside the binaries, and refuses a scenario that could not run. The exported FMUs themselves
// are run in tests/fmi.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "commands/cli.h"
#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

// One row of the table below. The name serves both as part of the scenario's file name and as the
// test's suffix, so it must be unique and made of characters that gtest accepts. The parameters
// are pasted unescaped after "parameters = ", so they must form a complete TOML value, quotes or
// braces included.
struct Refusal {
  const char* name;
  const char* parameters;  // the element's parameter table or text
  const char* expected;    // in the message
};

class ExportFmuRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(ExportFmuRefuses, WhatAnFmuCannotCarry) {
  const std::string path = temporaryPath(std::string("export_") + GetParam().name + ".toml");
  {
    // The inner block closes the stream, which flushes the text to disk before runMain opens the
    // same path.
    std::ofstream toml(path);
    toml << "[solver]\nend_time = 1.0\n"
            "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
            "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1.0\n"
            "[[quantity]]\nname = \"shaker\"\nkind = \"sine\"\namplitude = 1.0\nfrequency = 1.0\n"
            "[[curve]]\nname = \"held\"\nx = [0.0, 1.0]\ny = [0.0, 1.0]\nextrapolate = \"hold\"\n"
            "[[element]]\nname = \"stop\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
            "parameters = "
         << GetParam().parameters << "\n";
  }
  std::ostringstream out, err;
  // The path given to --fmu is never created. A row about parameters therefore passes only if its
  // own message is reported in spite of the missing template, which ties the refusal to the check
  // of the parameters.
  const int code = runMain(
      {"trelvo-sim", "export-fmu", path, "-o", path + ".fmu", "--fmu", path + ".missing.fmu"}, out,
      err);
  // The code is the same for each row, so only the message tells one refusal from another.
  EXPECT_EQ(kExitOutput, code);
  EXPECT_NE(std::string::npos, err.str().find(GetParam().expected)) << err.str();
  std::remove(path.c_str());
}

// In the first five rows the parameter value itself is refused: a sine for FEXT, a sine for C, a
// name that is not defined, a curve with extrapolate = "hold", and a string instead of a table.
// The last row has a plain C = 1e3, so it gets past those checks and stops at the missing
// template. A new row about parameters belongs with the first five and needs a fragment that the
// template's message does not contain.
INSTANTIATE_TEST_SUITE_P(
    Sets, ExportFmuRefuses,
    ::testing::Values(Refusal{"TimeVaryingExternalForce", "{ C = 1e3, FEXT = \"shaker\" }",
                              "FEXT = \"shaker\": FEXT is the FMU's input"},
                      Refusal{"TimeVaryingParameter", "{ C = \"shaker\" }",
                              "C = \"shaker\": a fixed parameter in the FMU"},
                      Refusal{"UnknownName", "{ KVSC = \"nothing\" }",
                              "neither a plain number nor a quantity"},
                      Refusal{"CurveThatHoldsItsEnds", "{ FSTFCH = \"held\" }", "holds its ends"},
                      Refusal{"PositionalText", "\"1000,2\"", "a table of keywords"},
                      Refusal{"NoTemplate", "{ C = 1e3 }", "no FMU at"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

namespace fs = std::filesystem;

// Two quantities act from outside: "drive" sets the velocity of "hand" and "load" is the force on
// "cart", so both become inputs of the FMU. There is no [output] table, which leaves the default
// signals in force and lets a refusal row append its own. The text ends with a newline so that an
// appended table starts on a fresh line.
constexpr const char* kNetwork =
    "[solver]\nend_time = 0.01\noutput_interval = 1e-3\n"
    "[[quantity]]\nname = \"drive\"\nkind = \"sine\"\namplitude = 0.1\nfrequency = 5.0\n"
    "[[quantity]]\nname = \"load\"\nkind = \"constant\"\nvalue = 2.0\n"
    "[[node]]\nname = \"hand\"\nkind = \"prescribed\"\nvelocity = \"drive\"\n"
    "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1.0\n"
    "[[force]]\nnode = \"cart\"\nvalue = \"load\"\n"
    "[[element]]\nname = \"arm\"\npins = { TR1 = \"hand\", TR2 = \"cart\" }\n"
    "parameters = { C = 1e3 }\n";

// Owns a scenario file and the path of an export folder for the length of a test, and removes both
// at the end. Both paths derive from the name, so two objects alive at once need different names,
// as "packs" and "kept" have.
struct NetworkExport {
  std::string scenario, folder;
  NetworkExport(const std::string& name, const std::string& text)
      : scenario(temporaryPath("network_" + name + ".toml")),
        folder(temporaryPath("network_" + name)) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // run() is called. Binary mode keeps the newlines as they are, which the comparison of the
    // packed scenario with kNetwork depends on.
    std::ofstream(scenario, std::ios::binary) << text;
    // Only clears the path and does not create the folder: a folder found there later was made by
    // the export, which the refusal test relies on.
    fs::remove_all(folder);
  }
  ~NetworkExport() {
    std::remove(scenario.c_str());
    fs::remove_all(folder);
  }
  // Runs the export in-process and returns its exit code. err is overwritten, not appended to, so
  // one string can serve several runs. Calling it twice on one object aims at the same folder,
  // which the first successful run has filled.
  int run(std::vector<std::string> extra, std::string& err,
          const char* binaries = TRELVO_TEST_NETWORK_BINARIES) {
    std::vector<std::string> args = {
        "trelvo-sim", "export-fmu",  "--co-simulation", scenario,     "--directory", "-o",
        folder,       "--component", componentPath(),   "--binaries", binaries,      "-q"};
    // The extra arguments go last, behind the complete option pairs, so an option and its value
    // such as "--keep", "drive" stay next to each other.
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, errors;
    const int code = runMain(args, out, errors);
    err = errors.str();
    return code;
  }
};

TEST(ExportNetworkFmu, PacksTheScenarioAsWrittenWithItsInputs) {
  NetworkExport e("packs", kNetwork);
  std::string err;
  // ASSERT rather than EXPECT, since the checks that follow read files which exist only after a
  // successful export.
  ASSERT_EQ(kExitOk, e.run({}, err)) << err;
  const fs::path folder(e.folder);
  EXPECT_EQ(kNetwork, readFile(folder / "resources" / "scenario.toml"));
  EXPECT_EQ("drive\nload\n", readFile(folder / "resources" / "inputs.txt"));
  const std::string xml = readFile(folder / "modelDescription.xml");
  EXPECT_NE(std::string::npos, xml.find("name=\"drive\" valueReference=\"1\""));
  EXPECT_NE(std::string::npos, xml.find("name=\"load\" valueReference=\"2\""));
  // The two inputs take references 1 and 2 and four default signals follow, so the last of them,
  // arm.DF, gets 2 + 4 = 6. Another quantity used as an input, or another default signal, would
  // shift this number.
  EXPECT_NE(std::string::npos, xml.find("name=\"arm.DF\" valueReference=\"6\""))
      << "the default signals: the mass's x and v, the element's DS and DF";
  // The search goes through subfolders and compares the stem, so neither the platform's folder
  // name nor the library's extension matters. A missing binaries folder makes the iterator throw,
  // which fails the test too.
  bool binary = false;
  for (const auto& entry : fs::recursive_directory_iterator(folder / "binaries"))
    binary = binary || entry.path().stem() == "trelvo1_network";
  EXPECT_TRUE(binary);

  // Kept inside, the drive is no input; the token changes with the inputs.
  NetworkExport kept("kept", kNetwork);
  ASSERT_EQ(kExitOk, kept.run({"--keep", "drive"}, err)) << err;
  EXPECT_EQ("load\n", readFile(fs::path(kept.folder) / "resources" / "inputs.txt"));
  const std::string keptXml = readFile(fs::path(kept.folder) / "modelDescription.xml");
  EXPECT_EQ(std::string::npos, keptXml.find("name=\"drive\""));
  // The searched text is 20 characters long, its opening quote included, so at + 20 is the first
  // character of the value and the second find stops at the closing quote. If the attribute is
  // absent, at is npos and substr throws, so two missing tokens cannot pass as a comparison.
  auto token = [](const std::string& text) {
    const std::size_t at = text.find("instantiationToken=\"");
    return text.substr(at, text.find('"', at + 20) - at);
  };
  EXPECT_NE(token(xml), token(keptXml));

  // Relies on e still being alive: its folder holds the result of the first run, and the same
  // command is now refused because of it.
  EXPECT_EQ(kExitOutput, e.run({}, err)) << "a folder that is not empty";
  EXPECT_NE(std::string::npos, err.find("is not empty")) << err;
}

// One refused export. The arguments are added to those that NetworkExport::run builds, and
// binaries replaces its default, so a row can spoil the scenario, the command line or the binaries
// folder separately.
struct NetworkRefusal {
  const char* name;
  const char* extraText;  // appended to the scenario
  std::vector<std::string> arguments;
  const char* binaries;
  int code;
  const char* expected;
  // By name: the default would print the struct's bytes, padding included.
  friend void PrintTo(const NetworkRefusal& r, std::ostream* out) { *out << r.name; }
};

class ExportNetworkFmuRefuses : public ::testing::TestWithParam<NetworkRefusal> {};

TEST_P(ExportNetworkFmuRefuses, BeforeWritingAnything) {
  NetworkExport e(GetParam().name, std::string(kNetwork) + GetParam().extraText);
  std::string err;
  EXPECT_EQ(GetParam().code, e.run(GetParam().arguments, err, GetParam().binaries));
  EXPECT_NE(std::string::npos, err.find(GetParam().expected)) << err;
  // NetworkExport removed this folder and did not recreate it, so its existence here would mean
  // that the export had begun to write before refusing.
  EXPECT_FALSE(fs::exists(e.folder));
}

// "arm" is an element in kNetwork, so --keep names something that exists but is not a quantity.
// The exit codes differ on purpose: the unknown signal gives kExitUsage, the other two rows
// kExitOutput.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportNetworkFmuRefuses,
    ::testing::Values(
        NetworkRefusal{"KeepWhatIsNoInput",
                       "",
                       {"--keep", "arm"},
                       TRELVO_TEST_NETWORK_BINARIES,
                       kExitOutput,
                       "--keep: 'arm' is no quantity behind"},
        NetworkRefusal{"SignalThatDoesNotExist",
                       "[output]\nsignals = [\"arm.NOPE\"]\n",
                       {},
                       TRELVO_TEST_NETWORK_BINARIES,
                       kExitUsage,
                       "element 'arm' has no output 'NOPE'"},
        NetworkRefusal{
            "NoBinaries", "", {}, "/nonexistent", kExitOutput, "no network FMU binary in"}),
    [](const ::testing::TestParamInfo<NetworkRefusal>& info) { return info.param.name; });

// Two elements, the second with a damper written "1M" (milli), which the check warns of.
constexpr const char* kTwoElements =
    "[solver]\nend_time = 1.0\n"
    "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
    "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1.0\n"
    "[[element]]\nname = \"spring\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
    "parameters = { C = 1e3 }\n"
    "[[element]]\nname = \"damper\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
    "parameters = { KVSC = \"1M\" }\n";

// One command line with its expected exit code and a fragment of its error output. needsTheFmu
// marks the rows that get as far as the built element FMU; the test skips these where that file is
// absent.
struct ExportTarget {
  const char* name;
  std::vector<std::string> args;  // SCENARIO and FOLDER stand for the scenario and a fresh folder
  int code;
  const char* says;
  bool needsTheFmu = false;
};
void PrintTo(const ExportTarget& c, std::ostream* os) { *os << c.name; }

class ExportFmuSays : public ::testing::TestWithParam<ExportTarget> {};

// The target is checked before anything is unpacked, in trelvo-sim's words; the element is the
// command line's to name, and --strict looks at that element alone.
TEST_P(ExportFmuSays, WhatIsWrongBeforeTheWork) {
  const ExportTarget& c = GetParam();
#if defined(_WIN32)
  // The element FMU is unpacked by cmake's tar, a program of the Linux side.
  if (c.needsTheFmu) GTEST_SKIP() << "cmake is not a Windows program here";
#endif
  if (c.needsTheFmu && !fs::exists(TRELVO_TEST_ELEMENT_FMU)) GTEST_SKIP() << "no FMU built";
  const fs::path folder = temporaryPath(std::string("export_target_") + c.name);
  fs::remove_all(folder);
  // The folder has to exist before the run because the scenario is written into it and FOLDER
  // stands for it in the targets. Clearing it first keeps an earlier archive from influencing the
  // result.
  fs::create_directories(folder);
  const std::string scenario = (folder / "two.toml").string();
  std::ofstream(scenario) << kTwoElements;
  std::vector<std::string> args{"trelvo-sim", "export-fmu"};
  for (const std::string& a : c.args) {
    std::string arg = a;
    if (arg == "SCENARIO") arg = scenario;
    // rfind with position 0 tests for a prefix, and substr(6) keeps what follows the six letters:
    // "FOLDER/x.fmu" becomes the folder plus "/x.fmu", and a bare "FOLDER" becomes the folder
    // itself. SCENARIO, by contrast, is replaced only as a whole argument.
    if (arg.rfind("FOLDER", 0) == 0) arg = folder.string() + arg.substr(6);
    args.push_back(arg);
  }
  std::ostringstream out, err;
  EXPECT_EQ(c.code, runMain(args, out, err)) << err.str();
  EXPECT_NE(std::string::npos, err.str().find(c.says)) << err.str();
  // Holds for the successful row as well: no text that mentions CMake may reach the user.
  EXPECT_EQ(std::string::npos, err.str().find("CMake")) << err.str();
  fs::remove_all(folder);
}

// The last two rows share scenario, template and --strict and differ in the element and the
// target's name. Exporting "spring" succeeds, while "damper" with its KVSC = "1M" turns the
// warning into kExitWarnings.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFmuSays,
    ::testing::Values(
        ExportTarget{"SeveralElementsAndNoneNamed",
                     {"SCENARIO", "-o", "FOLDER/x.fmu"},
                     kExitUsage,
                     "the scenario has 2 elements; name the one to export with --element (its "
                     "elements: spring, damper)"},
        ExportTarget{"AMisspeltElement",
                     {"SCENARIO", "-o", "FOLDER/x.fmu", "--element", "sprng"},
                     kExitUsage,
                     "--element sprng: the scenario has no element 'sprng' (did you mean "
                     "'spring'?)"},
        // Named before the missing FMU to start from: the target is looked at first.
        ExportTarget{"AMissingFolder",
                     {"SCENARIO", "-o", "FOLDER/none/x.fmu", "--element", "spring", "--fmu",
                      "FOLDER/missing.fmu"},
                     kExitOutput,
                     "/none/x.fmu: the folder "},
        ExportTarget{
            "AFolderAsTheArchive",
            {"SCENARIO", "-o", "FOLDER", "--element", "spring", "--fmu", "FOLDER/missing.fmu"},
            kExitOutput,
            "it is a folder"},
        // The other element's warning does not stop the export of this one.
        ExportTarget{"StrictOnTheElementNamed",
                     {"SCENARIO", "-o", "FOLDER/spring.fmu", "--element", "spring", "--strict",
                      "--fmu", TRELVO_TEST_ELEMENT_FMU},
                     kExitOk,
                     "",
                     true},
        ExportTarget{"StrictOnTheElementThatWarns",
                     {"SCENARIO", "-o", "FOLDER/damper.fmu", "--element", "damper", "--strict",
                      "--fmu", TRELVO_TEST_ELEMENT_FMU},
                     kExitWarnings,
                     "[milli-not-mega]",
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)
// A folder that cannot be written is found before the work, not by cmake after it.
TEST(ExportFmu, ARead_onlyFolderIsNamedBeforeTheWork) {
  // Permission bits do not stop root from writing, so the refusal expected below would not occur.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  const fs::path folder = temporaryPath("export_read_only");
  fs::remove_all(folder);
  fs::create_directories(folder / "shut");
  const std::string scenario = (folder / "two.toml").string();
  std::ofstream(scenario) << kTwoElements;
  // Read and execute without write: the folder can be listed and entered, but no file can be
  // created in it. The --fmu path is missing as well, so the message about "shut" must come before
  // any about the template.
  fs::permissions(folder / "shut", fs::perms::owner_read | fs::perms::owner_exec);
  std::ostringstream out, err;
  EXPECT_EQ(kExitOutput, runMain({"trelvo-sim", "export-fmu", scenario, "-o",
                                  (folder / "shut" / "x.fmu").string(), "--element", "spring",
                                  "--fmu", (folder / "missing.fmu").string()},
                                 out, err));
  EXPECT_NE(std::string::npos, err.str().find("shut cannot be written (Permission denied)"))
      << err.str();
  // Write permission is given back so that remove_all can clear whatever lies inside. The checks
  // above are EXPECTs, so a failed one still reaches this cleanup.
  fs::permissions(folder / "shut", fs::perms::owner_all);
  fs::remove_all(folder);
}

// The archive is packed by running cmake with the paths as its arguments, never through a shell:
// quotes, a semicolon or a command substitution in a file name stay part of the name.
TEST(ExportFmu, TakesAnyFileNameAsItIs) {
  const fs::path folder = fs::path(temporaryPath("export_names"));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path scenario = folder / "set.toml";
  std::ofstream(scenario) << "[solver]\nend_time = 1.0\n"
                             "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
                             "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1.0\n"
                             "[[element]]\nname = \"stop\"\npins = { TR1 = \"cart\", TR2 = "
                             "\"wall\" }\nparameters = { C = 1e3 }\n";
  // If a shell interpreted this name, either substitution would run touch and leave a file called
  // "planted".
  const fs::path target = folder / "a'b\"c;$(touch planted) `touch planted`.fmu";
  std::ostringstream out, err;
  EXPECT_EQ(kExitOk, runMain({"trelvo-sim", "export-fmu", scenario.string(), "-o", target.string(),
                              "--fmu", TRELVO_TEST_ELEMENT_FMU, "-q"},
                             out, err))
      << err.str();
  EXPECT_TRUE(fs::exists(target));
  // A relative "planted" would land in the working directory of whatever ran the command, so both
  // likely places are checked: the target's folder and the test's own directory.
  EXPECT_FALSE(fs::exists(folder / "planted"));
  EXPECT_FALSE(fs::exists("planted"));
  fs::remove_all(folder);
}
#endif

}  // namespace
}  // namespace trelvo::sim::testing
