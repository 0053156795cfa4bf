// The energy account of a run (energy.h), fed at the start and at every accepted step with the
// node velocities, the applied forces and each element's forces read through ReadOutput.
#pragma once

#include <Eigen/Dense>
#include <array>
#include <memory>
#include <vector>

#include "element/element_instance.h"
#include "run/energy.h"
#include "run/instances.h"
#include "run/network.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

class EnergyWatch {
 public:
  // The instances must be initialised; their laws are read from their parameter outputs. ds0[e]
  // is the initial position difference of element e (NaN for none).
  EnergyWatch(const Scenario& s, Instances& instances, const std::vector<double>& ds0);

  const EnergyAccount& account() const { return account_; }

  // At the start the elements' forces come from their twins, when every element has one.
  void start(const Network& network, const Eigen::VectorXd& y);
  // An accepted step of size h ending at t with the unknowns y.
  void step(double t, double h, const Network& network, const Eigen::VectorXd& y);

 private:
  // Each fills its buffer below, which keeps its size from step to step.
  void read(const std::vector<std::unique_ptr<ElementInstance>>& from);
  static std::vector<EnergyAccount::Node> nodes(const Scenario& s);
  // The laws as the element's parameter outputs report them after Initialize.
  static std::vector<EnergyAccount::Element> elements(const Scenario& s, Instances& instances,
                                                      const std::vector<double>& ds0);
  void velocities(const Network& network, const Eigen::VectorXd& y);
  void forces(double t);

  // An applied force: its node, and its value or the quantity that gives it.
  struct AppliedForce {
    std::size_t node;
    double value;
    const HostQuantity* quantity;
  };

  const Scenario& scenario_;
  Instances& instances_;
  EnergyAccount account_;
  std::vector<std::array<int, 6>> outputs_;  // per element, the indices of kReadings
  std::vector<AppliedForce> applied_;
  std::vector<ElementReading> readings_;
  std::vector<double> velocities_;
  std::vector<double> forces_;
};

}  // namespace trelvo::sim
