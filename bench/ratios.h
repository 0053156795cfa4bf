// The figures as both drivers print them: per operation, each element's median, and ours as a
// multiple of the floor's median in the same run; per call, each maths function's median with the
// platform's and the portable library, and the portable one's as a multiple of the platform's.
#ifndef TRELVO1_BENCH_RATIOS_H
#define TRELVO1_BENCH_RATIOS_H

#include <cstdio>
#include <map>
#include <string>

#include "workloads.h"

namespace bench {

// Medians in ns per operation, by case name, then element name.
using Medians = std::map<std::string, std::map<std::string, double>>;

inline void printRatios(const Medians& medians, std::FILE* out) {
  std::fprintf(out, "\n%-40s %12s %12s %8s\n", "case (median ns per operation)", "floor", "ours",
               "ratio");
  for (const auto& entry : medians) {
    // A share of a case, measured alone: against the floor's linear Evaluate.
    auto alone = entry.second.find("libm");
    auto linear = medians.find("Evaluate/linear");
    if (alone != entry.second.end() && linear != medians.end() && linear->second.count("floor")) {
      const double floorEvaluate = linear->second.at("floor");
      std::fprintf(out, "%-40s %12.1f %12.1f %7.2fx\n", entry.first.c_str(), floorEvaluate,
                   alone->second, alone->second / floorEvaluate);
      continue;
    }
    auto floor = entry.second.find("floor");
    auto ours = entry.second.find("ours");
    if (floor == entry.second.end() || ours == entry.second.end()) continue;
    std::fprintf(out, "%-40s %12.1f %12.1f %7.2fx\n", entry.first.c_str(), floor->second,
                 ours->second, ours->second / floor->second);
  }
  // The maths functions, each over its law's arguments: the platform's and the portable library's.
  bool header = false;
  for (const auto& entry : medians) {
    auto platform = entry.second.find("platform");
    auto portable = entry.second.find("portable");
    if (platform == entry.second.end() || portable == entry.second.end()) continue;
    if (!header) {
      std::fprintf(out, "\n%-40s %12s %12s %8s\n", "maths (median ns per call)", "platform",
                   "portable", "ratio");
      header = true;
    }
    std::fprintf(out, "%-40s %12.2f %12.2f %7.2fx\n", entry.first.c_str(),
                 platform->second / kMathsCallsPerOperation,
                 portable->second / kMathsCallsPerOperation, portable->second / platform->second);
  }
}

}  // namespace bench

#endif
