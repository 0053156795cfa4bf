// The host's time integration: variable-order (1 to 5), variable-step BDF in the modified
// divided-difference form, with local error control, a modified Newton iteration that keeps its
// factorisation across iterations and steps, and the step rejections the problem asks for.
#pragma once

#include <Eigen/Dense>
#include <array>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "solver/condensing_solver.h"
#include "solver/linear_solver.h"
#include "solver/problem.h"
#include "solver/solver_settings.h"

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
  long settledAtMinimum = 0;  // taken at the minimum step on an element's limit (see correct())
  long newtonIterations = 0;
  long commitEvaluations = 0;  // evaluations at the converged solution, without a solve
  long factorizations = 0;
  std::array<long, 6> stepsAtOrder{};  // accepted steps by the order of their formula (1 ... 5)
  double smallestStep = std::numeric_limits<double>::infinity();
  double smallestStepTime = 0.0;  // end of that step
  double largestStep = 0.0;
  LinearSolver::Kind linearSolver = LinearSolver::Kind::Dense;  // of the latest factorisation
  long rejected() const { return rejectedByElement + rejectedByConvergence + rejectedByError; }
  int highestOrder() const;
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

  // Stepwise, for a caller that sets its own points (a co-simulation master): begin() at t = 0,
  // then advance() to each point in turn, which lands on it exactly; the observer's outputTime is
  // true for the step that lands. The end time only sizes the first step.
  void begin();
  void advance(double target, const Observer& onAccepted, const RejectionObserver& onRejected = {});
  // The problem's inputs jumped at the present point: the history does not continue past it, so
  // the integration starts there again as at t = 0 (order 1, the initial step).
  void restart();
  double time() const { return t_; }
  const SolverStatistics& statistics() const { return statistics_; }

 private:
  struct Attempt {
    StepOutcome outcome = StepOutcome::Accepted;
    double proposedStep = 0.0;  // the problem's proposal when it rejected
    std::string rejectedBy;
    bool overflow = false;  // the equations or the state were no longer finite
  };

  // The state at t = 0: the initial values, order 1, the initial step.
  void start();
  // Order 1 and the initial step from the point t_ with the values `y`.
  void startFrom(const Eigen::VectorXd& y);
  // The statistics of an accepted step.
  void count(double tNew, double taken);
  // The statistics of an accepted step; true when it ends on an output time or the end.
  bool record(double tNew, double taken, bool landing, double target);
  // One accepted step from t_ toward target (after the rejected attempts before it); the size
  // taken, and whether it landed on target.
  double step(double target, bool& landed, const RejectionObserver& onRejected);
  // After a rejected attempt: the history restored, the rejection counted, the order and step
  // to try next; throws when no smaller step is left.
  void retreat(const Attempt& a, double tNew, int& errorFailures);
  double outputTime(long k) const;
  // Whether the current step counts as the minimum step: one cut down toward it may end a
  // rounding above it.
  bool atMinimumStep() const { return h_ <= settings_.minStep * (1.0 + 1e-9); }
  // The step to try from t toward target; true when it lands on target.
  bool plan(double t, double target, double& step) const;
  void setCoefficients();
  void predict();
  template <int Kp1>
  void predictWith();
  Attempt attempt(double tNew);
  // How one run of Newton iterations from the predictor ends, and what it leaves.
  enum class Iterations { Converged, Rejected, Stalled };
  struct Newton {
    bool fresh = false;  // the run factorised the matrix itself
    double norm = 0.0;   // of the last correction, when converged
    double settledNorm = std::numeric_limits<double>::infinity();  // of its differential part
    int lastIteration = 0;
  };
  Iterations iterate(double tNew, double predictedNorm, Newton& newton, Attempt& result);
  // Newton iterations from the predictor, once more with a fresh matrix if an old one fails;
  // false when they do not converge.
  bool correct(double tNew, Attempt& result);
  // The evaluation at the converged solution; false when the problem rejects the step there.
  bool commit(double tNew, int iteration, Attempt& result);
  // The error test and the order for the next step; false when the step fails it.
  bool estimateError();
  // The accepted step's order and size for the next step, and its point added to the history.
  enum class OrderChange { Keep, Lower, Raise };
  OrderChange orderChange(int kDiff, double& errorKp1);
  double nextStep(OrderChange change, double errorKp1);
  void addToHistory();
  template <int Kp1, bool Extend>
  void addToHistoryWith();
  void acceptStep(double tNew);
  // Undoes setCoefficients() after a failed attempt.
  void restoreHistory();
  double weightedNorm(const Eigen::VectorXd& v, bool differentialOnly) const;
  // The Newton correction delta scaled, taken off y and e; its norm over every unknown, and over
  // the differential ones into `settled`.
  double applyCorrection(double scale, double& settled);
  [[noreturn]] void fail(double t, const std::string& reason) const;

  Problem& problem_;
  SolverSettings settings_;
  SolverStatistics statistics_;
  CondensingSolver linear_;
  int n_ = 0;
  double end_ = 0.0;
  long outputCount_ = 1;

  // The method's state, in the notation of the modified divided differences: phi_[j] holds
  // psi_1 ... psi_{j-1} times the (j-1)-th divided difference of y over the last points.
  double t_ = 0.0;  // time of the last accepted point
  double h_ = 0.0, hOld_ = 0.0;
  int k_ = 1, kOld_ = 0, kNew_ = 1;
  int ns_ = 0;            // steps taken at the present order and size
  bool rising_ = true;    // the start-up phase: order and step grow until a step says otherwise
  bool started_ = false;  // the first step is taken; before it there is no derivative
  std::array<double, 7> psi_{}, alpha_{}, beta_{}, gamma_{}, sigma_{};
  std::array<Eigen::VectorXd, 7> phi_;
  double cj_ = 0.0, cjOld_ = 0.0, ck_ = 0.0;
  double rate_ = 20.0;  // convergence rate estimate s = rho / (1 - rho)
  bool factorised_ = false, refactor_ = true;
  double est_ = 0.0, errorK_ = 0.0, errorKm1_ = 0.0, termK_ = 0.0, termKm1_ = 0.0;

  std::vector<int> differentialIndex_;
  std::vector<char> isDifferential_;
  double predictedNorm_ = 0.0;  // of the prediction, over every unknown
  // inverseWeights_: 1 / (atol + rtol |y|) of the last accepted point, by which the norms multiply.
  Eigen::VectorXd y_, yPrime_, e_, delta_, yPredicted_, betaTerm_, inverseWeights_;
};

}  // namespace trelvo::sim
