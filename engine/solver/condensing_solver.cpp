// With the unknowns of a group g and the unknowns outside it o, the system reads
//   A_gg x_g + A_gc x_c        = b_g     (the group's own equations see x_c, a few of x_o)
//   A_rg x_g + A_oo x_o        = b_o     (a few outside equations r see x_g)
// so x_g = A_gg^-1 (b_g - A_gc x_c), and the outside system becomes
//   (A_oo - A_rg A_gg^-1 A_gc) x_o = b_o - A_rg A_gg^-1 b_g,
// whose correction touches only the r x c entries between the rows and columns the group sees. The
// blocks are small (an element's four internal unknowns, two rows, two columns) and inverted by
// LU with partial pivoting within the block; a pivot that is zero or not finite marks the block
// singular, as it does the band LU's.
#include "solver/condensing_solver.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace trelvo::sim {

namespace {

// A group larger than this is left in the global system: its dense block would cost more than
// the sparsity it saves.
constexpr int kLargestGroup = 32;
// The shape of the groups whose work the compiler unrolls: an element's internal unknowns, which
// see its two pins' velocities.
constexpr int kElementGroup = 4, kElementPins = 2;

template <class Group>
bool elementShaped(const Group& group) {
  return group.size == kElementGroup && group.columns == kElementPins;
}

int localIndex(const std::vector<int>& sorted, int value) {
  return static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

}  // namespace

void CondensingSolver::analyse(const Eigen::SparseMatrix<double>& pattern,
                               const std::vector<std::vector<int>>& groups) {
  n_ = static_cast<int>(pattern.rows());
  whole_ = true;
  fullAnalysed_ = false;
  groups_.clear();
  kept_.clear();
  indices_.clear();
  schurSlot_.clear();
  blocks_.clear();
  solved_.clear();
  partial_.clear();
  reducedFrom_.clear();
  reducedTo_.clear();
  blockFrom_.clear();
  blockTo_.clear();

  // Each unknown in at most one group; a group with an unknown out of range or in an earlier
  // group, or too large, is no group.
  if (n_ <= wholeUpTo_) {
    full_.analyse(pattern);
    fullAnalysed_ = true;
    return;
  }
  const std::size_t n = static_cast<std::size_t>(n_);
  std::vector<int> member(n, -1);
  std::vector<std::vector<int>> chosen;
  for (const std::vector<int>& group : groups) {
    if (group.empty() || group.size() > static_cast<std::size_t>(kLargestGroup)) continue;
    const int id = static_cast<int>(chosen.size());
    bool usable = true;
    for (int u : group) {
      if (u < 0 || u >= n_ || member[static_cast<std::size_t>(u)] != -1) {
        usable = false;
        break;
      }
      member[static_cast<std::size_t>(u)] = id;
    }
    if (!usable) {
      for (int u : group)
        if (u >= 0 && u < n_ && member[static_cast<std::size_t>(u)] == id)
          member[static_cast<std::size_t>(u)] = -1;
      continue;
    }
    chosen.push_back(group);
  }
  // Two groups that see each other are left in the global system.
  std::vector<char> coupled(chosen.size(), 0);
  for (int c = 0; c < pattern.outerSize(); ++c)
    for (Eigen::SparseMatrix<double>::InnerIterator it(pattern, c); it; ++it) {
      const int gr = member[static_cast<std::size_t>(it.row())];
      const int gc = member[static_cast<std::size_t>(c)];
      if (gr >= 0 && gc >= 0 && gr != gc)
        coupled[static_cast<std::size_t>(gr)] = coupled[static_cast<std::size_t>(gc)] = 1;
    }
  std::vector<int> renumbered(chosen.size(), -1);
  int groupCount = 0;
  for (std::size_t g = 0; g < chosen.size(); ++g)
    if (!coupled[g]) renumbered[g] = groupCount++;
  for (std::size_t u = 0; u < n; ++u)
    if (member[u] >= 0) member[u] = renumbered[static_cast<std::size_t>(member[u])];
  if (groupCount == 0) {
    full_.analyse(pattern);
    fullAnalysed_ = true;
    return;
  }

  std::vector<int> keptIndex(n, -1);
  for (std::size_t u = 0; u < n; ++u)
    if (member[u] < 0) {
      keptIndex[u] = static_cast<int>(kept_.size());
      kept_.push_back(static_cast<int>(u));
    }
  // The position of each unknown within its group, and the rows and columns each group sees.
  std::vector<std::vector<int>> unknowns(static_cast<std::size_t>(groupCount));
  std::vector<int> position(n, -1);
  for (std::size_t g = 0; g < chosen.size(); ++g) {
    if (renumbered[g] < 0) continue;
    auto& list = unknowns[static_cast<std::size_t>(renumbered[g])];
    list = chosen[g];
    for (std::size_t k = 0; k < list.size(); ++k)
      position[static_cast<std::size_t>(list[k])] = static_cast<int>(k);
  }
  std::vector<std::vector<int>> rows(static_cast<std::size_t>(groupCount)),
      columns(static_cast<std::size_t>(groupCount));
  std::vector<Eigen::Triplet<double>> reducedEntries;
  for (int c = 0; c < pattern.outerSize(); ++c)
    for (Eigen::SparseMatrix<double>::InnerIterator it(pattern, c); it; ++it) {
      const int r = static_cast<int>(it.row());
      const int gr = member[static_cast<std::size_t>(r)];
      const int gc = member[static_cast<std::size_t>(c)];
      if (gr < 0 && gc < 0)
        reducedEntries.emplace_back(keptIndex[static_cast<std::size_t>(r)],
                                    keptIndex[static_cast<std::size_t>(c)], 0.0);
      else if (gr < 0)
        rows[static_cast<std::size_t>(gc)].push_back(r);
      else if (gc < 0)
        columns[static_cast<std::size_t>(gr)].push_back(c);
    }
  for (int g = 0; g < groupCount; ++g) {
    auto& r = rows[static_cast<std::size_t>(g)];
    auto& c = columns[static_cast<std::size_t>(g)];
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    for (int i : r)
      for (int j : c)
        reducedEntries.emplace_back(keptIndex[static_cast<std::size_t>(i)],
                                    keptIndex[static_cast<std::size_t>(j)], 0.0);
  }
  const int m = static_cast<int>(kept_.size());
  reducedMatrix_.resize(m, m);
  reducedMatrix_.setFromTriplets(reducedEntries.begin(), reducedEntries.end());
  reducedMatrix_.makeCompressed();
  reducedWork_.resize(m);
  auto reducedSlot = [&](int i, int j) {
    const int* begin = reducedMatrix_.innerIndexPtr() + reducedMatrix_.outerIndexPtr()[j];
    const int* end = reducedMatrix_.innerIndexPtr() + reducedMatrix_.outerIndexPtr()[j + 1];
    return static_cast<int>(std::lower_bound(begin, end, i) - reducedMatrix_.innerIndexPtr());
  };

  // The groups' places in the work memory.
  int blocksSize = 0, solvedSize = 0, partialSize = 0;
  for (int g = 0; g < groupCount; ++g) {
    Group group;
    group.size = static_cast<int>(unknowns[static_cast<std::size_t>(g)].size());
    group.rows = static_cast<int>(rows[static_cast<std::size_t>(g)].size());
    group.columns = static_cast<int>(columns[static_cast<std::size_t>(g)].size());
    group.unknownsAt = static_cast<int>(indices_.size());
    for (int u : unknowns[static_cast<std::size_t>(g)]) indices_.push_back(u);
    group.rowsAt = static_cast<int>(indices_.size());
    for (int r : rows[static_cast<std::size_t>(g)]) indices_.push_back(r);
    group.columnsAt = static_cast<int>(indices_.size());
    for (int c : columns[static_cast<std::size_t>(g)]) indices_.push_back(c);
    group.blockAt = blocksSize;
    blocksSize += group.size * (group.size + group.columns + group.rows);
    group.solvedAt = solvedSize;
    solvedSize += group.size * (group.size + group.columns);
    group.schurAt = static_cast<int>(schurSlot_.size());
    for (int j : columns[static_cast<std::size_t>(g)])
      for (int i : rows[static_cast<std::size_t>(g)])
        schurSlot_.push_back(reducedSlot(keptIndex[static_cast<std::size_t>(i)],
                                         keptIndex[static_cast<std::size_t>(j)]));
    group.partialAt = partialSize;
    partialSize += group.size;
    groups_.push_back(group);
  }
  blocks_.assign(static_cast<std::size_t>(blocksSize), 0.0);
  solved_.assign(static_cast<std::size_t>(solvedSize), 0.0);
  partial_.assign(static_cast<std::size_t>(partialSize), 0.0);

  // Where each value of the whole matrix goes.
  int p = 0;
  for (int c = 0; c < pattern.outerSize(); ++c)
    for (Eigen::SparseMatrix<double>::InnerIterator it(pattern, c); it; ++it, ++p) {
      const int r = static_cast<int>(it.row());
      const int gr = member[static_cast<std::size_t>(r)];
      const int gc = member[static_cast<std::size_t>(c)];
      if (gr < 0 && gc < 0) {
        reducedFrom_.push_back(p);
        reducedTo_.push_back(reducedSlot(keptIndex[static_cast<std::size_t>(r)],
                                         keptIndex[static_cast<std::size_t>(c)]));
        continue;
      }
      const int g = gr >= 0 ? gr : gc;
      const Group& group = groups_[static_cast<std::size_t>(g)];
      const int size = group.size;
      int at = group.blockAt;
      if (gr >= 0 && gc >= 0) {
        at += position[static_cast<std::size_t>(c)] * size + position[static_cast<std::size_t>(r)];
      } else if (gr >= 0) {
        at += size * size + localIndex(columns[static_cast<std::size_t>(g)], c) * size +
              position[static_cast<std::size_t>(r)];
      } else {
        at += size * (size + group.columns) + position[static_cast<std::size_t>(c)] * group.rows +
              localIndex(rows[static_cast<std::size_t>(g)], r);
      }
      blockFrom_.push_back(p);
      blockTo_.push_back(at);
    }
  reduced_.analyse(reducedMatrix_);
  whole_ = false;
}

bool CondensingSolver::factorize(const Eigen::SparseMatrix<double>& matrix) {
  if (!groups_.empty()) {
    const double* values = matrix.valuePtr();
    double* reduced = reducedMatrix_.valuePtr();
    std::fill(reduced, reduced + reducedMatrix_.nonZeros(), 0.0);
    // The blocks' other places hold zeros for good: only the pattern's entries are written there.
    for (std::size_t i = 0; i < reducedFrom_.size(); ++i)
      reduced[reducedTo_[i]] = values[reducedFrom_[i]];
    for (std::size_t i = 0; i < blockFrom_.size(); ++i)
      blocks_[static_cast<std::size_t>(blockTo_[i])] = values[blockFrom_[i]];
    bool regular = true;
    for (const Group& group : groups_)
      if (!(elementShaped(group) ? eliminate<kElementGroup, kElementPins>(group)
                                 : eliminate<0, 0>(group))) {
        regular = false;
        break;
      }
    if (regular) {
      whole_ = false;
      return reduced_.factorize(reducedMatrix_);
    }
  }
  // A singular block (or no groups): the whole system, analysed when first needed.
  if (!fullAnalysed_) {
    full_.analyse(matrix);
    fullAnalysed_ = true;
  }
  whole_ = true;
  return full_.factorize(matrix);
}

// [A_gg^-1 | W = A_gg^-1 A_gc] by Gauss-Jordan elimination with partial pivoting of [A_gg | I |
// A_gc], and -A_rg W added to the reduced matrix. The solves then take products with the inverse,
// which for blocks this small costs fewer operations than two triangular solves and no division.
template <int Fixed, int FixedColumns>
bool CondensingSolver::eliminate(const Group& group) {
  const int g = Fixed > 0 ? Fixed : group.size, r = group.rows;
  const int c = FixedColumns > 0 ? FixedColumns : group.columns;
  const int width = 2 * g + c;
  const double* a = &blocks_[static_cast<std::size_t>(group.blockAt)];
  const double* beside = a + g * g;
  const double* below = beside + g * c;
  // Row by row, so that a row operation runs along memory.
  double m[(Fixed > 0 ? Fixed : kLargestGroup) * (3 * kLargestGroup)];
  for (int i = 0; i < g; ++i) {
    double* row = m + i * width;
    for (int j = 0; j < g; ++j) row[j] = a[j * g + i];
    for (int j = 0; j < g; ++j) row[g + j] = i == j ? 1.0 : 0.0;
    for (int j = 0; j < c; ++j) row[2 * g + j] = beside[j * g + i];
  }
  for (int j = 0; j < g; ++j) {
    int p = j;
    double largest = std::abs(m[j * width + j]);
    for (int i = j + 1; i < g; ++i)
      if (std::abs(m[i * width + j]) > largest) {
        largest = std::abs(m[i * width + j]);
        p = i;
      }
    if (!(largest > 0.0) || !std::isfinite(largest)) return false;
    double* pivotRow = m + j * width;
    if (p != j) std::swap_ranges(pivotRow, pivotRow + width, m + p * width);
    const double inverse = 1.0 / pivotRow[j];
    for (int k = j; k < width; ++k) pivotRow[k] *= inverse;
    for (int i = 0; i < g; ++i) {
      if (i == j) continue;
      double* row = m + i * width;
      const double factor = row[j];
      if (factor == 0.0) continue;
      for (int k = j; k < width; ++k) row[k] -= factor * pivotRow[k];
    }
  }
  double* solved = &solved_[static_cast<std::size_t>(group.solvedAt)];
  for (int i = 0; i < g; ++i)
    for (int j = 0; j < g + c; ++j) solved[j * g + i] = m[i * width + g + j];
  const double* w = solved + g * g;
  double* reduced = reducedMatrix_.valuePtr();
  const int* slot = &schurSlot_[static_cast<std::size_t>(group.schurAt)];
  for (int b = 0; b < c; ++b)
    for (int i = 0; i < r; ++i) {
      double sum = 0.0;
      for (int k = 0; k < g; ++k) sum += below[k * r + i] * w[b * g + k];
      reduced[slot[b * r + i]] -= sum;
    }
  return true;
}

// The groups' solutions with the outside at zero, z = A_gg^-1 b_g, and what they pass on to the
// outside rows. Fixed is the group's size when known to the compiler (an element's four), else 0.
template <int Fixed>
void CondensingSolver::forward(const Group& group, double* b) {
  const int g = Fixed > 0 ? Fixed : group.size, r = group.rows;
  const double* inverse = &solved_[static_cast<std::size_t>(group.solvedAt)];
  const double* below = &blocks_[static_cast<std::size_t>(group.blockAt + g * (g + group.columns))];
  const int* unknowns = &indices_[static_cast<std::size_t>(group.unknownsAt)];
  const int* rows = &indices_[static_cast<std::size_t>(group.rowsAt)];
  // In local arrays, which nothing else can alias.
  double own[Fixed > 0 ? Fixed : kLargestGroup], z[Fixed > 0 ? Fixed : kLargestGroup];
  for (int k = 0; k < g; ++k) own[k] = b[unknowns[k]];
  for (int i = 0; i < g; ++i) z[i] = 0.0;
  for (int j = 0; j < g; ++j)
    for (int i = 0; i < g; ++i) z[i] += inverse[j * g + i] * own[j];
  for (int i = 0; i < r; ++i) {
    double sum = 0.0;
    for (int k = 0; k < g; ++k) sum += below[k * r + i] * z[k];
    b[rows[i]] -= sum;
  }
  std::copy(z, z + g, &partial_[static_cast<std::size_t>(group.partialAt)]);
}

// Back-substitution: x_g = z - W x_c.
template <int Fixed, int FixedColumns>
void CondensingSolver::back(const Group& group, double* b) const {
  const int g = Fixed > 0 ? Fixed : group.size;
  const int c = FixedColumns > 0 ? FixedColumns : group.columns;
  const double* w = &solved_[static_cast<std::size_t>(group.solvedAt + g * g)];
  const int* unknowns = &indices_[static_cast<std::size_t>(group.unknownsAt)];
  const int* columns = &indices_[static_cast<std::size_t>(group.columnsAt)];
  double x[Fixed > 0 ? Fixed : kLargestGroup];
  std::copy_n(&partial_[static_cast<std::size_t>(group.partialAt)], g, x);
  for (int j = 0; j < c; ++j) {
    const double outside = b[columns[j]];
    for (int k = 0; k < g; ++k) x[k] -= w[j * g + k] * outside;
  }
  for (int k = 0; k < g; ++k) b[unknowns[k]] = x[k];
}

void CondensingSolver::solve(Eigen::VectorXd& b) {
  if (whole_) {
    full_.solve(b);
    return;
  }
  double* x = b.data();
  for (const Group& group : groups_)
    if (group.size == kElementGroup)
      forward<kElementGroup>(group, x);
    else
      forward<0>(group, x);
  const int m = static_cast<int>(kept_.size());
  for (int i = 0; i < m; ++i) reducedWork_[i] = x[kept_[static_cast<std::size_t>(i)]];
  reduced_.solve(reducedWork_);
  for (int i = 0; i < m; ++i) x[kept_[static_cast<std::size_t>(i)]] = reducedWork_[i];
  for (const Group& group : groups_)
    if (elementShaped(group))
      back<kElementGroup, kElementPins>(group, x);
    else
      back<0, 0>(group, x);
}

}  // namespace trelvo::sim
