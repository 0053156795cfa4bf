// A fixed loop of one case for one element, for counting instructions under callgrind
// (scripts/instruction-counts collects only inside bench::Workload::run).
//   trelvo1_instruction_loop <case> <ours|floor> <operations>
//   trelvo1_instruction_loop --list      the case names, one a line
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "workloads.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const bench::Case& c : bench::cases()) std::printf("%s\n", c.name.c_str());
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <case> <ours|floor> <operations> | --list\n", argv[0]);
    return 2;
  }
  const bench::Element& element =
      std::strcmp(argv[2], "floor") == 0 ? bench::floorElement() : bench::ours();
  // A MathLibrary case makes no call of either element: both counts are its own.
  bench::installHost();
  for (const bench::Case& c : bench::cases()) {
    if (c.name != argv[1]) continue;
    bench::Workload w(c, element);
    w.run(std::atoll(argv[3]));
    std::printf("calls per operation: %d\n", w.callsPerOperation());
    return 0;
  }
  std::fprintf(stderr, "no case %s\n", argv[1]);
  return 2;
}
