// A minimal driver for the Windows build, where Google Benchmark is not available (Debian packages
// it for the native toolchain only): the same cases and elements, the same interleaving (every
// repetition visits all of them in a fresh random order) and the same table of medians.
//   trelvo1_bench [repetitions] [seconds per batch]     defaults: 9, 0.05
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "ratios.h"
#include "workloads.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsFor(bench::Workload& w, int64_t operations) {
  const Clock::time_point start = Clock::now();
  w.run(operations);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Measured {
  const bench::Case* c;
  const bench::Element* e;
  std::unique_ptr<bench::Workload> workload;
  int64_t batch = 1;  // operations per timed batch
  std::vector<double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::atoi(argv[1]) : 9;
  const double batchSeconds = argc > 2 ? std::atof(argv[2]) : 0.05;
  bench::installHost();

  std::vector<Measured> all;
  for (const bench::Case& c : bench::cases()) {
    for (const bench::Element* e : bench::elementsOf(c)) {
      Measured m{&c, e, std::make_unique<bench::Workload>(c, *e), 1, {}};
      // Grow the batch until it takes a tenth of the target, then scale to the target.
      double s = 0;
      while ((s = secondsFor(*m.workload, m.batch)) < batchSeconds / 10) m.batch *= 4;
      m.batch = std::max<int64_t>(1, static_cast<int64_t>(m.batch * batchSeconds / s));
      all.push_back(std::move(m));
    }
  }

  std::mt19937 random(20261223);
  std::vector<Measured*> order;
  for (Measured& m : all) order.push_back(&m);
  for (int r = 0; r < repetitions; ++r) {
    std::shuffle(order.begin(), order.end(), random);
    for (Measured* m : order) {
      m->nanoseconds.push_back(secondsFor(*m->workload, m->batch) * 1e9 /
                               static_cast<double>(m->batch));
    }
  }

  bench::Medians medians;
  for (Measured& m : all) {
    std::vector<double>& v = m.nanoseconds;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    medians[m.c->name][m.e->name] = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  std::printf("%d repetitions of %.3g s batches, interleaved in random order\n", repetitions,
              batchSeconds);
  bench::printRatios(medians, stdout);
  return 0;
}
