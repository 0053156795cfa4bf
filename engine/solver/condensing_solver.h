// The Newton systems with groups of unknowns eliminated before the global factorisation. A group
// (an element's internal unknowns) is seen only by its own equations and by a few equations outside
// it (the force balances at the element's pins); its block is factorised on its own, what it does
// to the outside equations is passed on to them (a Schur complement on the few unknowns its
// equations see), the smaller system of the remaining unknowns is solved by the LinearSolver, and
// the group's unknowns follow by back-substitution. Where a group's block is singular, that
// factorisation and its solves take the whole system instead.
#pragma once

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <vector>

#include "solver/linear_solver.h"

namespace trelvo::sim {

class CondensingSolver {
 public:
  // A system of at most `wholeUpTo` unknowns is solved whole: its dense LU costs no more than the
  // elimination and the set-up of the groups.
  explicit CondensingSolver(int wholeUpTo = LinearSolver::kDenseLimit) : wholeUpTo_(wholeUpTo) {}

  // Chooses the groups that can be eliminated (no entry couples two groups) and does the symbolic
  // work for matrices of this pattern: the reduced pattern, its solver, the groups' blocks.
  void analyse(const Eigen::SparseMatrix<double>& pattern,
               const std::vector<std::vector<int>>& groups);
  // False when the matrix is singular to working precision.
  bool factorize(const Eigen::SparseMatrix<double>& matrix);
  // Overwrites b with the solution of the last factorised system.
  void solve(Eigen::VectorXd& b);

  // The method of the system that is factorised globally: the reduced one, or the whole one after
  // a singular block.
  LinearSolver::Kind kind() const { return whole_ ? full_.kind() : reduced_.kind(); }
  // Unknowns in the groups that are eliminated.
  int eliminated() const { return groups_.empty() ? 0 : n_ - static_cast<int>(kept_.size()); }
  // The last factorisation eliminated the groups (false: it took the whole system).
  bool condensed() const { return !whole_; }

 private:
  // One group's share of the work memory; blocks column by column.
  struct Group {
    int size = 0;     // g: its unknowns
    int rows = 0;     // r: equations outside the group that see its unknowns
    int columns = 0;  // c: unknowns outside the group that its equations see
    int unknownsAt = 0, rowsAt = 0, columnsAt = 0;  // into indices_: g, r and c global indices
    int blockAt = 0;    // into blocks_: A_gg (g x g), then A_gc (g x c), then A_rg (r x g)
    int solvedAt = 0;   // into solved_: A_gg^-1 (g x g), then W = A_gg^-1 A_gc (g x c)
    int schurAt = 0;    // into schurSlot_: r x c places in the reduced matrix's values
    int partialAt = 0;  // into partial_: g, the group's solution before the outside is known
  };
  template <int Fixed, int FixedColumns>
  bool eliminate(const Group& group);
  template <int Fixed>
  void forward(const Group& group, double* b);
  template <int Fixed, int FixedColumns>
  void back(const Group& group, double* b) const;

  int wholeUpTo_;
  int n_ = 0;
  bool whole_ = true;  // solve the whole system (no groups, or a singular block)
  bool fullAnalysed_ = false;
  LinearSolver full_;
  LinearSolver reduced_;
  Eigen::SparseMatrix<double> reducedMatrix_;
  Eigen::VectorXd reducedWork_;
  std::vector<int> kept_;  // reduced index -> global index
  std::vector<Group> groups_;
  std::vector<int> indices_, schurSlot_;
  std::vector<double> blocks_, solved_, partial_;
  // Where each value of the whole matrix goes: into the reduced matrix, or into a group's blocks.
  std::vector<int> reducedFrom_, reducedTo_, blockFrom_, blockTo_;
};

}  // namespace trelvo::sim
