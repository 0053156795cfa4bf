// The choice: a dense LU up to kDenseLimit unknowns, where its n^3/3 operations cost less than
// any bookkeeping of sparsity (the band LU's loops, as wide as the pattern is); a band LU when
// reverse Cuthill-McKee brings the pattern within kBandLimit diagonals, so that a factorisation
// costs n kl (kl + ku) operations; the same with the hubs (unknowns coupled to more than kHubDegree
// others, such as the velocity of a node that many elements share) taken out of the band and
// ordered last, when that makes the rest narrow: the band then passes on to the hubs' small dense
// system what it does to them (a Schur complement), at n kl (kl + ku) + n h (kl + ku + h)
// operations and no fill; else the sparse LU, whose column ordering keeps the fill of a mesh small.
#include "solver/linear_solver.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <tuple>
#include <utility>

namespace trelvo::sim {

namespace {

constexpr int kBandLimit = 40;  // kl + ku
constexpr int kHubDegree = 24;
// The border's blocks take 2 h (n - h) doubles, and its dense system h^3 / 3 operations.
constexpr int kBorderLimit = 16;

using Adjacency = std::vector<std::vector<int>>;

// The symmetrised pattern's neighbours of every unknown.
Adjacency adjacencyOf(const Eigen::SparseMatrix<double>& a) {
  Adjacency adjacent(static_cast<std::size_t>(a.rows()));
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
  return adjacent;
}

// Reverse Cuthill-McKee over the unknowns not excluded: a breadth-first numbering from a node of
// low degree, neighbours in order of degree, reversed; component by component. A sweep marks what
// it reaches with a stamp of its own, so that the many small components of a star (each element's
// unknowns, once its hub is excluded) cost their own size, not the network's.
std::vector<int> reverseCuthillMcKee(const Adjacency& adjacent, const std::vector<char>& excluded) {
  const int n = static_cast<int>(adjacent.size());
  auto degree = [&](int v) { return adjacent[static_cast<std::size_t>(v)].size(); };
  std::vector<char> numbered = excluded;
  std::vector<int> stamp(static_cast<std::size_t>(n), 0);
  int sweeps = 0;
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(n));
  std::vector<int> queue, next;
  // Breadth-first from start over the unnumbered nodes; returns the last node reached.
  auto sweep = [&](int start, bool numbering) {
    const int mark = ++sweeps;
    queue.assign(1, start);
    stamp[static_cast<std::size_t>(start)] = mark;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const int v = queue[head];
      next.clear();
      for (int w : adjacent[static_cast<std::size_t>(v)])
        if (!numbered[static_cast<std::size_t>(w)] && stamp[static_cast<std::size_t>(w)] != mark) {
          stamp[static_cast<std::size_t>(w)] = mark;
          next.push_back(w);
        }
      std::sort(next.begin(), next.end(), [&](int x, int y) { return degree(x) < degree(y); });
      queue.insert(queue.end(), next.begin(), next.end());
    }
    if (numbering)
      for (int v : queue) {
        numbered[static_cast<std::size_t>(v)] = 1;
        order.push_back(v);
      }
    return queue.back();
  };
  // Components in order of their lowest-degree unknown, as found by a scan that moves on.
  std::vector<int> candidates;
  for (int v = 0; v < n; ++v)
    if (!numbered[static_cast<std::size_t>(v)]) candidates.push_back(v);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](int x, int y) { return degree(x) < degree(y); });
  for (int start : candidates) {
    if (numbered[static_cast<std::size_t>(start)]) continue;
    // The far end of a first sweep is a better start: the numbering then runs along the network.
    sweep(sweep(sweep(start, false), false), true);
  }
  std::reverse(order.begin(), order.end());
  return order;
}

