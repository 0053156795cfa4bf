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
  int pins = 0;  // local unknowns 0 ... pins-1 are node velocities; the others its own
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

  // Evaluates every element at y, with dy/dt = alpha*y + beta, and forms the residual of the
  // global system; stops at the first element that rejects the step. The matrix is assembled only
  // when asked for.
  Evaluation evaluate(const StepPoint& point, const Eigen::VectorXd& y,
                      const Eigen::VectorXd& beta) override;
  const Eigen::VectorXd& residual() const override { return residual_; }
  const Eigen::SparseMatrix<double>& matrix() const override;
  // Each element's internal unknowns.
  std::vector<std::vector<int>> condensable() const override;

  // The local values (then the derivatives) that element e was handed at its latest Evaluate,
  // which its state outputs (DS, DV, DF, ...) report.
  const double* handedValues(std::size_t e) const { return &handed_[2 * terms_[e].unknowns]; }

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
  // The nodes' rows of M y and r at y, for time t and the same formula.
  void nodeResiduals(double t, double alpha, const Eigen::VectorXd& y, const Eigen::VectorXd& beta);
  // The matrix M of the latest evaluation, into matrix_.
  void assemble() const;
  // Adds an entry to the pattern; its value goes into value slot 'slot' at every assembly.
  int slotFor(int row, int column);

  double minimumStep_ = 0.0;
  int size_ = 0;
  std::vector<NodeTerms> nodes_;
  std::vector<PlacedElement> placed_;
  std::vector<bool> differential_;
  Eigen::VectorXd initial_;

  std::vector<Eigen::Triplet<double>> patternEntries_;
  std::vector<int> slotPosition_;  // slot -> position in matrix_.valuePtr()
  std::vector<int> nodeSlots_;     // per node: (v,v), (s,s), (s,v)
  // Per element, per local entry: its global row (-1: dropped) and column, and where its value
  // goes in matrix_.valuePtr(); the entries of all elements one after the other.
  struct EntryPlace {
    int row, column, position;
  };
  std::vector<EntryPlace> entryPlaces_;
  // What an evaluation does with an element's equations, as lists of terms: a term is an entry k
  // (or a local row) with the global row and column it goes to.
  struct Term {
    int row, column, k;
  };
  struct ElementTerms {
    std::size_t entries = 0;     // its first entry in entryPlaces_ and keptEntries_
    std::size_t unknowns = 0;    // its first unknown in unknownOf_; 2x: handed_
    std::size_t own = 0;         // its own rows in ownRows_, up to the next element's
    std::size_t product = 0;     // terms of M y: the entries in kept rows, by row and column
    std::size_t derivative = 0;  // the derivative terms' parts of r
    std::size_t rightSide = 0;   // its right-hand sides b (k: the local row)
    std::size_t watched = 0;     // entries without a derivative term (column unused)
  };
  std::vector<ElementTerms> terms_;  // per element, and one after the last
  std::vector<int> unknownOf_;       // per element, the global unknown of each local one
  std::vector<int> ownRows_;
  std::vector<Term> termList_;
  std::vector<unsigned char> watchedEntry_;  // per entry, as in entryPlaces_: 1 when watched
  mutable Eigen::SparseMatrix<double> matrix_;
  mutable bool assembled_ = true;  // matrix_ holds the latest evaluation's values
  double alpha_ = 0.0;             // of the latest evaluation
  Eigen::VectorXd product_, rhs_;  // M y and r, the residual's two sides
  Eigen::VectorXd residual_;
  std::vector<double> handed_;       // per element its values, then its derivatives
  std::vector<double> keptEntries_;  // element entries at keepMatrix(), in element order
  double change_ = 0.0;              // matrixChange() of the latest evaluation
};

}  // namespace trelvo::sim
