// The integrator alone, on small problems with closed-form solutions: the order of its formulas,
// its error control, and the protocol of rejected steps (retried from the accepted state with the
// proposed step, the iteration count starting at 0 again, accept once per accepted step).
#include "solver/integrator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelvo::sim::testing {
namespace {

// A linear problem M(alpha) y = r(alpha, beta), written out by a function of the step's point.
class LinearProblem : public Problem {
 public:
  using Writer = std::function<void(double alpha, const Eigen::VectorXd& beta, Eigen::MatrixXd& m,
                                    Eigen::VectorXd& r)>;

  LinearProblem(Eigen::VectorXd initial, Writer writer)
      : initial_(std::move(initial)),
        differential_(static_cast<std::size_t>(initial_.size()), true),
        writer_(std::move(writer)) {
    const Eigen::Index n = initial_.size();
    dense_ = Eigen::MatrixXd::Ones(n, n);
    matrix_ = dense_.sparseView();
    rhs_ = Eigen::VectorXd::Zero(n);
  }

  int size() const override { return static_cast<int>(initial_.size()); }
  const Eigen::VectorXd& initialState() const override { return initial_; }
  const std::vector<bool>& differential() const override { return differential_; }
  const Eigen::SparseMatrix<double>& matrix() const override { return matrix_; }
  const Eigen::VectorXd& residual() const override { return residual_; }

  Evaluation evaluate(const StepPoint& point, const Eigen::VectorXd& y,
                      const Eigen::VectorXd& beta) override {
    points.push_back(point);
    if (rejectWhen && rejectWhen(point)) return {StepOutcome::RejectedByElement, proposal, "stop"};
    writer_(point.integrationCoefficient, beta, dense_, rhs_);
    // The same pattern every time: every entry is kept, zero or not.
    for (Eigen::Index c = 0; c < dense_.cols(); ++c)
      for (Eigen::SparseMatrix<double>::InnerIterator it(matrix_, c); it; ++it)
        it.valueRef() = dense_(it.row(), c);
    residual_ = matrix_ * y - rhs_;
    return {};
  }
  void accept() override { ++accepts; }

  std::vector<StepPoint> points;
  long accepts = 0;
  std::function<bool(const StepPoint&)> rejectWhen;
  double proposal = 0.0;

