// What the commands leave behind: a target that is no regular file (a device, a FIFO, standard
// output) written to and never renamed over; a file's mode kept and a read-only one refused
// unless forced; a symbolic link kept a link; the scenario's own output file found beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

namespace fs = std::filesystem;

// A cart into a progressive rubber stop, a few dozen rows.
const char* const kStop =
    "[solver]\nend_time = 0.05\n"
    "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
    "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 2\nvelocity = 1\n"
    "[[element]]\nname = \"s\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
    "parameters = { C = 2e4, KVSC = 40, DSBKLU = 0.005, DSBKLL = -1, CPGR = 100 }\n";

// A fresh folder of the case's own.
fs::path folderFor(const std::string& name) {
  const fs::path folder = temporaryPath("outputs_" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::string scenarioIn(const fs::path& folder, const std::string& text = kStop) {
  const std::string path = (folder / "stop.toml").string();
  std::ofstream(path) << text;
  return path;
}

#if !defined(_WIN32)
// The names in a folder, sorted: a .part left beside a target shows here.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The commands that write a file, each onto TARGET.
struct Writer {
  const char* name;
  std::vector<std::string> args;  // SCENARIO and TARGET stand for the scenario and the target
  bool component = true;
  const char* startsWith = "";  // of what a reader of the target gets, where it is text
};
void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }

std::vector<std::string> argumentsOf(const Writer& w, const std::string& scenario,
                                     const std::string& target) {
  std::vector<std::string> args;
  for (const std::string& a : w.args)
    args.push_back(a == "SCENARIO" ? scenario : a == "TARGET" ? target : a);
  return args;
}

const Writer kWriters[] = {
    {"Run", {"SCENARIO", "-o", "TARGET", "-q"}, true, "t,h,cart.x,cart.v,s.DS,s.DF\n0,0,"},
    {"RunWithUnits", {"SCENARIO", "-o", "TARGET", "--units", "-q"}, true, "t [s],h [s],"},
    {"Sweep",
     {"sweep", "SCENARIO", "--set", "s.C=1e4,2e4", "-o", "TARGET", "-q"},
     true,
     "s.C,status,"},
    {"SweepJobs",
     {"sweep", "SCENARIO", "--set", "s.C=1e4,2e4", "--emit-jobs", "TARGET", "-q"},
     true,
     "'"},
    {"Curve",
     {"curve", "SCENARIO", "--points", "5", "-o", "TARGET", "-q"},
     true,
     "DS,force,FSTF,FFRC\n"},
};

class WrittenStraightTo : public ::testing::TestWithParam<Writer> {};

// A character device made in a folder of our own as the null device is (as root only): every
// command writes to it and leaves it a device. Renamed over, it once became a regular file, for
// every program after us when it was /dev/null.
TEST_P(WrittenStraightTo, ADeviceStaysADevice) {
  const fs::path folder = folderFor(std::string("device_") + GetParam().name);
  const std::string device = (folder / "null").string();
  if (geteuid() != 0 || mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "making a device node needs root";
  const std::string scenario = scenarioIn(folder);
  const Invocation r = trelvoSim(argumentsOf(GetParam(), scenario, device), GetParam().component);
  EXPECT_EQ(r.code, kExitOk) << r.err;
  struct stat after {};
  ASSERT_EQ(stat(device.c_str(), &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode)) << "the device was replaced by a regular file";
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"null", "stop.toml"}));
}

// A FIFO: the reader at its other end gets what a file would hold, and the FIFO stays one.
TEST_P(WrittenStraightTo, AFifoStaysAFifo) {
  const fs::path folder = folderFor(std::string("fifo_") + GetParam().name);
  const std::string fifo = (folder / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string scenario = scenarioIn(folder);
  // Both ends opened here, before the command: the reader needs no writer to come, and the end
  // held for writing keeps it reading until the command is done. A command that never writes to
  // the FIFO (or renames a file over it) leaves the reader with what it got, not waiting.
  const int readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readEnd, 0);
  const int keeper = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(keeper, 0);
  fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) & ~O_NONBLOCK);
  std::string read;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;)
      read.append(buffer, static_cast<std::size_t>(n));
  });
  const Invocation r = trelvoSim(argumentsOf(GetParam(), scenario, fifo), GetParam().component);
  close(keeper);
  reader.join();
  close(readEnd);
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(read.rfind(GetParam().startsWith, 0), 0u) << read.substr(0, 200);
  struct stat after {};
  ASSERT_EQ(stat(fifo.c_str(), &after), 0);
  EXPECT_TRUE(S_ISFIFO(after.st_mode));
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"pipe", "stop.toml"}));
}

