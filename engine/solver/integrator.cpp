// Variable-order, variable-step BDF in the form of modified divided differences (Brenan, Campbell
// and Petzold, "Numerical Solution of Initial-Value Problems in Differential-Algebraic
// Equations", ch. 5). With psi_i = t_{n+1} - t_{n+1-i}, the predictor is the polynomial through
// the last k+1 points, and the corrector asks
//   y' = cj (y - y_pred) + y'_pred,   cj = (1 + 1/2 + ... + 1/k) / h,
// i.e. y' = cj y + beta with beta = y'_pred - cj y_pred: cj is the integration coefficient the
// problem sees, beta the part known from the accepted history.
//
// Newton: modified, with the factorisation of the matrix kept across iterations and steps. It is
// renewed when cj has moved by more than a factor (1 + r)/(1 - r), r = 1/4, from the cj of the
// factorisation (a correction from an old matrix is scaled by 2/(1 + cj/cj_old)), when the
// problem's own entries have moved by more than a fifth (an element entering another zone), and
// when the iterations do not converge with an old matrix. The iterations stop when the rate
// estimate s = rho/(1 - rho) times the last correction is below 0.33 of the error tolerance, rho
// being the observed contraction; a rate above 0.9 fails the attempt.
//
// The problem commits its last evaluation on acceptance (an element's zone, its outputs), so that
// evaluation has to be at the solution or within the tolerance of it: when the last correction
// moved the solution by more than the error tolerance (weighted norm above 1), the problem is
// evaluated once more at the solution, without a solve, and may still reject the step there.
//
// Error: the correction e = y - y_pred gives the local error of order k as sigma_{k+1} |e| and,
// with the differences at hand, the errors at orders k-1, k-2 and k+1; the order moves to the one
// whose terms fall the fastest, the step by the usual (2 est)^(-1/(k+1)) within [1/2, 2]. The norm
// is the weighted RMS (weights atol + rtol |y|) over the unknowns that carry a derivative; the
// Newton norm counts every unknown. At the start, order and step double every step until a step
// says otherwise; from order 3 on only the order.
//
// The first step has no derivative to predict with (a consistent y'(0) would need the equations
// solved at t = 0, which the element's protocol has no call for): it is an implicit Euler step of
// the initial size, accepted without an error estimate; from then on the differences are exact.
#include "solver/integrator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace trelvo::sim {

namespace {

constexpr double kNewtonTolerance = 0.33;
constexpr double kRateLimit = 0.9;
constexpr double kCoefficientDrift = 1e-9;
constexpr double kMatrixDrift = 0.2;
constexpr double kFreshRate = 20.0;
constexpr double kCommitTolerance = 1.0;  // of the error tolerance
constexpr double kRoundoff = 2.220446049250313e-16;
// Each rejection shrinks the step by a quarter or more down to the minimum step, where the run
// ends, so a few dozen attempts reach it from any start; more than this many at one point mean a
// step that never shrinks.
constexpr int kAttemptsAtOnePoint = 1000;

std::string timeText(double t) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.9g", t);
  return buffer;
}

}  // namespace

int SolverStatistics::highestOrder() const {
  for (int k = 5; k >= 1; --k)
    if (stepsAtOrder[static_cast<std::size_t>(k)] > 0) return k;
  return 0;
}

Integrator::Integrator(Problem& problem, const SolverSettings& settings)
    : problem_(problem), settings_(settings), n_(problem.size()) {
  settings_.maxOrder = std::clamp(settings_.maxOrder, 1, 5);
  for (auto& p : phi_) p = Eigen::VectorXd::Zero(n_);
  for (Eigen::VectorXd* v :
       {&y_, &yPrime_, &e_, &delta_, &yPredicted_, &betaTerm_, &inverseWeights_})
    *v = Eigen::VectorXd::Zero(n_);
  const auto& differential = problem.differential();
  isDifferential_.assign(static_cast<std::size_t>(n_), 0);
  for (int i = 0; i < n_; ++i)
    if (differential[static_cast<std::size_t>(i)]) {
      differentialIndex_.push_back(i);
      isDifferential_[static_cast<std::size_t>(i)] = 1;
    }
  linear_.analyse(problem.matrix(), problem.condensable());
  statistics_.linearSolver = linear_.kind();
}

