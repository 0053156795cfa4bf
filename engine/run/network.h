// The assembled network: the numbering of all unknowns, and the global equations built from the
// nodes, the applied forces and the elements' own equations (the formulation is stated at the top
// of network.cpp).
#pragma once

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <memory>
#include <string>
#include <vector>

#include "element/element_instance.h"
#include "scenario/scenario.h"
#include "solver/problem.h"

namespace trelvo::sim {

// An element instance placed in the network: which global unknown each local unknown is, and
// which global row each local row goes to (-1: dropped).
struct PlacedElement {
  ElementInstance* instance = nullptr;
  std::vector<int> unknown;
  std::vector<int> row;
};

class Network : public Problem {
 public:
  // The elements must have been initialised; pinNodes[e][p] is the node index at pin p of element
  // e, and positions[n] the initial position of node n.
  Network(const Scenario& scenario, const std::vector<ElementInstance*>& elements,
          const std::vector<std::vector<int>>& pinNodes, const std::vector<double>& positions);

  int size() const override { return size_; }
  const Eigen::VectorXd& initialState() const override { return initial_; }
  const std::vector<bool>& differential() const override { return differential_; }
  int velocityIndex(int node) const { return 2 * node; }
  int positionIndex(int node) const { return 2 * node + 1; }
  const std::vector<PlacedElement>& elements() const { return placed_; }

  // Evaluates every element at y, with dy/dt = alpha*y + beta, and assembles the global system;
  // stops at the first element that rejects the step.
  Evaluation evaluate(const StepPoint& point, const Eigen::VectorXd& y,
                      const Eigen::VectorXd& beta) override;
  const Eigen::SparseMatrix<double>& matrix() const override { return matrix_; }
  const Eigen::VectorXd& rightHandSide() const override { return rhs_; }

  // Over the elements' entries that are not derivative terms.
  double matrixChange() const override;
  void keepMatrix() override;

  // AcceptStep on every element.
  void accept() override;

 private:
  struct NodeTerms {
    NodeKind kind;
    double mass;
    double fixedPosition;
    const HostQuantity* velocity;  // prescribed v(t) by name, else null
    double velocityNumber;
    std::vector<std::pair<const HostQuantity*, double>> forces;  // by name, or a number
  };
  // The steps of the set-up: the global unknowns of the elements' local ones after the nodes'
  // velocities and positions; the nodes' terms and initial values; the elements' entries in the
  // pattern and their internal unknowns' initial values; the pattern in compressed storage.
  void numberUnknowns(const Scenario& scenario, const std::vector<ElementInstance*>& elements,
                      const std::vector<std::vector<int>>& pinNodes);
  void addNodes(const Scenario& scenario, const std::vector<double>& positions);
  void addElementEntries(const std::vector<std::vector<int>>& pinNodes);
  void fixPattern();
  // The global system M y = r of the elements' latest equations, for time t and the same formula.
  void assemble(double t, double alpha, const Eigen::VectorXd& beta);
  // Adds an entry to the pattern; its value goes into value slot 'slot' at every assembly.
  int slotFor(int row, int column);

  double minimumStep_ = 0.0;
  int size_ = 0;
  std::vector<NodeTerms> nodes_;
  std::vector<PlacedElement> placed_;
  std::vector<bool> differential_;
  Eigen::VectorXd initial_;

  std::vector<Eigen::Triplet<double>> patternEntries_;
  std::vector<int> slotPosition_;               // slot -> position in matrix_.valuePtr()
  std::vector<std::vector<int>> elementSlots_;  // per element, per local entry (-1: dropped)
  std::vector<int> nodeSlots_;                  // per node: (v,v), (s,s), (s,v)
  Eigen::SparseMatrix<double> matrix_;
  Eigen::VectorXd rhs_;
  Eigen::VectorXd local_, localDerivative_;
  std::vector<double> keptEntries_;  // element entries at keepMatrix(), in element order
};

}  // namespace trelvo::sim
