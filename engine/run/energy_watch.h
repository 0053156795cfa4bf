// The energy account of a run (energy.h), fed at the start and at every accepted step with the
// node velocities, the applied forces and each element's state and forces: the state as the host
// handed it to the element, the forces from the element's equations where they carry them whole,
// and through ReadOutput where they do not.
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
  // is the initial position difference of element e (NaN for none). With fromOutputs, every
  // quantity of every step is read through ReadOutput, none taken from the equations.
  EnergyWatch(const Scenario& s, Instances& instances, const std::vector<double>& ds0,
              bool fromOutputs = false);

  const EnergyAccount& account() const { return account_; }

  // At the start the elements' forces come from their twins, when every element has one.
  void start(const Network& network, const Eigen::VectorXd& y);
  // An accepted step of size h ending at t with the unknowns y.
  void step(double t, double h, const Network& network, const Eigen::VectorXd& y);

 private:
  // Each fills its buffer below, which keeps its size from step to step.
  void read(const std::vector<std::unique_ptr<ElementInstance>>& from);
  // The readings of the run's own instances after their latest Evaluate.
  void take(const Network& network);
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
  std::vector<char> fromEquations_;          // per element: its equations have the known form
  std::vector<AppliedForce> applied_;
  std::vector<ElementReading> readings_;
  std::vector<double> velocities_;
  std::vector<double> forces_;
};

}  // namespace trelvo::sim
