// The linear systems of the Newton iterations, J delta = r, with a pattern fixed for the run. The
// solver is chosen once from the pattern: dense LU for small systems; band LU in reverse
// Cuthill-McKee order when the network is narrow (a chain), with the unknowns of nodes that many
// elements share (hubs, as in a star) ordered last, outside the band, as a border that a small
// dense system solves; and sparse LU with a fill-reducing ordering otherwise (a mesh). The work
// memory is taken once; a factorisation and a solve allocate nothing, except in the sparse LU,
// which is chosen only where it is needed.
#pragma once

#include <Eigen/Dense>
#include <Eigen/OrderingMethods>
#include <Eigen/Sparse>
#include <Eigen/SparseLU>
#include <vector>

namespace trelvo::sim {

class LinearSolver {
 public:
  enum class Kind { Dense, Banded, BorderedBand, Sparse };
  // Up to this many unknowns the system is factorised whole and dense.
  static constexpr int kDenseLimit = 40;

  // Chooses the method and does the symbolic work for matrices of this pattern.
  void analyse(const Eigen::SparseMatrix<double>& pattern);
  // False when the matrix is singular to working precision.
  bool factorize(const Eigen::SparseMatrix<double>& matrix);
  // Overwrites b with the solution of the last factorised system.
  void solve(Eigen::VectorXd& b);

  Kind kind() const { return kind_; }
  // Lower and upper bandwidth of the band solver's ordering.
  int lowerBandwidth() const { return lower_; }
  int upperBandwidth() const { return upper_; }
  // Unknowns in the border of the bordered band solver.
  int borderSize() const { return border_; }

 private:
  void analyseBand(const Eigen::SparseMatrix<double>& pattern, const std::vector<int>& order,
                   int border);
  void analyseSparse(const Eigen::SparseMatrix<double>& pattern);
  bool factorizeBand();
  bool factorizeBorder();
  void solveBand(double* x) const;  // x of the band's size, in band order
  double& at(int i, int j) {
    return values_[static_cast<std::size_t>(lower_ + upper_ + i - j + j * bandRows_)];
  }
  double at(int i, int j) const {
    return values_[static_cast<std::size_t>(lower_ + upper_ + i - j + j * bandRows_)];
  }

  Kind kind_ = Kind::Dense;
  int n_ = 0;

  // values_ holds the band and, for a border of h unknowns, the border's three blocks after it.
  // Band storage as LAPACK's: entry (i, j) of the reordered matrix at [kl + ku + i - j + j *
  // rows], with kl further rows above for the fill of row interchanges; then the border's columns
  // (n - h rows each, column by column), its rows (h per column of the band, column by column) and
  // its corner (h by h, column by column).
  std::vector<int> order_;  // reordered index -> original index
  std::vector<int> slot_;   // per nonzero of the pattern: its place in values_
  std::vector<double> values_;
  std::vector<int> pivot_;
  std::vector<double> inversePivot_;  // 1 / U(j, j)
  int lower_ = 0, upper_ = 0, bandRows_ = 0;
  int band_ = 0;    // unknowns in the band
  int border_ = 0;  // unknowns in the border
  std::size_t columnsAt_ = 0, rowsAt_ = 0, cornerAt_ = 0;
  Eigen::MatrixXd schur_;  // the corner less what the band passes on to it
  Eigen::PartialPivLU<Eigen::MatrixXd> schurLu_;
  Eigen::VectorXd borderWork_;

  // Two column orderings; the first factorisation keeps the one with the smaller fill.
  Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::AMDOrdering<int>> minimumDegreeLu_;
  Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> columnLu_;
  int sparseChoice_ = -1;  // 0: minimum degree, 1: column ordering, -1: not yet chosen
  Eigen::VectorXd work_;
};

}  // namespace trelvo::sim
