// trelvo-sim: the reference host of the trelvo1 element.
#include <iostream>
#include <string>
#include <vector>

#include "commands/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return trelvo::sim::runMain(args, std::cout, std::cerr);
}
