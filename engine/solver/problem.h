// What the integrator integrates: a system of equations M(y) y = r(y) in which every time
// derivative is written as dy/dt = alpha*y + beta, alpha being the integration coefficient of the
// step and beta the part known from the accepted history. The network of elements is one such
// problem; the integrator's own tests use small closed-form ones.
#pragma once

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <string>
#include <vector>

namespace trelvo::sim {

// How an attempted step ends. The order is that of the columns of the step plot.
enum class StepOutcome { Accepted, RejectedByElement, RejectedByConvergence, RejectedByError };

// The point at which the equations are evaluated: the end of the attempted step.
struct StepPoint {
  double time = 0.0;
  double step = 0.0;
  double integrationCoefficient = 0.0;
  int iteration = 0;  // 0 on the first Newton iteration of every attempt
  // The point is the converged solution, evaluated once more for the problem to commit: no
  // system is solved there, so none needs to be formed.
  bool commit = false;
};

struct Evaluation {
  StepOutcome outcome = StepOutcome::Accepted;  // Accepted or RejectedByElement
  double proposedStep = 0.0;                    // when rejected: the step to retry with
  std::string rejectedBy;                       // when rejected: who asked
};

class Problem {
 public:
  virtual ~Problem() = default;

  virtual int size() const = 0;
  virtual const Eigen::VectorXd& initialState() const = 0;
  // Unknowns that carry a derivative term; the integrator controls its error on these.
  virtual const std::vector<bool>& differential() const = 0;

  // Evaluates the equations at y, with dy/dt = alpha*y + beta. Unless rejected (or a commit),
  // residual() holds M y - r at that point afterwards, and matrix() M, the Newton Jacobian.
  virtual Evaluation evaluate(const StepPoint& point, const Eigen::VectorXd& y,
                              const Eigen::VectorXd& beta) = 0;
  virtual const Eigen::VectorXd& residual() const = 0;
  // The pattern of the matrix stays the same for the whole run.
  virtual const Eigen::SparseMatrix<double>& matrix() const = 0;
  // Groups of unknowns that only their own equations and a few others see (an element's internal
  // unknowns): the linear solver eliminates each group before the global factorisation.
  virtual std::vector<std::vector<int>> condensable() const { return {}; }

  // How far the matrix has moved since keepMatrix(), apart from the terms of the integration
  // coefficient: the largest relative change of an entry. The integrator renews its
  // factorisation when this grows large.
  virtual double matrixChange() const { return 0.0; }
  virtual void keepMatrix() {}

  // The latest evaluation belongs to an accepted step.
  virtual void accept() = 0;
};

}  // namespace trelvo::sim