double Integrator::outputTime(long k) const {
  // A product, never a sum of steps, so that the k-th output time is exact.
  return std::min(end_, static_cast<double>(k) * settings_.outputInterval);
}

bool Integrator::plan(double t, double target, double& step) const {
  step = std::clamp(step, settings_.minStep, settings_.maxStep);
  const double remaining = target - t;
  if (step >= remaining * (1.0 - 1e-12)) {
    step = remaining;
    return true;
  }
  // Two even steps rather than one step and a sliver before the output time. Below two minimum
  // steps the sliver is left: a landing step may be shorter than the minimum, as it is exact.
  if (step > 0.5 * remaining && 0.5 * remaining >= settings_.minStep) step = 0.5 * remaining;
  return false;
}

double Integrator::weightedNorm(const Eigen::VectorXd& v, bool differentialOnly) const {
  double sum = 0.0;
  if (differentialOnly) {
    if (differentialIndex_.empty()) return 0.0;
    for (int i : differentialIndex_) {
      const double r = v[i] * inverseWeights_[i];
      sum += r * r;
    }
    return std::sqrt(sum / static_cast<double>(differentialIndex_.size()));
  }
  for (int i = 0; i < n_; ++i) {
    const double r = v[i] * inverseWeights_[i];
    sum += r * r;
  }
  return n_ == 0 ? 0.0 : std::sqrt(sum / n_);
}

void Integrator::setCoefficients() {
  const int kp1 = k_ + 1;
  if (h_ != hOld_ || k_ != kOld_) ns_ = 0;
  ns_ = std::min(ns_ + 1, kOld_ + 2);
  if (kp1 >= ns_) {
    beta_[1] = 1.0;
    alpha_[1] = 1.0;
    gamma_[1] = 0.0;
    sigma_[1] = 1.0;
    double t1 = h_;
    for (int i = 2; i <= kp1; ++i) {
      const double t2 = psi_[i - 1];
      psi_[i - 1] = t1;
      beta_[i] = beta_[i - 1] * psi_[i - 1] / t2;
      t1 = t2 + h_;
      alpha_[i] = h_ / t1;
      sigma_[i] = (i - 1) * sigma_[i - 1] * alpha_[i];
      gamma_[i] = gamma_[i - 1] + alpha_[i - 1] / h_;
    }
    psi_[kp1] = t1;
  }
  double alphas = 0.0, alpha0 = 0.0;
  for (int i = 1; i <= k_; ++i) {
    alphas -= 1.0 / i;
    alpha0 -= alpha_[i];
  }
  cj_ = -alphas / h_;
  ck_ = std::max(std::abs(alpha_[kp1] + alphas - alpha0), alpha_[kp1]);
  if (factorised_) {
    const double ratio = cj_ / cjOld_;
    if (ratio < (1.0 - kCoefficientDrift) / (1.0 + kCoefficientDrift) ||
        ratio > (1.0 + kCoefficientDrift) / (1.0 - kCoefficientDrift))
      refactor_ = true;
  }
  for (int j = ns_ + 1; j <= kp1; ++j) phi_[j] *= beta_[j];
}

