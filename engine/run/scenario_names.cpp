// A scenario's curves through the one interpolation of the element's client.
#include "run/scenario_names.h"

#include "element/curve_table.h"

namespace trelvo::sim {

double ScenarioNames::curveAt(std::size_t c, double x) const {
  const HostCurve& curve = curves_[c];
  return curveValue(curve.x.data(), curve.y.data(), curve.x.size(), curve.holdEnds, x);
}

}  // namespace trelvo::sim
