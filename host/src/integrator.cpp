// Variable-step BDF. With h_n the new step and w = h_n / h_{n-1}:
//   order 1:  dy/dt = (y_n - y_{n-1}) / h_n                                   alpha = 1/h_n
//   order 2:  dy/dt = [(1+2w)/(1+w) y_n - (1+w) y_{n-1} + w^2/(1+w) y_{n-2}] / h_n
//                                                                 alpha = (1+2w) / ((1+w) h_n)
// alpha is the integration coefficient handed to the element; the rest is beta. The first step
// and the next use order 1, later steps order 2.
//
// Newton: each iteration evaluates every element at the current iterate, assembles M y = r and
// solves M delta = -(M y - r). The element's matrix is its own Jacobian where its laws are linear;
// a force it hands over through the right-hand side only is iterated to its fixed point. An
// iteration whose correction is small in every unknown, algebraic ones included (weighted norm
// below kNewtonTolerance), ends the loop once its correction is applied. The correction must be
// applied: a step that kept the predictor whenever it looked good enough would make the method an
// extrapolation and let rounding errors grow from step to step. So the element's last evaluation,
// which AcceptStep commits, lies within a thousandth of the error tolerance of the result.
//
// Local error: the difference of the solution from the interpolant of the past points, measured
// by the divided difference of order p+1 over the last p+2 points:
//   order 1:  LTE = h_n^2 y[t_n, t_{n-1}, t_{n-2}]
//   order 2:  LTE = y[t_n, ..., t_{n-3}] h_n^2 (h_n + h_{n-1})^2 / (2 h_n + h_{n-1})
// in the weighted RMS norm over the unknowns that carry a derivative term.
#include "integrator.h"

#include <algorithm>
#include <cmath>

