// The initial positions of the nodes. A scenario may leave a node's position out; it then follows
// from the initial position difference DS0 of the elements that lead to it, so that the network
// starts where the elements think they start.
#pragma once

#include <string>
#include <vector>

#include "scenario/scenario.h"

namespace trelvo::sim {

struct InitialPositions {
  std::vector<double> position;       // per node, m
  std::vector<std::string> warnings;  // elements whose DS0 the positions contradict
};

// pinNodes[e] holds the nodes at TR1 and TR2 of element e and ds0[e] its initial position
// difference, DS = x(TR1) - x(TR2). Positions spread from the nodes that have one along the
// elements; a group of nodes without any starts at 0 at its first fixed node (else its first node).
InitialPositions initialPositions(const Scenario& scenario,
                                  const std::vector<std::vector<int>>& pinNodes,
                                  const std::vector<double>& ds0);

}  // namespace trelvo::sim