// One pass over the unknowns: the predicted values and derivatives, the known part of the
// derivative, and the prediction's norm; for the order known to the compiler, which then keeps
// the differences' sums in registers.
template <int Kp1>
void Integrator::predictWith() {
  const double* phi[Kp1 + 1];
  for (int j = 1; j <= Kp1; ++j) phi[j] = phi_[static_cast<std::size_t>(j)].data();
  double gamma[Kp1 + 1];
  for (int j = 2; j <= Kp1; ++j) gamma[j] = gamma_[static_cast<std::size_t>(j)];
  double* predicted = yPredicted_.data();
  double* prime = yPrime_.data();
  double* known = betaTerm_.data();
  const double* inverse = inverseWeights_.data();
  const double cj = cj_;
  double sum = 0.0;
  for (int i = 0; i < n_; ++i) {
    double p = phi[1][i], d = 0.0;
    for (int j = 2; j <= Kp1; ++j) {
      p += phi[j][i];
      d += gamma[j] * phi[j][i];
    }
    predicted[i] = p;
    prime[i] = d;
    known[i] = d - cj * p;
    const double r = p * inverse[i];
    sum += r * r;
  }
  predictedNorm_ = n_ == 0 ? 0.0 : std::sqrt(sum / n_);
}

void Integrator::predict() {
  switch (k_ + 1) {
    case 2:
      return predictWith<2>();
    case 3:
      return predictWith<3>();
    case 4:
      return predictWith<4>();
    case 5:
      return predictWith<5>();
    default:
      return predictWith<6>();
  }
}

double Integrator::applyCorrection(double scale, double& settled) {
  double sum = 0.0, differentialSum = 0.0;
  for (int i = 0; i < n_; ++i) {
    const double d = delta_[i] * scale;
    delta_[i] = d;
    y_[i] -= d;
    e_[i] -= d;
    const double r = d * inverseWeights_[i];
    sum += r * r;
    if (isDifferential_[static_cast<std::size_t>(i)]) differentialSum += r * r;
  }
  settled = differentialIndex_.empty()
                ? 0.0
                : std::sqrt(differentialSum / static_cast<double>(differentialIndex_.size()));
  return n_ == 0 ? 0.0 : std::sqrt(sum / n_);
}

Integrator::Iterations Integrator::iterate(double tNew, double predictedNorm, Newton& newton,
                                           Attempt& result) {
  y_ = yPredicted_;
  e_.setZero();
  newton.fresh = false;
  double firstNorm = 0.0;
  int base = 0;  // the iteration of the factorisation in use, or 0
  for (int m = 0; m < settings_.maxNewtonIterations; ++m) {
    ++statistics_.newtonIterations;
    const Evaluation evaluation = problem_.evaluate({tNew, h_, cj_, m}, y_, betaTerm_);
    if (evaluation.outcome != StepOutcome::Accepted) {
      result.outcome = evaluation.outcome;
      result.proposedStep = evaluation.proposedStep;
      result.rejectedBy = evaluation.rejectedBy;
      return Iterations::Rejected;
    }
    delta_ = problem_.residual();
    if (!delta_.allFinite()) {
      result.overflow = true;
      return Iterations::Stalled;
    }
    // A zone change within the iterations changes the matrix too: a new factorisation then,
    // and the contraction is measured from it.
    if ((m == 0 && (!factorised_ || refactor_)) || problem_.matrixChange() > kMatrixDrift) {
      ++statistics_.factorizations;
      factorised_ = linear_.factorize(problem_.matrix());
      statistics_.linearSolver = linear_.kind();
      if (!factorised_) return Iterations::Stalled;
      problem_.keepMatrix();
      cjOld_ = cj_;
      refactor_ = false;
      rate_ = kFreshRate;
      newton.fresh = true;
      base = m;
    }
    linear_.solve(delta_);
    // Scaling by 1 changes nothing, so a fresh matrix's correction is left as it is.
    const double scale = cj_ != cjOld_ ? 2.0 / (1.0 + cj_ / cjOld_) : 1.0;
    const double norm = applyCorrection(scale, newton.settledNorm);
    if (!std::isfinite(norm)) {
      // A correction beyond the range of double leaves the state no longer finite.
      result.overflow = !delta_.allFinite();
      return Iterations::Stalled;
    }
    newton.lastIteration = m;
    bool converged = false;
    if (m == base) {
      firstNorm = norm;
      converged = norm <= 100.0 * kRoundoff * predictedNorm;
    } else {
      const double rho = std::pow(norm / firstNorm, 1.0 / (m - base));
      // An element settles its zone in the first iterations, so the second correction may be
      // larger than the first: the contraction is judged from the third on.
      if (m - base > 1 && rho > kRateLimit) return Iterations::Stalled;
      rate_ = rho < 1.0 ? rho / (1.0 - rho) : kFreshRate;
    }
    if (converged || rate_ * norm <= kNewtonTolerance) {
      newton.norm = norm;
      return Iterations::Converged;
    }
  }
  return Iterations::Stalled;
}