 private:
  Eigen::VectorXd initial_;
  std::vector<bool> differential_;
  Writer writer_;
  Eigen::MatrixXd dense_;
  Eigen::SparseMatrix<double> matrix_;
  Eigen::VectorXd rhs_;
  Eigen::VectorXd residual_;
};

// y' = -lambda y, y(0) = 1: (alpha + lambda) y = -beta.
LinearProblem decay(double lambda) {
  Eigen::VectorXd y0(1);
  y0 << 1.0;
  return LinearProblem(y0, [lambda](double alpha, const Eigen::VectorXd& beta, Eigen::MatrixXd& m,
                                    Eigen::VectorXd& r) {
    m(0, 0) = alpha + lambda;
    r[0] = -beta[0];
  });
}

// x' = v, v' = -omega^2 x, x(0) = 1, v(0) = 0.
LinearProblem oscillator(double omega) {
  Eigen::VectorXd y0(2);
  y0 << 1.0, 0.0;
  return LinearProblem(y0, [omega](double alpha, const Eigen::VectorXd& beta, Eigen::MatrixXd& m,
                                   Eigen::VectorXd& r) {
    m << alpha, -1.0, omega * omega, alpha;
    r << -beta[0], -beta[1];
  });
}

SolverSettings settings(double end, double rtol) {
  SolverSettings s;
  s.endTime = end;
  s.maxStep = end / 10;
  s.minStep = 1e-12;
  s.outputInterval = end;
  s.relativeTolerance = rtol;
  s.absoluteTolerance = rtol * 1e-3;
  return s;
}

// The end state of a run.
Eigen::VectorXd solve(Problem& problem, const SolverSettings& s, SolverStatistics* statistics) {
  Integrator integrator(problem, s);
  Eigen::VectorXd last = problem.initialState();
  integrator.run(
      [&](double, double, const Eigen::VectorXd& y, const Eigen::VectorXd&, bool) { last = y; });
  if (statistics != nullptr) *statistics = integrator.statistics();
  return last;
}

class IntegratorOrder : public ::testing::TestWithParam<int> {};

// At a fixed step the global error of the order-k formulas falls by 2^k when h halves, once the
// start-up has reached order k: a wrong coefficient or difference at some order shows here. (From
// order 4 on, the start-up's steps at order 2, up to h/4, dominate the error of this test.)
TEST_P(IntegratorOrder, HalvingTheStepDividesTheErrorByTwoToTheOrder) {
  const int order = GetParam();
  const double omega = 2.0, end = 3.0;
  std::vector<double> errors;
  for (double h : {0.01, 0.005, 0.0025}) {
    LinearProblem p = oscillator(omega);
    SolverSettings s = settings(end, 1e-12);
    // Steps held at h by a loose tolerance once the start-up from a tiny first step (an implicit
    // Euler step, whose error would otherwise dominate) has reached it.
    s.maxStep = h;
    s.initialStep = 1e-6;
    s.maxOrder = order;
    s.relativeTolerance = 0.0;  // even weights: the order is chosen from the error terms alone
    s.absoluteTolerance = 1e-2;
    SolverStatistics statistics;
    const Eigen::VectorXd y = solve(p, s, &statistics);
    EXPECT_GT(statistics.stepsAtOrder[static_cast<std::size_t>(order)], 0.9 * statistics.accepted);
    errors.push_back(
        std::hypot(y[0] - std::cos(omega * end), y[1] + omega * std::sin(omega * end)));
  }
  for (std::size_t i = 1; i < errors.size(); ++i)
    EXPECT_NEAR(std::log2(errors[i - 1] / errors[i]), order, 0.2) << errors[i - 1] / errors[i];
}

INSTANTIATE_TEST_SUITE_P(Orders, IntegratorOrder, ::testing::Values(1, 2, 3));

struct Tolerance {
  const char* name;
  double rtol;
};

class IntegratorErrorControl : public ::testing::TestWithParam<Tolerance> {};

// The local error test keeps the global error in proportion to the tolerance asked for: within a
// few tolerances over a decay and over two periods of an undamped oscillator.
TEST_P(IntegratorErrorControl, HoldsTheTolerance) {
  const double rtol = GetParam().rtol;
  {
    LinearProblem p = decay(10.0);
    const Eigen::VectorXd y = solve(p, settings(0.2, rtol), nullptr);
    EXPECT_LT(std::abs(y[0] - std::exp(-2.0)), 20 * rtol * std::exp(-2.0)) << y[0];
  }
  {
    const double omega = 2 * 3.14159265358979323846;
    LinearProblem p = oscillator(omega);
    SolverStatistics statistics;
    const Eigen::VectorXd y = solve(p, settings(2.0, rtol), &statistics);
    EXPECT_LT(std::hypot(y[0] - 1.0, y[1] / omega), 50 * rtol);
    EXPECT_EQ(p.accepts, statistics.accepted);
  }
}

INSTANTIATE_TEST_SUITE_P(Tolerances, IntegratorErrorControl,
                         ::testing::Values(Tolerance{"Loose", 1e-4}, Tolerance{"Medium", 1e-6},
                                           Tolerance{"Tight", 1e-8}),
                         [](const auto& info) { return std::string(info.param.name); });

// A step that the problem rejects is tried again from the accepted state with exactly the step it
// proposed, its iterations counted from 0; the run goes on past the rejection.
TEST(IntegratorRejection, RetriesFromTheAcceptedStateWithTheProposedStep) {
  LinearProblem p = decay(1.0);
  const double crossing = 0.3;
  p.proposal = 1e-4;
  double accepted = 0.0;
  p.rejectWhen = [&](const StepPoint& point) {
    return point.time > crossing && point.time - point.step < crossing && point.step > p.proposal;
  };
  SolverSettings s = settings(1.0, 1e-6);
  s.minStep = 1e-6;
  Integrator integrator(p, s);
  std::vector<double> times;
  integrator.run(
      [&](double t, double, const Eigen::VectorXd&, const Eigen::VectorXd&, bool) {
        accepted = t;
        times.push_back(t);
      },
      [&](double t, double, StepOutcome cause) {
        EXPECT_EQ(cause, StepOutcome::RejectedByElement);
        EXPECT_EQ(t, accepted) << "a rejected step starts at the last accepted time";
      });
  ASSERT_GT(integrator.statistics().rejectedByElement, 0);
  int checked = 0;
  for (std::size_t i = 0; i + 1 < p.points.size(); ++i) {
    const StepPoint& rejected = p.points[i];
    if (!p.rejectWhen(rejected)) continue;
    const StepPoint& retry = p.points[i + 1];
    EXPECT_EQ(retry.iteration, 0);
    EXPECT_EQ(retry.step, p.proposal);
    EXPECT_EQ(retry.time, rejected.time - rejected.step + p.proposal);
    ++checked;
  }
  EXPECT_EQ(checked, integrator.statistics().rejectedByElement);
  EXPECT_EQ(p.accepts, integrator.statistics().accepted);
  EXPECT_EQ(times.back(), 1.0);
}

// Problems under which no step can be taken end the run with the time and the cause, never in a
// loop: equations that overflow, a step too small to move the time on, and a problem whose
// proposals hardly shrink the step. Each run also stops from outside after 20,000 attempts, so
// that a loop between attempts fails here instead of running on.
struct Endless {
  const char* name;
  std::function<void(LinearProblem&, SolverSettings&)> setUp;
  const char* cause;
};

void PrintTo(const Endless& e, std::ostream* os) { *os << e.name; }

class IntegratorEnd : public ::testing::TestWithParam<Endless> {};

TEST_P(IntegratorEnd, EndsWithTheCause) {
  LinearProblem p = decay(1.0);
  SolverSettings s = settings(1.0, 1e-6);
  s.minStep = 1e-9;
  GetParam().setUp(p, s);
  Integrator integrator(p, s);
  long attempts = 0;
  auto count = [&attempts] {
    if (++attempts > 20000) throw std::runtime_error("still attempting steps");
  };
  try {
    integrator.run(
        [&](double, double, const Eigen::VectorXd&, const Eigen::VectorXd&, bool) { count(); },
        [&](double, double, StepOutcome) { count(); });
    ADD_FAILURE() << "the run went to its end";
  } catch (const SimulationError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().cause), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(" at t = "), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Problems, IntegratorEnd,
    ::testing::Values(
        // A residual of infinity from t = 0.5 on, when the matrix of an earlier step is kept:
        // once looped inside one attempt, renewing a matrix it never reached.
        Endless{"EquationsThatOverflow",
                [](LinearProblem& p, SolverSettings&) {
                  auto late = std::make_shared<bool>(false);
                  p = LinearProblem(p.initialState(),
                                    [late](double alpha, const Eigen::VectorXd&, Eigen::MatrixXd& m,
                                           Eigen::VectorXd& r) {
                                      m(0, 0) = alpha + 1.0;
                                      r[0] = *late ? std::numeric_limits<double>::infinity() : 0.0;
                                    });
                  p.rejectWhen = [late](const StepPoint& point) {
                    *late = point.time > 0.5;
                    return false;
                  };
                },
                "no longer finite numbers"},
        // Steps of 1e15 s up to 1e16 s, where the problem wants 1 ms, less than the doubles'
        // spacing there.
        Endless{"AStepBelowTheSpacingOfTheTimes",
                [](LinearProblem& p, SolverSettings& s) {
                  s.endTime = 1e18;
                  s.outputInterval = 1e18;
                  s.maxStep = 1e15;
                  s.minStep = 1e-3;
                  p.proposal = 0.0;  // a quarter of the step each time
                  p.rejectWhen = [&s](const StepPoint& point) {
                    return point.time > 1e16 && point.step > s.minStep;
                  };
                },
                "no longer advances the time"},
        // Proposals a thousandth smaller each time: thousands of attempts to the minimum step.
        Endless{"ProposalsThatHardlyShrinkTheStep",
                [](LinearProblem& p, SolverSettings&) {
                  p.rejectWhen = [&p](const StepPoint& point) {
                    p.proposal = point.step * (1.0 - 1e-3);
                    return point.time > 0.5;
                  };
                },
                "more than 1000 attempts at one step"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo::sim::testing
