// The linear solvers of the Newton iterations against Eigen's dense LU, on systems of more than 40
// unknowns whose small diagonals force row interchanges: a band, a band with a border of hubs, and
// a mesh for the sparse LU. Each is factorised twice with new values on the same pattern, as the
// integrator does. The same with groups of unknowns eliminated first (as an element's internal
// unknowns are), and the fallbacks: to the whole system where a group's block is singular, to the
// sparse LU where the band alone is.
#include "solver/linear_solver.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <cstdint>
#include <vector>

#include "solver/condensing_solver.h"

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

// Groups of four unknowns after the pattern's, each like an element's internal unknowns: a full
// block of its own, seen by the rows of two of the pattern's unknowns and seeing their columns.
Pattern withGroups(Pattern p, int groups, std::vector<std::vector<int>>& members) {
  const int kept = p.n;
  for (int g = 0; g < groups; ++g) {
    const int a = (5 * g) % kept, b = (5 * g + 1) % kept;
    std::vector<int> group;
    for (int k = 0; k < 4; ++k) group.push_back(p.n + k);
    for (int i : group) {
      for (int j : group) p.entries.push_back({i, j});
      p.entries.push_back({i, a});
      p.entries.push_back({i, b});
    }
    p.entries.push_back({a, group[1]});
    p.entries.push_back({b, group[0]});
    p.entries.push_back({b, group[2]});
    members.push_back(group);
    p.n += 4;
  }
  return p;
}

Eigen::VectorXd randomVector(int n, Values& v) {
  Eigen::VectorXd b(n);
  for (int i = 0; i < n; ++i) b[i] = v.next();
  return b;
}

struct GroupCase {
  const char* name;
  Pattern kept;
  int groups;
  LinearSolver::Kind kind;  // of the reduced system
};

TEST(CondensingSolver, AgreesWithTheDenseLuWithTheGroupsEliminated) {
  const GroupCase cases[] = {
      {"band of 60 and 30 groups", bandWithHubs(60, 2, 2, {}), 30, LinearSolver::Kind::Banded},
      {"band of 80 with a hub and 20 groups", bandWithHubs(80, 2, 1, {40}), 20,
       LinearSolver::Kind::BorderedBand},
      {"mesh of 120 and 40 groups", mesh(120), 40, LinearSolver::Kind::Sparse},
      {"band of 10 and 5 groups", bandWithHubs(10, 1, 1, {}), 5, LinearSolver::Kind::Dense},
  };
  Values v{777};
  for (const GroupCase& c : cases) {
    std::vector<std::vector<int>> groups;
    const Pattern p = withGroups(c.kept, c.groups, groups);
    CondensingSolver solver(0);  // whatever the size
    solver.analyse(valued(p, v), groups);
    EXPECT_EQ(solver.kind(), c.kind) << c.name;
    EXPECT_EQ(solver.eliminated(), 4 * c.groups) << c.name;
    for (int round = 0; round < 2; ++round) {
      const Eigen::SparseMatrix<double> a = valued(p, v);
      const Eigen::VectorXd b = randomVector(p.n, v);
      const Eigen::VectorXd expected = Eigen::MatrixXd(a).partialPivLu().solve(b);
      ASSERT_TRUE(solver.factorize(a)) << c.name;
      EXPECT_TRUE(solver.condensed()) << c.name;
      Eigen::VectorXd x = b;
      solver.solve(x);
      EXPECT_LT((x - expected).norm(), 1e-9 * expected.norm()) << c.name << ", round " << round;
      EXPECT_LT((a * x - b).norm(), 1e-12 * (a.norm() * x.norm() + b.norm()))
          << c.name << ", round " << round;
    }
  }
}