bool Integrator::correct(double tNew, Attempt& result) {
  const double predictedNorm = predictedNorm_;
  // A step at or below the minimum step may end where an element's law changes, its solution on
  // the limit itself: the iterations then alternate between the two laws, the algebraic unknowns
  // (the element's force) jumping while the positions and velocities stand still. The element
  // takes such an event at the minimum step, so the host does too once the differential unknowns
  // have settled within their error tolerance, as a step at the minimum is taken even above it
  // (a force jump across the limit swings the velocities by up to jump · h / mass); else the run
  // could not go on.
  const bool atMinimum = atMinimumStep();
  Newton newton;
  for (bool renewed = false;; renewed = true) {
    const Iterations end = iterate(tNew, predictedNorm, newton, result);
    if (end == Iterations::Rejected) return false;
    if (end == Iterations::Converged)
      return newton.norm <= kCommitTolerance || commit(tNew, newton.lastIteration + 1, result);
    // An old matrix may be the reason: try once more with a fresh one before giving up the step.
    // Equations that overflow stop before the matrix is renewed, and a fresh one would not help.
    if (newton.fresh || !factorised_ || renewed || result.overflow) break;
    refactor_ = true;
  }
  refactor_ = true;
  if (atMinimum && !result.overflow && newton.settledNorm <= kCommitTolerance && y_.allFinite()) {
    ++statistics_.settledAtMinimum;
    return commit(tNew, newton.lastIteration + 1, result);
  }
  result.outcome = StepOutcome::RejectedByConvergence;
  return false;
}

bool Integrator::commit(double tNew, int iteration, Attempt& result) {
  ++statistics_.commitEvaluations;
  const Evaluation evaluation = problem_.evaluate({tNew, h_, cj_, iteration, true}, y_, betaTerm_);
  if (evaluation.outcome == StepOutcome::Accepted) return true;
  result.outcome = evaluation.outcome;
  result.proposedStep = evaluation.proposedStep;
  result.rejectedBy = evaluation.rejectedBy;
  return false;
}

bool Integrator::estimateError() {
  const int kp1 = k_ + 1;
  // The norms of e, e + phi_{k+1} and e + phi_{k+1} + phi_k in one pass.
  const double* e = e_.data();
  const double* next = phi_[static_cast<std::size_t>(kp1)].data();
  const double* last = phi_[static_cast<std::size_t>(k_)].data();
  double sum = 0.0, sumKm1 = 0.0, sumKm2 = 0.0;
  for (int i : differentialIndex_) {
    const double w = inverseWeights_[i];
    const double a = e[i] * w;
    sum += a * a;
    if (k_ > 1) {
      const double t = next[i] + e[i];
      const double b = t * w;
      sumKm1 += b * b;
      if (k_ > 2) {
        const double c = (t + last[i]) * w;
        sumKm2 += c * c;
      }
    }
  }
  const double count = static_cast<double>(differentialIndex_.size());
  auto rms = [count](double s) { return count == 0.0 ? 0.0 : std::sqrt(s / count); };
  const double norm = rms(sum);
  errorK_ = sigma_[kp1] * norm;
  termK_ = kp1 * errorK_;
  est_ = errorK_;
  kNew_ = k_;
  if (k_ > 1) {
    errorKm1_ = sigma_[k_] * rms(sumKm1);
    termKm1_ = k_ * errorKm1_;
    bool lower;
    if (k_ > 2) {
      const double termKm2 = (k_ - 1) * sigma_[k_ - 1] * rms(sumKm2);
      // The lower orders' terms falling as fast as order k's: the higher differences are noise.
      lower = std::max(termKm1_, termKm2) <= termK_;
    } else {
      lower = termKm1_ <= 0.5 * termK_;
    }
    if (lower) {
      kNew_ = k_ - 1;
      est_ = errorKm1_;
    }
  }
  return ck_ * norm <= 1.0;
}

