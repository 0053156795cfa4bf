// What a host serves the component by name: quantities, read at the time of the component call,
// and characteristic curves y(x). The host services answer the component's queries from this;
// each host fills it from what it holds (a scenario, an FMU's inputs and tables).
#pragma once

#include <cstddef>
#include <string>

namespace trelvo::sim {

class NamedValues {
 public:
  virtual ~NamedValues() = default;

  // Quantities, numbered from 0: the value at time t (s).
  virtual std::size_t quantityCount() const = 0;
  virtual const std::string& quantityName(std::size_t quantity) const = 0;
  virtual double quantityAt(std::size_t quantity, double t) const = 0;

  // Characteristic curves, numbered from 0: y at x.
  virtual std::size_t curveCount() const = 0;
  virtual const std::string& curveName(std::size_t curve) const = 0;
  virtual double curveAt(std::size_t curve, double x) const = 0;
};

}  // namespace trelvo::sim
