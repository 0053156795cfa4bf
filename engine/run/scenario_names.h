// A scenario's host quantities and characteristic curves as the host services serve them.
#pragma once

#include <vector>

#include "element/named_values.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

// Over the two lists, which must outlive it; a list may change its values, not its length.
class ScenarioNames : public NamedValues {
 public:
  ScenarioNames(const std::vector<HostQuantity>& quantities, const std::vector<HostCurve>& curves)
      : quantities_(quantities), curves_(curves) {}

  std::size_t quantityCount() const override { return quantities_.size(); }
  const std::string& quantityName(std::size_t q) const override { return quantities_[q].name; }
  double quantityAt(std::size_t q, double t) const override { return quantities_[q].at(t); }

  std::size_t curveCount() const override { return curves_.size(); }
  const std::string& curveName(std::size_t c) const override { return curves_[c].name; }
  double curveAt(std::size_t c, double x) const override;

 private:
  const std::vector<HostQuantity>& quantities_;
  const std::vector<HostCurve>& curves_;
};

}  // namespace trelvo::sim