// A group of one unknown that only a Lagrange-like coupling holds: its own block is 0 while the
// whole system is regular. That factorisation and its solves take the whole system; the next one,
// with a regular block, eliminates the group again. Groups that see each other, and a group with
// an unknown twice, stay in the global system.
TEST(CondensingSolver, TakesTheWholeSystemWhereAGroupsBlockIsSingular) {
  Pattern p = bandWithHubs(60, 2, 2, {});
  std::vector<std::vector<int>> groups;
  p = withGroups(p, 10, groups);
  const int u = p.n++;
  p.entries.push_back({u, u});
  p.entries.push_back({u, 7});
  p.entries.push_back({7, u});
  groups.push_back({u});
  Values v{4242};
  auto withBlock = [&](double block) {
    Eigen::SparseMatrix<double> a = valued(p, v);
    a.coeffRef(u, u) = block;
    a.coeffRef(u, 7) = 1.0;
    a.coeffRef(7, u) = 1.0;
    return a;
  };
  CondensingSolver solver(0);
  solver.analyse(withBlock(0.0), groups);
  EXPECT_EQ(solver.eliminated(), 41);
  for (const double block : {0.0, 2.0, 0.0}) {
    const Eigen::SparseMatrix<double> a = withBlock(block);
    const Eigen::VectorXd b = randomVector(p.n, v);
    const Eigen::VectorXd expected = Eigen::MatrixXd(a).partialPivLu().solve(b);
    ASSERT_TRUE(solver.factorize(a)) << "block " << block;
    EXPECT_EQ(solver.condensed(), block != 0.0) << "block " << block;
    Eigen::VectorXd x = b;
    solver.solve(x);
    EXPECT_LT((x - expected).norm(), 1e-9 * expected.norm()) << "block " << block;
  }

  // Two groups coupled by an entry, and one that names an unknown twice.
  Pattern q = bandWithHubs(50, 2, 2, {});
  std::vector<std::vector<int>> pair;
  q = withGroups(q, 2, pair);
  q.entries.push_back({pair[0][0], pair[1][0]});
  pair.push_back({3, 3});
  CondensingSolver coupled(0);
  coupled.analyse(valued(q, v), pair);
  EXPECT_EQ(coupled.eliminated(), 0);
  const Eigen::SparseMatrix<double> a = valued(q, v);
  const Eigen::VectorXd b = randomVector(q.n, v);
  ASSERT_TRUE(coupled.factorize(a));
  Eigen::VectorXd x = b;
  coupled.solve(x);
  EXPECT_LT((a * x - b).norm(), 1e-12 * (a.norm() * x.norm() + b.norm()));
}

// An unknown that only the hub sees, and that sees only the hub: the band without the border has
// an empty row and column there and cannot be factorised, the whole system can. The solver goes
// over to the sparse LU for good.
TEST(LinearSolver, GoesOverToTheSparseLuWhereTheBandAloneIsSingular) {
  const int n = 61, hub = 30, lone = 60;
  Pattern p{n, {}};
  for (int i = 0; i < n; ++i) {
    if (i == lone) continue;
    for (int j = std::max(0, i - 1); j <= std::min(lone - 1, i + 1); ++j)
      p.entries.push_back({i, j});
    if (i != hub) {
      p.entries.push_back({i, hub});
      p.entries.push_back({hub, i});
    }
  }
  p.entries.push_back({lone, hub});
  p.entries.push_back({hub, lone});
  Values v{99};
  LinearSolver solver;
  solver.analyse(valued(p, v));
  ASSERT_EQ(solver.kind(), LinearSolver::Kind::BorderedBand);
  for (int round = 0; round < 2; ++round) {
    const Eigen::SparseMatrix<double> a = valued(p, v);
    const Eigen::VectorXd b = randomVector(n, v);
    const Eigen::VectorXd expected = Eigen::MatrixXd(a).partialPivLu().solve(b);
    ASSERT_TRUE(solver.factorize(a)) << "round " << round;
    EXPECT_EQ(solver.kind(), LinearSolver::Kind::Sparse) << "round " << round;
    Eigen::VectorXd x = b;
    solver.solve(x);
    EXPECT_LT((x - expected).norm(), 1e-9 * expected.norm()) << "round " << round;
  }
}

}  // namespace
}  // namespace trelvo::sim::testing
