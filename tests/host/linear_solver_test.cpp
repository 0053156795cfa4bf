// The linear solvers of the Newton iterations against Eigen's dense LU, on systems of more than 40
// unknowns whose small diagonals force row interchanges: a band, a band with a border of hubs, and
// a mesh for the sparse LU. Each is factorised twice with new values on the same pattern, as the
// integrator does.
#include "solver/linear_solver.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <cstdint>
#include <vector>

namespace trelvo::sim::testing {
namespace {

// A reproducible value in [-1, 1).
struct Values {
  std::uint64_t state;
  double next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-52 - 1.0;
  }
};

struct Pattern {
  int n;
  std::vector<std::pair<int, int>> entries;  // row, column
};

// Rows and columns of the band i - kl ... i + ku, plus for each hub its whole row and column.
Pattern bandWithHubs(int n, int kl, int ku, const std::vector<int>& hubs) {
  Pattern p{n, {}};
  for (int i = 0; i < n; ++i)
    for (int j = std::max(0, i - kl); j <= std::min(n - 1, i + ku); ++j)
      p.entries.push_back({i, j});
  for (int h : hubs)
    for (int k = 0; k < n; ++k) {
      p.entries.push_back({h, k});
      p.entries.push_back({k, h});
    }
  return p;
}

// Each unknown coupled to two far ones: no ordering brings it within a narrow band.
Pattern mesh(int n) {
  Pattern p{n, {}};
  for (int i = 0; i < n; ++i) {
    p.entries.push_back({i, i});
    p.entries.push_back({i, (i * 7 + 3) % n});
    p.entries.push_back({(i * 13 + 5) % n, i});
  }
  return p;
}

// The pattern's entries with random values; the diagonal is small, so that partial pivoting
// must swap rows (and a band LU must carry the fill of the swapped rows).
Eigen::SparseMatrix<double> valued(const Pattern& p, Values& v) {
  std::vector<Eigen::Triplet<double>> t;
  for (const auto& [i, j] : p.entries) t.emplace_back(i, j, i == j ? 1e-3 * v.next() : v.next());
  Eigen::SparseMatrix<double> a(p.n, p.n);
  a.setFromTriplets(t.begin(), t.end(), [](double, double b) { return b; });
  a.makeCompressed();
  return a;
}

struct Case {
  const char* name;
  Pattern pattern;
  LinearSolver::Kind kind;
};

TEST(LinearSolver, AgreesWithTheDenseLuWhereRowsMustBeSwapped) {
  const Case cases[] = {
      {"band of 60", bandWithHubs(60, 3, 2, {}), LinearSolver::Kind::Banded},
      {"band of 200 with one hub", bandWithHubs(200, 2, 3, {57}), LinearSolver::Kind::BorderedBand},
      {"band of 150 with three hubs", bandWithHubs(150, 3, 3, {0, 75, 149}),
       LinearSolver::Kind::BorderedBand},
      {"mesh of 120", mesh(120), LinearSolver::Kind::Sparse},
  };
  Values v{12345};
  for (const Case& c : cases) {
    LinearSolver solver;
    solver.analyse(valued(c.pattern, v));
    EXPECT_EQ(solver.kind(), c.kind) << c.name;
    for (int round = 0; round < 2; ++round) {
      const Eigen::SparseMatrix<double> a = valued(c.pattern, v);
      Eigen::VectorXd b(c.pattern.n);
      for (int i = 0; i < c.pattern.n; ++i) b[i] = v.next();
      const Eigen::VectorXd expected = Eigen::MatrixXd(a).partialPivLu().solve(b);
      ASSERT_TRUE(solver.factorize(a)) << c.name;
      Eigen::VectorXd x = b;
      solver.solve(x);
      EXPECT_LT((x - expected).norm(), 1e-9 * expected.norm()) << c.name << ", round " << round;
      // A backward-stable solve: the residual is small against the sizes of A and x.
      EXPECT_LT((a * x - b).norm(), 1e-12 * (a.norm() * x.norm() + b.norm()))
          << c.name << ", round " << round;
    }
  }
}

TEST(LinearSolver, ReportsASingularMatrix) {
  Pattern p = bandWithHubs(60, 2, 2, {});
  std::vector<Eigen::Triplet<double>> t;
  for (const auto& [i, j] : p.entries)
    t.emplace_back(i, j, i == 30 || j == 30 ? 0.0 : 1.0 + i + 2 * j);
  Eigen::SparseMatrix<double> a(p.n, p.n);
  a.setFromTriplets(t.begin(), t.end());
  LinearSolver solver;
  solver.analyse(a);
  EXPECT_FALSE(solver.factorize(a)) << "an empty column";
}

}  // namespace
}  // namespace trelvo::sim::testing