// Lower and upper bandwidth of the pattern in this order, over its first `band` unknowns.
std::pair<int, int> bandwidths(const Eigen::SparseMatrix<double>& pattern,
                               const std::vector<int>& order, int band) {
  std::vector<int> position(order.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    position[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
  int lower = 0, upper = 0;
  for (int c = 0; c < pattern.outerSize(); ++c)
    for (Eigen::SparseMatrix<double>::InnerIterator it(pattern, c); it; ++it) {
      const int i = position[static_cast<std::size_t>(it.row())];
      const int j = position[static_cast<std::size_t>(c)];
      if (i >= band || j >= band) continue;
      lower = std::max(lower, i - j);
      upper = std::max(upper, j - i);
    }
  return {lower, upper};
}

}  // namespace

void LinearSolver::analyse(const Eigen::SparseMatrix<double>& pattern) {
  n_ = static_cast<int>(pattern.rows());
  work_.resize(n_);
  border_ = 0;
  if (n_ <= kDenseLimit) {
    // The band LU's loops in the unknowns' own order, as wide as the pattern is there: for so few
    // unknowns a plain loop without the bookkeeping of a general dense LU, or of an ordering.
    std::vector<int> identity(static_cast<std::size_t>(n_));
    for (int i = 0; i < n_; ++i) identity[static_cast<std::size_t>(i)] = i;
    analyseBand(pattern, identity, 0);
    kind_ = Kind::Dense;
    return;
  }
  const Adjacency adjacent = adjacencyOf(pattern);
  std::vector<char> hub(static_cast<std::size_t>(n_), 0);
  std::vector<int> order = reverseCuthillMcKee(adjacent, hub);
  auto [lower, upper] = bandwidths(pattern, order, n_);
  if (lower + upper <= kBandLimit) {
    analyseBand(pattern, order, 0);
    kind_ = Kind::Banded;
    return;
  }
  std::vector<int> hubs;
  for (int v = 0; v < n_; ++v)
    if (adjacent[static_cast<std::size_t>(v)].size() > static_cast<std::size_t>(kHubDegree)) {
      hub[static_cast<std::size_t>(v)] = 1;
      hubs.push_back(v);
    }
  const int h = static_cast<int>(hubs.size());
  if (h > 0 && h <= kBorderLimit && h < n_) {
    order = reverseCuthillMcKee(adjacent, hub);
    order.insert(order.end(), hubs.begin(), hubs.end());
    std::tie(lower, upper) = bandwidths(pattern, order, n_ - h);
    if (lower + upper <= kBandLimit) {
      analyseBand(pattern, order, h);
      kind_ = Kind::BorderedBand;
      return;
    }
  }
  analyseSparse(pattern);
}

void LinearSolver::analyseBand(const Eigen::SparseMatrix<double>& pattern,
                               const std::vector<int>& order, int border) {
  order_ = order;
  border_ = border;
  band_ = n_ - border;
  std::tie(lower_, upper_) = bandwidths(pattern, order_, band_);
  bandRows_ = 2 * lower_ + upper_ + 1;
  const std::size_t n1 = static_cast<std::size_t>(band_), h = static_cast<std::size_t>(border);
  columnsAt_ = static_cast<std::size_t>(bandRows_) * n1;
  rowsAt_ = columnsAt_ + n1 * h;
  cornerAt_ = rowsAt_ + h * n1;
  values_.assign(cornerAt_ + h * h, 0.0);
  pivot_.assign(n1, 0);
  inversePivot_.assign(n1, 0.0);
  std::vector<int> position(order_.size());
  for (std::size_t i = 0; i < order_.size(); ++i)
    position[static_cast<std::size_t>(order_[i])] = static_cast<int>(i);
  slot_.clear();
  for (int c = 0; c < pattern.outerSize(); ++c)
    for (Eigen::SparseMatrix<double>::InnerIterator it(pattern, c); it; ++it) {
      const int i = position[static_cast<std::size_t>(it.row())];
      const int j = position[static_cast<std::size_t>(c)];
      std::size_t at;
      if (i < band_ && j < band_)
        at = static_cast<std::size_t>(lower_ + upper_ + i - j + j * bandRows_);
      else if (i < band_)
        at = columnsAt_ + static_cast<std::size_t>(j - band_) * n1 + static_cast<std::size_t>(i);
      else if (j < band_)
        at = rowsAt_ + static_cast<std::size_t>(j) * h + static_cast<std::size_t>(i - band_);
      else
        at = cornerAt_ + static_cast<std::size_t>(j - band_) * h +
             static_cast<std::size_t>(i - band_);
      slot_.push_back(static_cast<int>(at));
    }
  if (border > 0) {
    schur_ = Eigen::MatrixXd::Zero(border, border);
    schurLu_ = Eigen::PartialPivLU<Eigen::MatrixXd>(border);
    borderWork_.resize(border);
  }
}

void LinearSolver::analyseSparse(const Eigen::SparseMatrix<double>& pattern) {
  kind_ = Kind::Sparse;
  border_ = 0;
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
    case Kind::Banded:
    case Kind::BorderedBand: {
      std::fill(values_.begin(), values_.end(), 0.0);
      const double* values = matrix.valuePtr();
      for (std::size_t k = 0; k < slot_.size(); ++k)
        values_[static_cast<std::size_t>(slot_[k])] += values[k];
      if (kind_ != Kind::BorderedBand) return factorizeBand();
      if (factorizeBand()) return factorizeBorder();
      // The band alone is singular where the whole need not be (a hub holding the rest in place):
      // the sparse LU, from now on.
      analyseSparse(matrix);
      return factorize(matrix);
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
  const int kl = lower_, ku = upper_, n = band_;
  int lastColumn = 0;  // the right-most column of U reached so far
  for (int j = 0; j < n; ++j) {
    const int below = std::min(kl, n - 1 - j);
    int p = 0;
    double largest = std::abs(at(j, j));
    for (int i = 1; i <= below; ++i)
      if (std::abs(at(j + i, j)) > largest) {
        largest = std::abs(at(j + i, j));
        p = i;
      }
    pivot_[static_cast<std::size_t>(j)] = j + p;
    if (!(largest > 0.0) || !std::isfinite(largest)) return false;
    lastColumn = std::max(lastColumn, std::min(j + ku + p, n - 1));
    if (p != 0)
      for (int c = j; c <= lastColumn; ++c) std::swap(at(j, c), at(j + p, c));
    const double inverse = 1.0 / at(j, j);
    inversePivot_[static_cast<std::size_t>(j)] = inverse;
    for (int i = 1; i <= below; ++i) at(j + i, j) *= inverse;
    for (int c = j + 1; c <= lastColumn; ++c) {
      const double u = at(j, c);
      if (u == 0.0) continue;
      for (int i = 1; i <= below; ++i) at(j + i, c) -= at(j + i, j) * u;
    }
  }
  return true;
}

// The border's columns become Y = A11^-1 A12, and the corner's dense system S = A22 - A21 Y is
// factorised; A21 stays as it is, for the solves.
bool LinearSolver::factorizeBorder() {
  const std::size_t n1 = static_cast<std::size_t>(band_), h = static_cast<std::size_t>(border_);
  for (std::size_t b = 0; b < h; ++b) solveBand(&values_[columnsAt_ + b * n1]);
  for (std::size_t b = 0; b < h; ++b)
    for (std::size_t a = 0; a < h; ++a)
      schur_(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) =
          values_[cornerAt_ + b * h + a];
  for (std::size_t j = 0; j < n1; ++j)
    for (std::size_t a = 0; a < h; ++a) {
      const double r = values_[rowsAt_ + j * h + a];
      if (r == 0.0) continue;
      for (std::size_t b = 0; b < h; ++b)
        schur_(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) -=
            r * values_[columnsAt_ + b * n1 + j];
    }
  schurLu_.compute(schur_);
  for (Eigen::Index i = 0; i < border_; ++i)
    if (!(std::abs(schurLu_.matrixLU()(i, i)) > 0.0) || !std::isfinite(schurLu_.matrixLU()(i, i)))
      return false;
  return true;
}

void LinearSolver::solveBand(double* x) const {
  const int kl = lower_, ku = upper_, n = band_;
  for (int j = 0; j < n - 1; ++j) {
    const int p = pivot_[static_cast<std::size_t>(j)];
    if (p != j) std::swap(x[j], x[p]);
    const int below = std::min(kl, n - 1 - j);
    for (int i = 1; i <= below; ++i) x[j + i] -= at(j + i, j) * x[j];
  }
  // The pivots' reciprocals, kept by the factorisation: a division would stand in the chain of
  // dependent operations at every row.
  for (int j = n - 1; j >= 0; --j) {
    x[j] *= inversePivot_[static_cast<std::size_t>(j)];
    const double v = x[j];
    for (int i = std::max(0, j - kl - ku); i < j; ++i) x[i] -= at(i, j) * v;
  }
}

void LinearSolver::solve(Eigen::VectorXd& b) {
  switch (kind_) {
    case Kind::Dense:
    case Kind::Banded:
    case Kind::BorderedBand: {
      for (int i = 0; i < n_; ++i) work_[i] = b[order_[static_cast<std::size_t>(i)]];
      solveBand(work_.data());
      if (border_ > 0) {
        // x2 = S^-1 (b2 - A21 z) and x1 = z - Y x2, z being the band's solution of b1.
        const std::size_t n1 = static_cast<std::size_t>(band_),
                          h = static_cast<std::size_t>(border_);
        for (std::size_t a = 0; a < h; ++a) {
          double sum = work_[static_cast<Eigen::Index>(n1 + a)];
          for (std::size_t j = 0; j < n1; ++j)
            sum -= values_[rowsAt_ + j * h + a] * work_[static_cast<Eigen::Index>(j)];
          borderWork_[static_cast<Eigen::Index>(a)] = sum;
        }
        work_.tail(border_).noalias() = schurLu_.solve(borderWork_);
        for (std::size_t b2 = 0; b2 < h; ++b2) {
          const double x2 = work_[static_cast<Eigen::Index>(n1 + b2)];
          const double* y = &values_[columnsAt_ + b2 * n1];
          for (std::size_t j = 0; j < n1; ++j) work_[static_cast<Eigen::Index>(j)] -= y[j] * x2;
        }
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
