// The choice: a dense LU up to kDenseLimit unknowns, where its n^3/3 operations cost less than
// any bookkeeping of sparsity; a band LU when reverse Cuthill-McKee brings the pattern within
// kBandLimit diagonals, so that a factorisation costs n kl (kl + ku) operations; else the sparse
// LU, whose column ordering keeps the fill of a node shared by many elements small.
#include "solver/linear_solver.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace trelvo::sim {

namespace {

constexpr int kDenseLimit = 40;
constexpr int kBandLimit = 40;  // kl + ku

// Reverse Cuthill-McKee on the symmetrised pattern: a breadth-first numbering from a node of low
// degree, neighbours in order of degree, reversed; component by component.
std::vector<int> reverseCuthillMcKee(const Eigen::SparseMatrix<double>& a) {
  const int n = static_cast<int>(a.rows());
  std::vector<std::vector<int>> adjacent(static_cast<std::size_t>(n));
  for (int c = 0; c < a.outerSize(); ++c)
    for (Eigen::SparseMatrix<double>::InnerIterator it(a, c); it; ++it) {
      const int r = static_cast<int>(it.row());
      if (r == c) continue;
      adjacent[static_cast<std::size_t>(r)].push_back(c);
      adjacent[static_cast<std::size_t>(c)].push_back(r);
    }
  for (auto& list : adjacent) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  auto degree = [&](int v) { return adjacent[static_cast<std::size_t>(v)].size(); };
  std::vector<char> seen(static_cast<std::size_t>(n), 0);
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(n));
  // Breadth-first from start over the unseen nodes; returns the last node reached.
  auto sweep = [&](int start, std::vector<int>* numbering) {
    std::vector<char> local = seen;
    std::deque<int> queue{start};
    local[static_cast<std::size_t>(start)] = 1;
    int last = start;
    std::vector<int> next;
    while (!queue.empty()) {
      const int v = queue.front();
      queue.pop_front();
      last = v;
      if (numbering != nullptr) numbering->push_back(v);
      next.clear();
      for (int w : adjacent[static_cast<std::size_t>(v)])
        if (!local[static_cast<std::size_t>(w)]) {
          local[static_cast<std::size_t>(w)] = 1;
          next.push_back(w);
        }
      std::sort(next.begin(), next.end(), [&](int x, int y) { return degree(x) < degree(y); });
      queue.insert(queue.end(), next.begin(), next.end());
    }
    if (numbering != nullptr) seen = local;
    return last;
  };
  for (;;) {
    int start = -1;
    for (int v = 0; v < n; ++v)
      if (!seen[static_cast<std::size_t>(v)] && (start < 0 || degree(v) < degree(start))) start = v;
    if (start < 0) break;
    // The far end of a first sweep is a better start: the numbering then runs along the network.
    start = sweep(sweep(start, nullptr), nullptr);
    sweep(start, &order);
  }
  std::reverse(order.begin(), order.end());
  return order;
}

}  // namespace

void LinearSolver::analyse(const Eigen::SparseMatrix<double>& pattern) {
  n_ = static_cast<int>(pattern.rows());
  work_.resize(n_);
  if (n_ <= kDenseLimit) {
    kind_ = Kind::Dense;
    dense_ = Eigen::MatrixXd::Zero(n_, n_);
    denseLu_ = Eigen::PartialPivLU<Eigen::MatrixXd>(n_);
    return;
  }
  order_ = reverseCuthillMcKee(pattern);
  position_.assign(static_cast<std::size_t>(n_), 0);
  for (int i = 0; i < n_; ++i)
    position_[static_cast<std::size_t>(order_[static_cast<std::size_t>(i)])] = i;
  lower_ = upper_ = 0;
  for (int c = 0; c < pattern.outerSize(); ++c)
    for (Eigen::SparseMatrix<double>::InnerIterator it(pattern, c); it; ++it) {
      const int i = position_[static_cast<std::size_t>(it.row())];
      const int j = position_[static_cast<std::size_t>(c)];
      lower_ = std::max(lower_, i - j);
      upper_ = std::max(upper_, j - i);
    }
  if (lower_ + upper_ <= kBandLimit) {
    kind_ = Kind::Banded;
    bandRows_ = 2 * lower_ + upper_ + 1;
    band_.assign(static_cast<std::size_t>(bandRows_) * static_cast<std::size_t>(n_), 0.0);
    pivot_.assign(static_cast<std::size_t>(n_), 0);
    bandSlot_.clear();
    for (int c = 0; c < pattern.outerSize(); ++c)
      for (Eigen::SparseMatrix<double>::InnerIterator it(pattern, c); it; ++it) {
        const int i = position_[static_cast<std::size_t>(it.row())];
        const int j = position_[static_cast<std::size_t>(c)];
        bandSlot_.push_back(lower_ + upper_ + i - j + j * bandRows_);
      }
    return;
  }
  kind_ = Kind::Sparse;
  // Prefer the diagonal unless it is a thousand times smaller than the column's largest entry.
  minimumDegreeLu_.setPivotThreshold(1e-3);
  columnLu_.setPivotThreshold(1e-3);
  minimumDegreeLu_.analyzePattern(pattern);
  columnLu_.analyzePattern(pattern);
  sparseChoice_ = -1;
}

