// The set-up of a network as it grows: a wall and a chain of N masses joined by N elements
// (C = 10 kN/m, KVSC = 1 N s/m), for N = 10^3, 10^4 and 10^5. Each case runs in a child process
// of its own, which reads the scenario text, checks the elements' texts (as every command does
// before it runs), writes check --json for them into a sink that only counts, and sets the run up
// (instances, initial state, network, the linear solver's analysis) without a step; the parent
// takes the child's peak resident memory from wait4. Cases are interleaved and repeated; the
// medians are printed per element, with the ratio of the largest network's figure to the
// smallest's, which a set-up linear in the network keeps near 1 (the aim: within 2). The memory
// per element is the peak less that of a child that reads an empty chain.
//
//   ./build/linux/bench/trelvo_setup_bench [repetitions]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "check/scenario_checks.h"
#include "run/simulation.h"
#include "scenario/scenario.h"

namespace {

using trelvo::sim::RunOptions;
using trelvo::sim::Scenario;
using Clock = std::chrono::steady_clock;

std::string chainText(int elements) {
  std::string toml =
      "[solver]\nend_time = 0.01\nrtol = 1e-6\natol = 1e-9\n"
      "[[node]]\nname = \"n0\"\nkind = \"fixed\"\n";
  for (int i = 1; i <= elements; ++i) {
    const std::string n = std::to_string(i), before = std::to_string(i - 1);
    toml += "[[node]]\nname = \"n" + n + "\"\nkind = \"mass\"\nmass = 1\n";
    if (i == elements) toml += "velocity = 0.1\n";
    toml += "[[element]]\nname = \"e" + n + "\"\npins = { TR1 = \"n" + n + "\", TR2 = \"n" +
            before + "\" }\nparameters = { C = 1e4, KVSC = 1 }\n";
  }
  return toml;
}

// Counts what is written and keeps nothing.
class CountingBuffer : public std::streambuf {
 public:
  std::size_t count = 0;

 protected:
  int overflow(int c) override {
    ++count;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<std::size_t>(n);
    return n;
  }
};

struct Phases {
  double read = 0.0, check = 0.0, json = 0.0, setUp = 0.0;  // s
  long peakKilobytes = 0;
};

double since(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// In the child: the phases of one case; the text is made before the clock starts.
Phases measure(int elements) {
  Phases p;
  const std::string text = chainText(elements);
  auto start = Clock::now();
  const Scenario scenario = trelvo::sim::parseScenario(text, "chain.toml");
  p.read = since(start);
  if (elements == 0) return p;
  start = Clock::now();
  {
    trelvo::sim::TextChecks checks;
    trelvo::sim::checkScenarioTexts(checks, scenario);
    if (checks.warningCount() != 0) std::abort();
  }
  p.check = since(start);
  start = Clock::now();
  {
    CountingBuffer counted;
    std::ostream sink(&counted);
    trelvo::sim::CheckJsonWriter json(sink, "chain.toml");
    std::size_t warnings = 0;
    trelvo::sim::checkScenarioTextsOneByOne(scenario, "",
                                            [&](const trelvo::sim::CheckedText& checked) {
                                              warnings += checked.warningCount();
                                              json.add(checked);
                                            });
    json.finish(warnings);
  }
  p.json = since(start);
  start = Clock::now();
  {
    RunOptions options;
    options.componentPath = TRELVO_BENCH_COMPONENT;
    trelvo::sim::Simulation run(scenario, options);
    run.finish();
  }
  p.setUp = since(start);
  return p;
}

// One case in a child process: its phases through a pipe, its peak memory from wait4.
Phases inChild(int elements) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const Phases p = measure(elements);
    if (write(pipeEnds[1], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) _exit(2);
    _exit(0);
  }
  close(pipeEnds[1]);
  Phases p;
  if (read(pipeEnds[0], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) std::abort();
  close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::abort();
  p.peakKilobytes = usage.ru_maxrss;
  return p;
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::vector<int> sizes{1000, 10000, 100000};
  std::vector<std::vector<Phases>> runs(sizes.size());
  std::vector<double> baseline;
  for (int r = 0; r < repetitions; ++r) {
    baseline.push_back(static_cast<double>(inChild(0).peakKilobytes));
    for (std::size_t s = 0; s < sizes.size(); ++s) runs[s].push_back(inChild(sizes[s]));
  }
  const double base = median(baseline);
  std::printf("set-up of a chain of N elements, per element (median of %d, interleaved)\n",
              repetitions);
  std::printf("%8s %12s %12s %12s %12s %12s %14s\n", "N", "read us", "check us", "json us",
              "set-up us", "total us", "peak KB/elem");
  std::vector<std::array<double, 6>> rows;
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    auto per = [&](double Phases::*field) {
      std::vector<double> v;
      for (const Phases& p : runs[s]) v.push_back(p.*field);
      return median(v) * 1e6 / sizes[s];
    };
    std::vector<double> total, memory;
    for (const Phases& p : runs[s]) {
      total.push_back(p.read + p.check + p.json + p.setUp);
      memory.push_back((static_cast<double>(p.peakKilobytes) - base) / sizes[s]);
    }
    rows.push_back({per(&Phases::read), per(&Phases::check), per(&Phases::json),
                    per(&Phases::setUp), median(total) * 1e6 / sizes[s], median(memory)});
    std::printf("%8d %12.2f %12.2f %12.2f %12.2f %12.2f %14.3f\n", sizes[s], rows.back()[0],
                rows.back()[1], rows.back()[2], rows.back()[3], rows.back()[4], rows.back()[5]);
  }
  std::printf("%8s %12.2f %12.2f %12.2f %12.2f %12.2f %14.3f\n", "ratio",
              rows.back()[0] / rows[0][0], rows.back()[1] / rows[0][1], rows.back()[2] / rows[0][2],
              rows.back()[3] / rows[0][3], rows.back()[4] / rows[0][4],
              rows.back()[5] / rows[0][5]);
  std::printf("(ratio: N = %d against N = %d; the baseline child's peak is %.0f KB)\n",
              sizes.back(), sizes.front(), base);
  return 0;
}