Integrator::Attempt Integrator::attempt(double tNew) {
  Attempt result;
  if (!correct(tNew, result)) return result;
  const bool atMinimum = atMinimumStep();
  const bool passed = estimateError();
  if (!started_ || passed) return result;
  if (atMinimum) {
    ++statistics_.acceptedAboveTolerance;
    return result;
  }
  result.outcome = StepOutcome::RejectedByError;
  return result;
}

Integrator::OrderChange Integrator::orderChange(int kDiff, double& errorKp1) {
  const int kp1 = k_ + 1, kp2 = k_ + 2, km1 = k_ - 1;
  if (kNew_ == km1 || k_ == settings_.maxOrder) rising_ = false;
  if (rising_) return OrderChange::Raise;
  if (kNew_ == km1) return OrderChange::Lower;
  if (k_ < settings_.maxOrder && kp1 < ns_ && kDiff != 1) {
    delta_ = e_ - phi_[kp2];
    const double termKp1 = weightedNorm(delta_, true);
    errorKp1 = termKp1 / (k_ + 2);
    if (k_ > 1) {
      if (termKm1_ <= std::min(termK_, termKp1)) return OrderChange::Lower;
      if (termKp1 < termK_) return OrderChange::Raise;
    } else if (termKp1 < 0.5 * termK_) {
      return OrderChange::Raise;
    }
  }
  return OrderChange::Keep;
}

double Integrator::nextStep(OrderChange change, double errorKp1) {
  const int kp1 = k_ + 1, km1 = k_ - 1;
  if (!started_) return 2.0 * h_;  // the first step knows no error; the start-up doubling goes on
  if (rising_ && k_ <= 2) {
    k_ = kp1;
    return 2.0 * h_;
  }
  // From order 3 on the start-up raises the order only and lets the error choose the step: a run
  // of doubled steps at a higher order is not zero-stable and amplifies rounding errors by a
  // factor of 30 a step.
  if (rising_) change = OrderChange::Raise, errorKp1 = est_;
  if (change == OrderChange::Raise) {
    k_ = kp1;
    est_ = errorKp1;
  } else if (change == OrderChange::Lower) {
    k_ = km1;
    est_ = errorKm1_;
  }
  const double r = std::pow(2.0 * est_ + 1e-4, -1.0 / (k_ + 1));
  if (r >= 2.0) return 2.0 * h_;
  if (r <= 1.0) return h_ * std::max(0.5, std::min(0.9, r));
  return h_;
}

template <int Kp1, bool Extend>
void Integrator::addToHistoryWith() {
  double* phi[Kp1 + 2] = {};
  for (int j = 1; j <= (Extend ? Kp1 + 1 : Kp1); ++j)
    phi[j] = phi_[static_cast<std::size_t>(j)].data();
  const double* correction = e_.data();
  for (int i = 0; i < n_; ++i) {
    const double e = correction[i];
    if (Extend) phi[Kp1 + 1][i] = e;
    double next = phi[Kp1][i] + e;
    phi[Kp1][i] = next;
    for (int j = Kp1 - 1; j >= 1; --j) {
      next = phi[j][i] + next;
      phi[j][i] = next;
    }
  }
}