bool LinearSolver::factorize(const Eigen::SparseMatrix<double>& matrix) {
  switch (kind_) {
    case Kind::Dense:
      dense_.setZero();
      for (int c = 0; c < matrix.outerSize(); ++c)
        for (Eigen::SparseMatrix<double>::InnerIterator it(matrix, c); it; ++it)
          dense_(it.row(), c) = it.value();
      denseLu_.compute(dense_);
      // PartialPivLU does not report singularity: look at the pivots.
      for (Eigen::Index i = 0; i < n_; ++i)
        if (!(std::abs(denseLu_.matrixLU()(i, i)) > 0.0) ||
            !std::isfinite(denseLu_.matrixLU()(i, i)))
          return false;
      return true;
    case Kind::Banded: {
      std::fill(band_.begin(), band_.end(), 0.0);
      const double* values = matrix.valuePtr();
      for (std::size_t k = 0; k < bandSlot_.size(); ++k)
        band_[static_cast<std::size_t>(bandSlot_[k])] += values[k];
      return factorizeBand();
    }
    case Kind::Sparse: {
      if (sparseChoice_ != 1) minimumDegreeLu_.factorize(matrix);
      if (sparseChoice_ != 0) columnLu_.factorize(matrix);
      const bool first = minimumDegreeLu_.info() == Eigen::Success;
      const bool second = columnLu_.info() == Eigen::Success;
      if (sparseChoice_ < 0) {
        if (!first && !second) return false;
        const auto fill = [](const auto& lu) { return lu.nnzL() + lu.nnzU(); };
        sparseChoice_ = first && (!second || fill(minimumDegreeLu_) <= fill(columnLu_)) ? 0 : 1;
      }
      return sparseChoice_ == 0 ? first : second;
    }
  }
  return false;
}

// LU with partial pivoting within the band, as LAPACK's dgbtf2.
bool LinearSolver::factorizeBand() {
  const int kl = lower_, ku = upper_, ld = bandRows_;
  auto at = [&](int i, int j) -> double& {
    return band_[static_cast<std::size_t>(kl + ku + i - j + j * ld)];
  };
  int lastColumn = 0;  // the right-most column of U reached so far
  for (int j = 0; j < n_; ++j) {
    const int below = std::min(kl, n_ - 1 - j);
    int p = 0;
    double largest = std::abs(at(j, j));
    for (int i = 1; i <= below; ++i)
      if (std::abs(at(j + i, j)) > largest) {
        largest = std::abs(at(j + i, j));
        p = i;
      }
    pivot_[static_cast<std::size_t>(j)] = j + p;
    if (!(largest > 0.0) || !std::isfinite(largest)) return false;
    lastColumn = std::max(lastColumn, std::min(j + ku + p, n_ - 1));
    if (p != 0)
      for (int c = j; c <= lastColumn; ++c) std::swap(at(j, c), at(j + p, c));
    const double inverse = 1.0 / at(j, j);
    for (int i = 1; i <= below; ++i) at(j + i, j) *= inverse;
    for (int c = j + 1; c <= lastColumn; ++c) {
      const double u = at(j, c);
      if (u == 0.0) continue;
      for (int i = 1; i <= below; ++i) at(j + i, c) -= at(j + i, j) * u;
    }
  }
  return true;
}

void LinearSolver::solve(Eigen::VectorXd& b) {
  switch (kind_) {
    case Kind::Dense:
      work_.noalias() = denseLu_.solve(b);
      b.swap(work_);
      return;
    case Kind::Banded: {
      const int kl = lower_, ku = upper_, ld = bandRows_;
      auto at = [&](int i, int j) {
        return band_[static_cast<std::size_t>(kl + ku + i - j + j * ld)];
      };
      for (int i = 0; i < n_; ++i) work_[i] = b[order_[static_cast<std::size_t>(i)]];
      for (int j = 0; j < n_ - 1; ++j) {
        const int p = pivot_[static_cast<std::size_t>(j)];
        if (p != j) std::swap(work_[j], work_[p]);
        const int below = std::min(kl, n_ - 1 - j);
        for (int i = 1; i <= below; ++i) work_[j + i] -= at(j + i, j) * work_[j];
      }
      for (int j = n_ - 1; j >= 0; --j) {
        work_[j] /= at(j, j);
        const double x = work_[j];
        for (int i = std::max(0, j - kl - ku); i < j; ++i) work_[i] -= at(i, j) * x;
      }
      for (int i = 0; i < n_; ++i) b[order_[static_cast<std::size_t>(i)]] = work_[i];
      return;
    }
    case Kind::Sparse:
      if (sparseChoice_ == 0)
        work_ = minimumDegreeLu_.solve(b);
      else
        work_ = columnLu_.solve(b);
      b.swap(work_);
      return;
  }
}

}  // namespace trelvo::sim