// A symbolic link stays a link, and the file it names takes the new contents.
TEST_P(WrittenStraightTo, ALinkStaysALink) {
  const fs::path folder = folderFor(std::string("link_") + GetParam().name);
  std::ofstream(folder / "file.out") << "what the user had\n";
  fs::create_symlink("file.out", folder / "link.out");
  const std::string scenario = scenarioIn(folder);
  const Invocation r = trelvoSim(argumentsOf(GetParam(), scenario, (folder / "link.out").string()),
                                 GetParam().component);
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_TRUE(fs::is_symlink(folder / "link.out"));
  EXPECT_EQ(readFile(folder / "file.out").rfind(GetParam().startsWith, 0), 0u);
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"file.out", "link.out", "stop.toml"}));
}

// A file's mode is kept; a read-only one is refused with the reason and kept as it was, unless
// --force, which replaces it and keeps it read-only.
TEST_P(WrittenStraightTo, AFileKeepsItsModeAndARead_onlyOneIsRefused) {
  const fs::path folder = folderFor(std::string("mode_") + GetParam().name);
  const std::string scenario = scenarioIn(folder);
  const std::string target = (folder / "earlier.out").string();
  std::ofstream(target) << "what the user had\n";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  Invocation r = trelvoSim(argumentsOf(GetParam(), scenario, target), GetParam().component);
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  std::ofstream(target) << "what the user had\n";
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(target, readOnly);
  r = trelvoSim(argumentsOf(GetParam(), scenario, target), GetParam().component);
  EXPECT_EQ(r.code, kExitOutput);
  EXPECT_NE(r.err.find("cannot write " + target +
                       ": it is read-only (mode 0444); --force replaces it and keeps its mode"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(readFile(target), "what the user had\n");

  std::vector<std::string> forced = argumentsOf(GetParam(), scenario, target);
  forced.push_back("--force");
  r = trelvoSim(forced, GetParam().component);
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(readFile(target).rfind(GetParam().startsWith, 0), 0u);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, readOnly);
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"earlier.out", "stop.toml"}));
  fs::permissions(target, fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(Commands, WrittenStraightTo, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// A device onto which the picture and the FMU go, as root: both stay devices too.
TEST(WrittenStraightTo, ThePictureAndTheFmuLeaveADevice) {
  const fs::path folder = folderFor("device_picture");
  const std::string device = (folder / "null").string();
  if (geteuid() != 0 || mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "making a device node needs root";
  const std::string scenario = scenarioIn(folder);
  const std::string gnuplot = (folder / "gnuplot.sh").string();
  std::ofstream(gnuplot) << "#!/bin/sh\nout=$(sed -n \"s/^set output '\\(.*\\)'$/\\1/p\" \"$1\")\n"
                            "echo picture > \"$out\"\n";
  fs::permissions(gnuplot, fs::perms::owner_all);
  setenv("TRELVO_GNUPLOT", gnuplot.c_str(), 1);
  Invocation r = trelvoSim({scenario, "--plot", device, "-q"});
  unsetenv("TRELVO_GNUPLOT");
  EXPECT_EQ(r.code, kExitOk) << r.err;
  if (fs::exists(TRELVO_TEST_ELEMENT_FMU)) {
    r = trelvoSim({"export-fmu", scenario, "-o", device, "--fmu", TRELVO_TEST_ELEMENT_FMU, "-q"},
                  false);
    EXPECT_EQ(r.code, kExitOk) << r.err;
  }
  struct stat after {};
  ASSERT_EQ(stat(device.c_str(), &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"gnuplot.sh", "null", "stop.toml"}));
}
#endif

// "-o -" writes the CSV to standard output and the summary to standard error; no file named "-".
TEST(StandardOutput, TakesTheRowsAndTheSummaryGoesToStandardError) {
  const fs::path folder = folderFor("standard_output");
  const std::string scenario = scenarioIn(folder);
  const Invocation r = trelvoSim({scenario, "-o", "-"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out.rfind("t,h,cart.x,cart.v,s.DS,s.DF\n0,0,", 0), 0u) << r.out.substr(0, 200);
  EXPECT_EQ(r.out.find("scenario   "), std::string::npos);
  EXPECT_NE(r.err.find("scenario   "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("csv        standard output ("), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists("-"));
  EXPECT_EQ(trelvoSim({scenario, "-o", "-", "--plot", "-"}).code, kExitUsage);
}

// A relative [output] file lies beside the scenario, wherever the command runs; the summary says
// where the file went.
TEST(ScenarioOutputFile, IsTakenFromTheScenariosFolder) {
  const fs::path folder = folderFor("scenario_output");
  const std::string scenario =
      scenarioIn(folder, std::string(kStop) + "[output]\nfile = \"rows.csv\"\n");
  const Invocation r = trelvoSim({scenario});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const std::string rows = (folder / "rows.csv").lexically_normal().string();
  EXPECT_EQ(readFile(rows).rfind("t,h,", 0), 0u);
  EXPECT_NE(r.out.find("csv        " + rows + " ("), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists("rows.csv")) << "written into the current folder";
}

}  // namespace
}  // namespace trelvo::sim::testing
