// Google Benchmark driver: every case for both elements, repeated with random interleaving, and
// a table of medians and ratios to the floor at the end. Defaults (overridable on the command
// line): --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// --benchmark_min_time=0.05.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ratios.h"
#include "workloads.h"

namespace {

// Prints the usual console output and collects the medians on the way. The ratios wait for
// Finalize, since interleaving can report the two elements of a case far apart.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      // run_name.function_name is "<case>/<element>".
      const std::string& name = run.run_name.function_name;
      // Case names contain slashes themselves, so the last one separates:
      // "Evaluate/backlash/inside/ours" gives case "Evaluate/backlash/inside" and element "ours".
      const std::size_t slash = name.rfind('/');
      medians_[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    bench::printRatios(medians_, stdout);
  }

 private:
  bench::Medians medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // Must come before any Workload is built, as its constructor already parses and initializes an
  // instance through these callbacks.
  bench::installHost();
  for (const bench::Case& c : bench::cases()) {
    for (const bench::Element* e : bench::elementsOf(c)) {
      // The reference to c and the pointer e outlive this loop because both point at objects of
      // static storage.
      benchmark::RegisterBenchmark((c.name + "/" + e->name).c_str(), [&c,
                                                                      e](benchmark::State& state) {
        // Built outside the timed loop, so setup is not measured.
        bench::Workload w(c, *e);
        for (auto _ : state) w.run(1);
        state.SetItemsProcessed(state.iterations() * w.callsPerOperation());
      })->Unit(benchmark::kNanosecond);
    }
  }
  std::vector<char*> args{argv[0]};
  std::string defaults[] = {"--benchmark_repetitions=9",
                            "--benchmark_enable_random_interleaving=true",
                            "--benchmark_min_time=0.05", "--benchmark_report_aggregates_only=true"};
  // Defaults go ahead of the user's arguments, so that a flag repeated on the command line wins.
  for (std::string& d : defaults) args.push_back(&d[0]);
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
