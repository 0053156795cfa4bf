// trelvo-sim stopped from outside, as the program it is: SIGINT or SIGTERM during a run, while
// gnuplot draws, or during a sweep ends it with exit status 130 and a message that says where it
// stood and what was kept, and leaves no .part file beside a target and no folder of its own in
// the temporary folder. A failed run, by contrast, tells its summary, draws its picture and keeps
// its rows up to the failure.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host_test_support.h"

extern char** environ;

namespace trelvo::sim::testing {
namespace {

namespace fs = std::filesystem;

// A cart on a spring for a thousand seconds in steps of a millisecond: it runs until stopped, and
// the tests' time limit ends it if a stop is not taken.
const char* const kEndless =
    "[solver]\nend_time = 1000\nmax_step = 1e-3\noutput_interval = 1e-3\n"
    "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
    "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\nvelocity = 0.1\n"
    "[[element]]\nname = \"spring\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
    "parameters = { C = 1e4, KVSC = 1, DSBKLU = 1e-3, DSBKLL = -1e-3 }\n";

// trelvo-sim as a process of its own, with its own temporary folder and standard error in a file.
class Program {
 public:
  Program(const fs::path& folder, std::vector<std::string> args,
          const std::vector<std::string>& environment = {})
      : errPath_((folder / "stderr.txt").string()) {
    args.insert(args.begin(), TRELVO_TEST_SIM);
    args.push_back("--component");
    args.push_back(componentPath());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    env.push_back("TMPDIR=" + (folder / "tmp").string());
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    fs::create_directories(folder / "tmp");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    started_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (!waited_ && started_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return started_; }
  void signal(int sig) const { kill(pid_, sig); }
  // The exit status, or -1 for a program that a signal ended.
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string err() const { return readFile(errPath_); }

 private:
  std::string errPath_;
  pid_t pid_ = 0;
  bool started_ = false, waited_ = false;
};

// Waits until a file whose name holds `part` appears in the folder (the tests' time limit ends a
// wait that never ends).
void waitFor(const fs::path& folder, const std::string& part) {
  for (;;) {
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().find(part) != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Waits until the file holds `text`.
void waitForText(const std::string& file, const std::string& text) {
  while (readFile(file).find(text) == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Stop {
  const char* name;
  int signal;
};
void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }

class Stopped : public ::testing::TestWithParam<Stop> {
 protected:
  fs::path folder_;
  std::string scenario_, csv_, png_;
  void SetUp() override {
    folder_ = temporaryPath(std::string("interrupt_") + GetParam().name + "_" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "out");
    scenario_ = (folder_ / "endless.toml").string();
    std::ofstream(scenario_) << kEndless;
    csv_ = (folder_ / "out" / "rows.csv").string();
    png_ = (folder_ / "out" / "picture.png").string();
    std::ofstream(csv_) << "the rows the user had\n";
    std::ofstream(png_) << "the picture the user had\n";
  }
  void expectKept() const {
    EXPECT_EQ(readFile(csv_), "the rows the user had\n");
    EXPECT_EQ(readFile(png_), "the picture the user had\n");
    EXPECT_EQ(namesIn(folder_ / "out"), (std::vector<std::string>{"picture.png", "rows.csv"}));
    EXPECT_TRUE(namesIn(folder_ / "tmp").empty()) << "a folder of the program's own was left";
  }
};

// Stopped while it runs, once its CSV has begun beside the target.
TEST_P(Stopped, DuringARun) {
  Program program(folder_, {scenario_, "-o", csv_, "--plot", png_});
  ASSERT_TRUE(program.started());
  waitFor(folder_ / "out", ".part");
  program.signal(GetParam().signal);
  EXPECT_EQ(program.wait(), kExitInterrupted);
  const std::string err = program.err();
  EXPECT_NE(err.find("trelvo-sim: interrupted at t = "), std::string::npos) << err;
  EXPECT_NE(err.find(" s; " + csv_ + " and " + png_ + " kept as they were\n"), std::string::npos)
      << err;
  expectKept();
}

// Stopped while gnuplot (here a stand-in that waits) draws the picture.
TEST_P(Stopped, WhileThePictureIsDrawn) {
  const std::string gnuplot = (folder_ / "gnuplot.sh").string();
  std::ofstream(gnuplot) << "#!/bin/sh\ntouch \"" << (folder_ / "drawing").string()
                         << "\"\nexec sleep 100\n";
  fs::permissions(gnuplot, fs::perms::owner_all);
  std::string shortRun = kEndless;
  shortRun.replace(shortRun.find("end_time = 1000"), 15, "end_time = 0.01");
  std::ofstream(scenario_) << shortRun;
  Program program(folder_, {scenario_, "--plot", png_, "-q"}, {"TRELVO_GNUPLOT=" + gnuplot});
  ASSERT_TRUE(program.started());
  waitFor(folder_, "drawing");
  program.signal(GetParam().signal);
  EXPECT_EQ(program.wait(), kExitInterrupted);
  const std::string err = program.err();
  EXPECT_NE(
      err.find("trelvo-sim: interrupted while drawing " + png_ + "; " + png_ + " kept as it was\n"),
      std::string::npos)
      << err;
  EXPECT_EQ(err.find("gnuplot failed"), std::string::npos) << err;
  expectKept();
}

// Stopped during a sweep: no table is written, and the runs that finished are counted.
TEST_P(Stopped, DuringASweep) {
  // A damper written "1M" (milli): the check's warning says that the sweep is about to run.
  std::string warned = kEndless;
  warned.replace(warned.find("KVSC = 1"), 8, "KVSC = \"1M\"");
  std::ofstream(scenario_) << warned;
  Program program(folder_,
                  {"sweep", scenario_, "--set", "spring.C=1e4,2e4", "-j", "1", "-o", csv_, "-q"});
  ASSERT_TRUE(program.started());
  waitForText((folder_ / "stderr.txt").string(), "[milli-not-mega]");
  program.signal(GetParam().signal);
  EXPECT_EQ(program.wait(), kExitInterrupted);
  const std::string err = program.err();
  EXPECT_NE(
      err.find("trelvo-sim: sweep interrupted after 0 of 2 runs; " + csv_ + " kept as before"),
      std::string::npos)
      << err;
  EXPECT_EQ(readFile(csv_), "the rows the user had\n");
  EXPECT_TRUE(namesIn(folder_ / "tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, Stopped,
                         ::testing::Values(Stop{"Interrupt", SIGINT}, Stop{"Terminate", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo::sim::testing
#endif
