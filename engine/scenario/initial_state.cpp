/*
 * Works out where each node starts and reports the elements that disagree with the result. Given
 * positions are entered first and spread breadth first along the elements, each step adding or
 * subtracting the element's starting difference. Groups that no given position reaches are then
 * anchored at 0 and spread the same way. A last pass compares every usable element with the
 * finished positions and turns contradictions into warnings, so the positions themselves are never
 * changed by it.
 */
#include "scenario/initial_state.h"

#include <cmath>
#include <deque>
#include <vector>

namespace trelvo::sim {

namespace {

std::string metres(double value) { return numberToken(value) + " m"; }

}  // namespace

// pinNodes, ds0 and s.elements are indexed alike by element, and the entries of pinNodes must be
// valid indices into s.nodes.
InitialPositions initialPositions(const Scenario& s, const std::vector<std::vector<int>>& pinNodes,
                                  const std::vector<double>& ds0) {
  const std::size_t nodeCount = s.nodes.size();
  InitialPositions result;
  result.position.assign(nodeCount, 0.0);
  std::vector<bool> known(nodeCount, false);
  // A node is queued exactly when it becomes known, so it enters the queue at most once and the
  // spreading ends even where elements form a loop.
  std::deque<int> reached;
  for (std::size_t n = 0; n < nodeCount; ++n)
    if (s.nodes[n].positionGiven) {
      result.position[n] = s.nodes[n].position;
      known[n] = true;
      reached.push_back(static_cast<int>(n));
    }

  // The elements at each node that carry a starting position difference, in element order.
  std::vector<std::vector<std::size_t>> incident(nodeCount);
  for (std::size_t e = 0; e < pinNodes.size(); ++e) {
    // An element with fewer than two pins or without a finite difference links nothing here, and
    // the check at the end skips it too.
    if (pinNodes[e].size() < 2 || !std::isfinite(ds0[e])) continue;
    const auto a = static_cast<std::size_t>(pinNodes[e][0]);
    const auto b = static_cast<std::size_t>(pinNodes[e][1]);
    incident[a].push_back(e);
    // An element with both pins on one node is listed only once there.
    if (b != a) incident[b].push_back(e);
  }

  auto spread = [&] {
    while (!reached.empty()) {
      const int from = reached.front();
      reached.pop_front();
      for (std::size_t e : incident[static_cast<std::size_t>(from)]) {
        const int first = pinNodes[e][0], second = pinNodes[e][1];
        const auto a = static_cast<std::size_t>(first), b = static_cast<std::size_t>(second);
        if (first == from && !known[b]) {
          // With DS = x(TR1) - x(TR2), a TR1 node at 0.5 and a difference of 0.2 put the TR2 node
          // at 0.3. The other branch solves the same equation for TR1. The first element to reach
          // a node decides its position.
          result.position[b] = result.position[a] - ds0[e];
          known[b] = true;
          reached.push_back(second);
        } else if (second == from && !known[a]) {
          result.position[a] = result.position[b] + ds0[e];
          known[a] = true;
          reached.push_back(first);
        }
      }
    }
  };
  // This must finish before any group is anchored, or nodes that a given position can reach would
  // be put at 0.
  spread();
  // Groups that nothing places: anchored at 0, preferably at a fixed node.
  for (bool fixedFirst : {true, false})
    for (std::size_t n = 0; n < nodeCount; ++n)
      if (!known[n] && (!fixedFirst || s.nodes[n].kind == NodeKind::Fixed)) {
        // The position is already 0 from the assign above. Spreading at once makes the rest of the
        // group known, so the loop does not anchor a second node in it.
        known[n] = true;
        reached.push_back(static_cast<int>(n));
        spread();
      }

  for (std::size_t e = 0; e < pinNodes.size(); ++e) {
    if (pinNodes[e].size() < 2 || !std::isfinite(ds0[e])) continue;
    const auto a = static_cast<std::size_t>(pinNodes[e][0]);
    const auto b = static_cast<std::size_t>(pinNodes[e][1]);
    const double xa = result.position[a], xb = result.position[b];
    const double gap = xa - xb;
    // Positions written as decimals rarely subtract exactly; a few ulps of the sizes involved pass.
    const double tolerance = 1e-12 * (std::abs(xa) + std::abs(xb) + std::abs(ds0[e]));
    // With 1, 0.7 and 0.3 the gap is off by about 6e-17 and the tolerance is 2e-12, so it passes.
    // When all three are 0 the tolerance is 0 as well, which is why equality has to pass.
    if (std::abs(gap - ds0[e]) <= tolerance) continue;
    const std::string& na = s.nodes[a].name;
    const std::string& nb = s.nodes[b].name;
    // Placed at the element's DS0 where it gives one, else at the element.
    const ScenarioElement& element = s.elements[e];
    SourcePlace where = element.where;
    for (const ParameterSetting& setting : element.settings)
      if (setting.keyword == "DS0") where = setting.where;
    result.warnings.push_back(placeText(where) + "element '" + s.elements[e].name +
                              "' starts at DS0 = " + metres(ds0[e]) + ", but its nodes are " +
                              metres(gap) + " apart: " + na + ".position = " + metres(xa) +
                              " (TR1), " + nb + ".position = " + metres(xb) + " (TR2)");
  }
  return result;
}

}  // namespace trelvo::sim
