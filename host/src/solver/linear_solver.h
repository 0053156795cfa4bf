// The linear systems of the Newton iterations, J delta = r, with a pattern fixed for the run. The
// solver is chosen once from the pattern: dense LU for small systems, band LU in reverse
// Cuthill-McKee order when the network is narrow (a chain), and sparse LU with a fill-reducing
// ordering otherwise (a star, a mesh). The work memory is taken once; a factorisation and a solve
// allocate nothing, except in the sparse LU, which is chosen only where it is needed.
#pragma once

#include <Eigen/Dense>
#include <Eigen/OrderingMethods>
#include <Eigen/Sparse>
#include <Eigen/SparseLU>
#include <vector>

namespace trelvo::sim {

class LinearSolver {
 public:
  enum class Kind { Dense, Banded, Sparse };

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

 private:
  bool factorizeBand();

  Kind kind_ = Kind::Dense;
  int n_ = 0;

  Eigen::MatrixXd dense_;
  Eigen::PartialPivLU<Eigen::MatrixXd> denseLu_;

  // Band storage as LAPACK's: entry (i, j) of the reordered matrix at band_[kl + ku + i - j + j *
  // rows], with kl further rows above for the fill of row interchanges.
  std::vector<int> order_;     // reordered index -> original index
  std::vector<int> position_;  // original index -> reordered index
  std::vector<int> bandSlot_;  // per nonzero of the pattern: its place in band_
  std::vector<double> band_;
  std::vector<int> pivot_;
  int lower_ = 0, upper_ = 0, bandRows_ = 0;

  // Two column orderings; the first factorisation keeps the one with the smaller fill.
  Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::AMDOrdering<int>> minimumDegreeLu_;
  Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> columnLu_;
  int sparseChoice_ = -1;  // 0: minimum degree, 1: column ordering, -1: not yet chosen
  Eigen::VectorXd work_;
};

}  // namespace trelvo::sim
