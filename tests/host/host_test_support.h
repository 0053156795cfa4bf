// Shared helpers of the host tests: where the component and the examples are, and a run of a
// scenario given as text.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "element/component_library.h"
#include "run/simulation.h"
#include "scenario/scenario.h"

namespace trelvo::sim::testing {

// Every run of the host tests, in-process or through the command line, stops after this many
// attempted steps: ten times what the longest example takes, so that a fault that stalls the
// integration fails in seconds. ctest adds a time limit per test on top.
constexpr long kStepGuard = 100000;
inline const bool kStepGuardInstalled = (RunOptions::defaultMaxSteps = kStepGuard, true);

inline std::string componentPath() {
#if defined(TRELVO_TEST_COMPONENT)
  return TRELVO_TEST_COMPONENT;
#else
  return defaultComponentPath();  // the Windows test program lies beside trelvo1.dll
#endif
}

// Every file a host test writes lies in a folder of this test program's run, made on first use
// and removed when the program ends, so that two test runs on one machine never share a file.
class RunFolder {
 public:
  RunFolder() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("trelvo_host_" + std::to_string(std::random_device{}()) + "_" + std::to_string(now));
    std::filesystem::create_directories(path_);
  }
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A path in this run's folder.
inline std::string temporaryPath(const std::string& name) {
  static const RunFolder folder;
  return (folder.path() / name).string();
}

// The whole of a file, byte for byte; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string examplePath(const std::string& name) {
  return std::string(TRELVO_TEST_EXAMPLES_DIR) + "/" + name;
}

struct Invocation {
  int code;
  std::string out, err;
};

// trelvo-sim with these arguments, in-process, with the test's component unless told otherwise
// (check loads none, and export-fmu takes one only with --co-simulation).
inline Invocation trelvoSim(std::vector<std::string> args, bool withComponent = true) {
  args.insert(args.begin(), "trelvo-sim");
  if (withComponent) {
    args.push_back("--component");
    args.push_back(componentPath());
  }
  std::ostringstream out, err;
  const int code = runMain(args, out, err);
  return {code, out.str(), err.str()};
}

inline RunResult runText(const std::string& toml, bool everyStep = false) {
  RunOptions options;
  options.componentPath = componentPath();
  options.everyStep = everyStep;
  return simulate(parseScenario(toml, "test.toml"), options);
}

struct Series {
  std::vector<double> t, h, v;
};

// One signal over time, leaving out the samples without a value.
inline Series series(const RunResult& r, const std::string& label) {
  const int c = r.column(label);
  Series s;
  if (c < 0) return s;
  for (const Sample& row : r.samples) {
    const double v = row.values[static_cast<std::size_t>(c)];
    if (std::isnan(v)) continue;
    s.t.push_back(row.t);
    s.h.push_back(row.h);
    s.v.push_back(v);
  }
  return s;
}

// Times at which the signal crosses zero upward, interpolated linearly between samples.
inline std::vector<double> upwardZeroCrossings(const Series& s) {
  std::vector<double> times;
  for (std::size_t i = 1; i < s.v.size(); ++i)
    if (s.v[i - 1] < 0.0 && s.v[i] >= 0.0)
      times.push_back(s.t[i - 1] + (s.t[i] - s.t[i - 1]) * (-s.v[i - 1]) / (s.v[i] - s.v[i - 1]));
  return times;
}

}  // namespace trelvo::sim::testing