namespace trelvo::sim {

namespace {

constexpr double kNewtonTolerance = 1e-3;  // of the local error tolerance
constexpr double kSafety = 0.9;
constexpr double kMaxGrowth = 2.0;  // also keeps order-2 BDF zero-stable over changing steps
constexpr double kMaxShrink = 0.2;
constexpr double kConvergenceShrink = 0.25;

}  // namespace

Integrator::Integrator(Problem& problem, const SolverSettings& settings)
    : problem_(problem), settings_(settings) {}

void Integrator::formula(double h, int order, double& alpha, Eigen::VectorXd& beta) const {
  const Eigen::VectorXd& y1 = history_[0].y;
  if (order == 1) {
    alpha = 1.0 / h;
    beta = -y1 / h;
    return;
  }
  const Eigen::VectorXd& y2 = history_[1].y;
  const double w = h / (history_[0].t - history_[1].t);
  alpha = (1.0 + 2.0 * w) / ((1.0 + w) * h);
  beta = (-(1.0 + w) * y1 + (w * w / (1.0 + w)) * y2) / h;
}

Eigen::VectorXd Integrator::predict(double tNew, int points) const {
  // Lagrange extrapolation through the newest 'points' accepted points.
  Eigen::VectorXd y = Eigen::VectorXd::Zero(history_[0].y.size());
  for (int i = 0; i < points; ++i) {
    double weight = 1.0;
    for (int j = 0; j < points; ++j)
      if (j != i)
        weight *=
            (tNew - history_[static_cast<std::size_t>(j)].t) /
            (history_[static_cast<std::size_t>(i)].t - history_[static_cast<std::size_t>(j)].t);
    y += weight * history_[static_cast<std::size_t>(i)].y;
  }
  return y;
}

double Integrator::weightedNorm(const Eigen::VectorXd& v, const Eigen::VectorXd& y,
                                bool differentialOnly) const {
  const auto& differential = problem_.differential();
  double sum = 0.0;
  int count = 0;
  for (Eigen::Index i = 0; i < v.size(); ++i) {
    if (differentialOnly && !differential[static_cast<std::size_t>(i)]) continue;
    const double scale =
        settings_.absoluteTolerance +
        settings_.relativeTolerance * std::max(std::abs(y[i]), std::abs(history_[0].y[i]));
    const double r = v[i] / scale;
    sum += r * r;
    ++count;
  }
  return count == 0 ? 0.0 : std::sqrt(sum / count);
}

Eigen::VectorXd Integrator::localError(double tNew, const Eigen::VectorXd& yNew, int order) const {
  // Divided differences over (tNew, yNew) and the newest order+1 accepted points.
  const int points = order + 2;
  std::vector<double> t(static_cast<std::size_t>(points));
  std::vector<Eigen::VectorXd> d(static_cast<std::size_t>(points));
  t[0] = tNew;
  d[0] = yNew;
  for (int i = 1; i < points; ++i) {
    t[static_cast<std::size_t>(i)] = history_[static_cast<std::size_t>(i - 1)].t;
    d[static_cast<std::size_t>(i)] = history_[static_cast<std::size_t>(i - 1)].y;
  }
  for (int level = 1; level < points; ++level)
    for (int i = points - 1; i >= level; --i) {
      const std::size_t ui = static_cast<std::size_t>(i);
      d[ui] = (d[ui - 1] - d[ui]) / (t[ui - static_cast<std::size_t>(level)] - t[ui]);
    }
  const Eigen::VectorXd& divided = d[static_cast<std::size_t>(points - 1)];
  const double h = tNew - history_[0].t;
  if (order == 1) return h * h * divided;
  const double hPrevious = history_[0].t - history_[1].t;
  return divided * (h * h * (h + hPrevious) * (h + hPrevious) / (2.0 * h + hPrevious));
}

Integrator::Attempt Integrator::attempt(double h) {
  Attempt result;
  const double tNew = history_[0].t + h;
  const int order = history_.size() >= 3 ? 2 : 1;
  double alpha = 0.0;
  Eigen::VectorXd beta;
  formula(h, order, alpha, beta);

  Eigen::VectorXd y = predict(tNew, std::min<int>(static_cast<int>(history_.size()), order + 1));
  double previousNorm = std::numeric_limits<double>::infinity();
  bool converged = false;
  for (int k = 0; k < settings_.maxNewtonIterations; ++k) {
    ++statistics_.newtonIterations;
    const Evaluation evaluation = problem_.evaluate({tNew, h, alpha, k}, y, beta);
    if (evaluation.outcome != StepOutcome::Accepted) {
      result.outcome = evaluation.outcome;
      result.nextStep = evaluation.proposedStep;
      result.element = evaluation.rejectedBy;
      return result;
    }
    if (!patternAnalysed_) {
      lu_.analyzePattern(problem_.matrix());
      patternAnalysed_ = true;
    }
    lu_.factorize(problem_.matrix());
    if (lu_.info() != Eigen::Success) break;
    residual_ = problem_.matrix() * y - problem_.rightHandSide();
    delta_ = lu_.solve(residual_);
    if (lu_.info() != Eigen::Success || !delta_.allFinite()) break;
    const double norm = weightedNorm(delta_, y, false);
    if (k >= 2 && norm > 2.0 * previousNorm) break;  // diverging
    y -= delta_;
    if (norm <= kNewtonTolerance) {
      converged = true;
      break;
    }
    previousNorm = norm;
  }
  if (!converged) {
    result.outcome = StepOutcome::RejectedByConvergence;
    result.nextStep = h * kConvergenceShrink;
    return result;
  }

  const int exponentOrder = order + 1;
  const bool canEstimate = static_cast<int>(history_.size()) >= order + 1;
  const double error = canEstimate ? weightedNorm(localError(tNew, y, order), y, true) : 0.0;
  const double factor = error > 0.0 ? kSafety * std::pow(error, -1.0 / exponentOrder) : kMaxGrowth;
  // A step that lands on an output time may exceed the minimum by a rounding error; it cannot
  // be retried any smaller either.
  if (error > 1.0 && h > settings_.minStep * (1.0 + 1e-9)) {
    result.outcome = StepOutcome::RejectedByError;
    result.nextStep = h * std::clamp(factor, kMaxShrink, kSafety);
    return result;
  }
  result.outcome = StepOutcome::Accepted;
  result.error = error;
  result.nextStep = h * std::clamp(factor, kMaxShrink, kMaxGrowth);
  result.derivative = alpha * y + beta;
  result.y = std::move(y);
  return result;
}

double Integrator::outputTime(long k) const {
  // A product, never a sum of steps, so that the k-th output time is exact.
  return std::min(end_, static_cast<double>(k) * settings_.outputInterval);
}

Integrator::Plan Integrator::plan(double t, double target, double wanted, bool retry) const {
  Plan p;
  p.step = std::clamp(wanted, settings_.minStep, settings_.maxStep);
  const double remaining = target - t;
  if (remaining < settings_.minStep) {
    // Retries left less than the minimum step before the output time: no step is smaller
    // than the minimum, so this one ends just past it and the sample is taken there.
    p.step = settings_.minStep;
    p.landing = true;
    p.exact = false;
  } else if (p.step >= remaining * (1.0 - 1e-9)) {
    p.step = remaining;
    p.landing = true;
  } else if (!retry && p.step > 0.5 * remaining && 0.5 * remaining >= settings_.minStep) {
    p.step = 0.5 * remaining;  // two even steps rather than a sliver before the output time
  }
  return p;
}

void Integrator::commit(const Plan& p, double target, Attempt& a, const Observer& onAccepted) {
  const double tNew = p.landing && p.exact ? target : history_[0].t + p.step;
  history_.push_front({tNew, std::move(a.y)});
  if (history_.size() > 4) history_.pop_back();
  problem_.accept();
  ++statistics_.accepted;
  if (a.error > 1.0) ++statistics_.acceptedAboveTolerance;
  if (p.step < statistics_.smallestStep) {
    statistics_.smallestStep = p.step;
    statistics_.smallestStepTime = tNew;
  }
  statistics_.largestStep = std::max(statistics_.largestStep, p.step);
  const bool isOutput = p.landing && target == outputTime(outputCount_);
  if (isOutput) ++outputCount_;
  if (p.landing && !p.exact && target >= end_) end_ = tNew;
  onAccepted(tNew, p.step, history_[0].y, a.derivative, isOutput || tNew >= end_);
}

void Integrator::reject(double t, double step, const Attempt& a,
                        const RejectionObserver& onRejected) {
  const bool atMinimum = step <= settings_.minStep;
  if (onRejected) onRejected(t, step, a.outcome);
  switch (a.outcome) {
    case StepOutcome::RejectedByElement:
      ++statistics_.rejectedByElement;
      if (atMinimum)
        throw SimulationError(
            "element '" + a.element + "' asked to repeat a step of the minimum size " +
            std::to_string(settings_.minStep) + " s at t = " + std::to_string(t + step) + " s");
      break;
    case StepOutcome::RejectedByConvergence:
      ++statistics_.rejectedByConvergence;
      if (atMinimum)
        throw SimulationError("Newton iterations do not converge at the minimum step at t = " +
                              std::to_string(t + step) + " s");
      break;
    default:
      ++statistics_.rejectedByError;
      break;
  }
}

void Integrator::run(const Observer& onAccepted, const RejectionObserver& onRejected) {
  history_.clear();
  history_.push_back({0.0, problem_.initialState()});
  end_ = settings_.endTime;
  outputCount_ = 1;
  double h = settings_.initialStep > 0.0
                 ? settings_.initialStep
                 : std::clamp(end_ * 1e-6, settings_.minStep, settings_.maxStep);

  while (history_[0].t < end_) {
    const double t = history_[0].t;
    double target = outputTime(outputCount_);
    if (target <= t) target = end_;
    double wanted = h;
    for (bool retry = false;; retry = true) {
      const Plan p = plan(t, target, wanted, retry);
      Attempt a = attempt(p.step);
      if (a.outcome == StepOutcome::Accepted) {
        commit(p, target, a, onAccepted);
        h = a.nextStep;
        break;
      }
      reject(t, p.step, a, onRejected);
      wanted = std::min(a.nextStep, p.step);
    }
  }
}

}  // namespace trelvo::sim
