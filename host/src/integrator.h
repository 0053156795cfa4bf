// The host's time integration: variable-step BDF of order 1 and 2 with Newton iterations on the
// assembled network, local error control, and the step rejections the element asks for.
#pragma once

#include <Eigen/Dense>
#include <Eigen/SparseLU>
#include <deque>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "problem.h"
#include "scenario.h"

namespace trelvo::sim {

// The run cannot go on (no convergence at the minimum step, a component that breaks the protocol).
class SimulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SolverStatistics {
  long accepted = 0;
  long rejectedByElement = 0;
  long rejectedByConvergence = 0;
  long rejectedByError = 0;
  long acceptedAboveTolerance = 0;  // taken at the minimum step although the error was too large
  long newtonIterations = 0;
  double smallestStep = std::numeric_limits<double>::infinity();
  double smallestStepTime = 0.0;  // end of that step
  double largestStep = 0.0;
  long rejected() const { return rejectedByElement + rejectedByConvergence + rejectedByError; }
};

class Integrator {
 public:
  // After each accepted step: its end time and size, the unknowns and their derivatives, and
  // whether the step ended on an output time.
  using Observer = std::function<void(double t, double h, const Eigen::VectorXd& y,
                                      const Eigen::VectorXd& derivative, bool outputTime)>;
  // After each rejected attempt: the time the step started from, the size tried, and why.
  using RejectionObserver = std::function<void(double t, double h, StepOutcome cause)>;

  Integrator(Problem& problem, const SolverSettings& settings);

  // Integrates from 0 to the end time, landing on every output time.
  void run(const Observer& onAccepted, const RejectionObserver& onRejected = {});
  const SolverStatistics& statistics() const { return statistics_; }

 private:
  struct Point {
    double t;
    Eigen::VectorXd y;
  };
  struct Attempt {
    StepOutcome outcome = StepOutcome::Accepted;
    double nextStep = 0.0;  // proposal for the next step, or for the retry
    double error = 0.0;     // weighted error norm of an accepted step
    std::string element;    // the element that rejected
    Eigen::VectorXd y, derivative;
  };

  // The step to try from t toward the next output time, and whether it lands there.
  struct Plan {
    double step = 0.0;
    bool landing = false;
    bool exact = true;  // lands on the target itself, not just past it
  };
  Plan plan(double t, double target, double wanted, bool retry) const;
  Attempt attempt(double h);
  void commit(const Plan& p, double target, Attempt& a, const Observer& onAccepted);
  // Counts the rejection and throws when no smaller step is left to try.
  void reject(double t, double step, const Attempt& a, const RejectionObserver& onRejected);
  double outputTime(long k) const;
  // dy/dt = alpha*y + beta for a step of size h from the accepted history, at order 'order'.
  void formula(double h, int order, double& alpha, Eigen::VectorXd& beta) const;
  Eigen::VectorXd predict(double tNew, int points) const;
  // Weighted RMS norm with the weights atol + rtol |y|, over all unknowns or the differential ones.
  double weightedNorm(const Eigen::VectorXd& v, const Eigen::VectorXd& y,
                      bool differentialOnly) const;
  Eigen::VectorXd localError(double tNew, const Eigen::VectorXd& yNew, int order) const;

  Problem& problem_;
  SolverSettings settings_;
  SolverStatistics statistics_;
  double end_ = 0.0;
  long outputCount_ = 1;
  std::deque<Point> history_;  // newest first
  Eigen::SparseLU<Eigen::SparseMatrix<double>> lu_;
  bool patternAnalysed_ = false;
  Eigen::VectorXd residual_, delta_;
};

}  // namespace trelvo::sim