void Integrator::addToHistory() {
  const int kp1 = kOld_ + 1, kp2 = kOld_ + 2;
  const bool extend = kOld_ < settings_.maxOrder;
  switch (kp1 * 2 + (extend ? 1 : 0)) {
    case 5:
      addToHistoryWith<2, true>();
      break;
    case 4:
      addToHistoryWith<2, false>();
      break;
    case 7:
      addToHistoryWith<3, true>();
      break;
    case 6:
      addToHistoryWith<3, false>();
      break;
    case 9:
      addToHistoryWith<4, true>();
      break;
    case 8:
      addToHistoryWith<4, false>();
      break;
    case 11:
      addToHistoryWith<5, true>();
      break;
    case 10:
      addToHistoryWith<5, false>();
      break;
    default:
      addToHistoryWith<6, false>();
      break;
  }
  if (!started_) {
    // The first correction stands for h y'(0), not for a second difference.
    if (extend) phi_[static_cast<std::size_t>(kp2)].setZero();
    started_ = true;
  }
}

void Integrator::acceptStep(double tNew) {
  const int kDiff = k_ - kOld_;
  kOld_ = k_;
  hOld_ = h_;
  ++statistics_.stepsAtOrder[static_cast<std::size_t>(k_)];
  double errorKp1 = 0.0;
  const OrderChange change = orderChange(kDiff, errorKp1);
  const double hNew = nextStep(change, errorKp1);
  addToHistory();
  t_ = tNew;
  h_ = hNew;
  for (int i = 0; i < n_; ++i) {
    yPrime_[i] = cj_ * y_[i] + betaTerm_[i];
    inverseWeights_[i] =
        1.0 / (settings_.relativeTolerance * std::abs(y_[i]) + settings_.absoluteTolerance);
  }
  problem_.accept();
}

void Integrator::restoreHistory() {
  const int kp1 = k_ + 1;
  for (int j = ns_ + 1; j <= kp1; ++j) phi_[j] /= beta_[j];
  for (int i = 2; i <= kp1; ++i) psi_[i - 1] = psi_[i] - h_;
}

void Integrator::fail(double t, const std::string& reason) const {
  throw SimulationError(reason + " at t = " + timeText(t) + " s");
}

void Integrator::start() {
  end_ = settings_.endTime;
  outputCount_ = 1;
  t_ = 0.0;
  startFrom(problem_.initialState());
}

void Integrator::startFrom(const Eigen::VectorXd& y) {
  h_ = settings_.initialStep > 0.0 ? settings_.initialStep
                                   : std::clamp(end_ * 1e-6, settings_.minStep, settings_.maxStep);
  phi_[1] = y;
  for (std::size_t j = 2; j < phi_.size(); ++j) phi_[j].setZero();
  psi_.fill(0.0);
  psi_[1] = h_;
  k_ = 1;
  kOld_ = 0;
  hOld_ = 0.0;
  ns_ = 0;
  rising_ = true;
  started_ = false;
  factorised_ = false;
  refactor_ = true;
  for (int i = 0; i < n_; ++i)
    inverseWeights_[i] =
        1.0 / (settings_.relativeTolerance * std::abs(phi_[1][i]) + settings_.absoluteTolerance);
}

void Integrator::count(double tNew, double taken) {
  ++statistics_.accepted;
  if (taken < statistics_.smallestStep) {
    statistics_.smallestStep = taken;
    statistics_.smallestStepTime = tNew;
  }
  statistics_.largestStep = std::max(statistics_.largestStep, taken);
}

bool Integrator::record(double tNew, double taken, bool landing, double target) {
  count(tNew, taken);
  const bool isOutput = landing && target == outputTime(outputCount_);
  if (isOutput) ++outputCount_;
  return isOutput || tNew >= end_;
}

void Integrator::retreat(const Attempt& a, double tNew, int& errorFailures) {
  restoreHistory();
  const bool atMinimum = atMinimumStep();
  bool restart = false;
  switch (a.outcome) {
    case StepOutcome::RejectedByElement:
      ++statistics_.rejectedByElement;
      if (atMinimum)
        fail(tNew, "element '" + a.rejectedBy + "' asked to repeat a step of the minimum size " +
                       timeText(settings_.minStep) + " s");
      // A proposal that does not shrink the step would repeat the same attempt for ever.
      h_ = a.proposedStep > 0.0 && a.proposedStep < h_ ? a.proposedStep : 0.25 * h_;
      // The element changes its law within the step: the differences from before do not
      // continue beyond it, so the method starts again from order 1 and works its way up.
      k_ = 1;
      restart = true;
      break;
    case StepOutcome::RejectedByConvergence:
      ++statistics_.rejectedByConvergence;
      if (atMinimum)
        fail(tNew, a.overflow ? "the equations or their solution are no longer finite numbers (an "
                                "overflow beyond the range of double) at the minimum step"
                              : "Newton iterations do not converge at the minimum step");
      h_ *= 0.25;
      break;
    default:
      ++statistics_.rejectedByError;
      ++errorFailures;
      if (errorFailures == 1) {
        k_ = kNew_;
        const double r = 0.9 * std::pow(2.0 * est_ + 1e-4, -1.0 / (k_ + 1));
        h_ *= std::clamp(r, 0.25, 0.9);
      } else {
        // Repeated failures: the differences are no guide any more.
        k_ = errorFailures == 2 ? kNew_ : 1;
        h_ *= 0.25;
      }
      break;
  }
  rising_ = restart;
  if (!std::isfinite(h_)) fail(tNew, "the step size is no longer a finite number");
  // A step that the host counts as the minimum is the minimum: an element compares the step it is
  // given with the minimum step and would reject one a rounding above it once more.
  if (atMinimumStep()) h_ = settings_.minStep;
}

double Integrator::step(double target, bool& landed, const RejectionObserver& onRejected) {
  int errorFailures = 0;
  for (int attempts = 1;; ++attempts) {
    if (attempts > kAttemptsAtOnePoint)
      fail(t_, "more than " + std::to_string(kAttemptsAtOnePoint) +
                   " attempts at one step, none of them accepted");
    double size = h_;
    const bool landing = plan(t_, target, size);
    h_ = size;
    const double tNew = landing ? target : t_ + h_;
    // Far out on the time axis a step below the spacing of doubles ends where it began.
    if (!(tNew > t_))
      fail(t_, "a step of " + timeText(h_) + " s no longer advances the time in double precision");
    setCoefficients();
    predict();
    const Attempt a = attempt(tNew);
    if (a.outcome == StepOutcome::Accepted) {
      const double taken = h_;
      acceptStep(tNew);
      landed = landing;
      return taken;
    }
    if (onRejected) onRejected(t_, h_, a.outcome);
    retreat(a, tNew, errorFailures);
  }
}

void Integrator::run(const Observer& onAccepted, const RejectionObserver& onRejected) {
  start();
  while (t_ < end_) {
    double target = outputTime(outputCount_);
    if (target <= t_) target = end_;
    bool landed = false;
    const double taken = step(target, landed, onRejected);
    const bool sample = record(t_, taken, landed, target);
    onAccepted(t_, taken, y_, yPrime_, sample);
  }
}

void Integrator::begin() {
  start();
  y_ = phi_[1];
}

void Integrator::advance(double target, const Observer& onAccepted,
                         const RejectionObserver& onRejected) {
  while (t_ < target) {
    bool landed = false;
    const double taken = step(target, landed, onRejected);
    count(t_, taken);
    onAccepted(t_, taken, y_, yPrime_, landed);
  }
}

void Integrator::restart() {
  if (!started_) return;  // nothing to forget yet
  startFrom(y_);
}

}  // namespace trelvo::sim
