// The rigidity laws and their potentials are written here again, in closed form from the laws'
// definitions, on purpose: the host reaches the component only through its five exports, and
// these formulas are an independent check of the element's forces and stored energy, not a copy
// of its code. Whatever the element's FSTF holds beyond them (a characteristic curve, a second
// step's edge force, its limits) is integrated along DS from the element's own outputs.
#include "run/energy.h"

#include <cmath>
#include <limits>

namespace trelvo::sim {

namespace {

double signOf(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }

double guardedPower(double base, double exponent) {
  if (base == 0.0) return exponent == 0.0 ? 1.0 : 0.0;
  if (exponent > 0.0) return std::pow(base, exponent);
  if (exponent < 0.0) return 1.0 / std::pow(base, -exponent);
  return 1.0;
}

}  // namespace

bool RigidityLaws::secondStep() const {
  const bool on = dsstpu > 0 || dsstpl < 0;
  // A second step that does not enclose the backlash is switched off.
  return on && (!backlash() || (dsbklu <= dsstpu && dsstpl <= dsbkll));
}

// The regular laws beyond a zone limit (0 and 0 without backlash), each starting from the zone's
// force limit * rigidity: the linear law alone, or the sum of the nonlinear ones that are on.
double RigidityLaws::regularForce(double x, double limit, double rigidity) const {
  const double zoneForce = limit * rigidity;
  const bool polynomial = cmul != 0.0, progressive = cpgr > 0.0, degressive = cdgr > 0.0;
  if (!polynomial && !progressive && !degressive) return (x - limit) * c + zoneForce;
  double f = 0.0;
  if (polynomial && cmul >= 0.0) {
    const double h = std::abs(x) - std::abs(limit);
    f += signOf(x) * (h * c + guardedPower(std::abs(h), cexp) * cmul) + zoneForce;
  }
  if (progressive) f += c / cpgr * std::sinh((x - limit) * cpgr) + zoneForce;
  if (degressive) f += c / cdgr * std::asinh((x - limit) * cdgr) + zoneForce;
  return f;
}

// The integral of regularForce from the limit to x, for x at or beyond the limit.
double RigidityLaws::regularEnergy(double x, double limit, double rigidity) const {
  const double zoneWork = limit * rigidity * (x - limit);
  const bool polynomial = cmul != 0.0, progressive = cpgr > 0.0, degressive = cdgr > 0.0;
  if (!polynomial && !progressive && !degressive)
    return 0.5 * c * (x - limit) * (x - limit) + zoneWork;
  double e = 0.0;
  if (polynomial && cmul >= 0.0) {
    // sign(x) (c h + m h^p) with h = |x| - |limit| >= 0 growing away from the limit.
    const double h = std::abs(x) - std::abs(limit);
    const double power = cexp == -1.0 ? std::log(h) : std::pow(h, cexp + 1.0) / (cexp + 1.0);
    e += 0.5 * c * h * h + cmul * power + zoneWork;
  }
  if (progressive) {
    const double u = (x - limit) * cpgr;
    e += c / (cpgr * cpgr) * (std::cosh(u) - 1.0) + zoneWork;
  }
  if (degressive) {
    const double u = (x - limit) * cdgr;
    e += c / (cdgr * cdgr) * (u * std::asinh(u) - std::sqrt(u * u + 1.0) + 1.0) + zoneWork;
  }
  return e;
}

double RigidityLaws::innerForce(double x) const {
  if (!backlash()) return regularForce(x, 0.0, 0.0);
  if (x >= dsbklu) return regularForce(x, dsbklu, cbkl);
  if (x <= dsbkll) return regularForce(x, dsbkll, cbkl);
  return cbkl * x;
}

// An antiderivative of innerForce, continuous across the backlash limits.
double RigidityLaws::innerEnergy(double x) const {
  if (!backlash()) return regularEnergy(x, 0.0, 0.0);
  if (x >= dsbklu) return 0.5 * cbkl * dsbklu * dsbklu + regularEnergy(x, dsbklu, cbkl);
  if (x <= dsbkll) return 0.5 * cbkl * dsbkll * dsbkll + regularEnergy(x, dsbkll, cbkl);
  return 0.5 * cbkl * x * x;
}

double RigidityLaws::force(double x) const {
  if (secondStep()) {
    // Beyond a second-step limit CSTP carries on from the force reached at the limit.
    if (x >= dsstpu) return (x - dsstpu) * cstp + innerForce(dsstpu);
    if (x <= dsstpl) return (x - dsstpl) * cstp + innerForce(dsstpl);
  }
  return innerForce(x);
}

double RigidityLaws::antiderivative(double v) const {
  if (secondStep()) {
    if (v >= dsstpu)
      return innerEnergy(dsstpu) + 0.5 * cstp * (v - dsstpu) * (v - dsstpu) +
             innerForce(dsstpu) * (v - dsstpu);
    if (v <= dsstpl)
      return innerEnergy(dsstpl) + 0.5 * cstp * (v - dsstpl) * (v - dsstpl) +
             innerForce(dsstpl) * (v - dsstpl);
  }
  return innerEnergy(v);
}

EnergyAccount::EnergyAccount(std::vector<Node> nodes, std::vector<Element> elements)
    : nodes_(std::move(nodes)),
      elements_(std::move(elements)),
      accounts_(elements_.size()),
      kinetic_(nodes_.size(), 0.0) {
  for (Element& element : elements_) element.zeroEnergy = element.laws.antiderivative(0.0);
}

double EnergyAccount::nodePower(const std::vector<double>& velocity,
                                const std::vector<double>& force) const {
  double p = 0.0;
  for (std::size_t n = 0; n < nodes_.size(); ++n)
    if (nodes_[n].mass > 0) p += force[n] * velocity[n];
  return p;
}

// What prescribed nodes deliver to the element at its pins.
double EnergyAccount::drivePowerOf(const Element& element, const ElementReading& r,
                                   const std::vector<double>& velocity) const {
  double p = 0.0;
  if (nodes_[static_cast<std::size_t>(element.tr1)].prescribed)
    p += r.df * velocity[static_cast<std::size_t>(element.tr1)];
  if (nodes_[static_cast<std::size_t>(element.tr2)].prescribed)
    p -= r.df * velocity[static_cast<std::size_t>(element.tr2)];
  return p;
}

void EnergyAccount::start(const std::vector<double>& velocity, const std::vector<double>& force,
                          const std::vector<ElementReading>* readings) {
  for (std::size_t n = 0; n < nodes_.size(); ++n)
    kinetic_[n] = 0.5 * nodes_[n].mass * velocity[n] * velocity[n];
  for (std::size_t e = 0; e < elements_.size(); ++e) {
    ElementAccount& a = accounts_[e];
    a = ElementAccount{};
    a.lastDs = elements_[e].ds0;
    a.stored = elements_[e].laws.energy(elements_[e].ds0);
    a.frictionPower = a.externalPower = std::numeric_limits<double>::quiet_NaN();
    if (readings == nullptr) continue;
    const ElementReading& r = (*readings)[e];
    a.frictionPower = r.ffrc * r.dv;
    a.externalPower = -r.fext * r.dv;
    a.drivePower = drivePowerOf(elements_[e], r, velocity);
    a.lastForceResidual = r.fstf - elements_[e].laws.force(r.ds);
    a.evaluated = true;
  }
  initialEnergy_ = totalKinetic() + totalStored();
  nodeForcePower_ = nodePower(velocity, force);
  workIn_ = 0.0;
  largestBalanceError_ = 0.0;
}

void EnergyAccount::step(double h, const std::vector<double>& velocity,
                         const std::vector<double>& force,
                         const std::vector<ElementReading>& readings) {
  for (std::size_t n = 0; n < nodes_.size(); ++n)
    kinetic_[n] = 0.5 * nodes_[n].mass * velocity[n] * velocity[n];
  const double nodeForcePower = nodePower(velocity, force);
  workIn_ += 0.5 * (nodeForcePower_ + nodeForcePower) * h;
  nodeForcePower_ = nodeForcePower;

  for (std::size_t e = 0; e < elements_.size(); ++e) {
    const Element& element = elements_[e];
    const ElementReading& r = readings[e];
    ElementAccount& a = accounts_[e];
    const double frictionPower = r.ffrc * r.dv;
    const double externalPower = -r.fext * r.dv;
    const double drivePower = drivePowerOf(element, r, velocity);
    const double residual = r.fstf - element.laws.force(r.ds);
    if (!a.evaluated) {
      // Before the first evaluation the element's forces are not known: the first step holds
      // them at their values at its end.
      a.frictionPower = frictionPower;
      a.externalPower = externalPower;
      a.drivePower = drivePower;
      a.lastForceResidual = residual;
      a.evaluated = true;
    }
    a.frictionWork += 0.5 * (a.frictionPower + frictionPower) * h;
    const double externalWork = 0.5 * (a.externalPower + externalPower) * h;
    a.externalWork += externalWork;
    workIn_ += externalWork + 0.5 * (a.drivePower + drivePower) * h;
    // A characteristic curve, or anything else beyond the closed-form laws, is integrated.
    a.integratedResidual += 0.5 * (a.lastForceResidual + residual) * (r.ds - a.lastDs);
    a.frictionPower = frictionPower;
    a.externalPower = externalPower;
    a.drivePower = drivePower;
    a.lastForceResidual = residual;
    a.lastDs = r.ds;
    a.stored = (element.laws.antiderivative(r.ds) - element.zeroEnergy) + a.integratedResidual;
  }
  largestBalanceError_ = std::max(largestBalanceError_, std::abs(balanceError()));
}

double EnergyAccount::totalKinetic() const {
  double sum = 0.0;
  for (double k : kinetic_) sum += k;
  return sum;
}

double EnergyAccount::totalStored() const {
  double sum = 0.0;
  for (const ElementAccount& a : accounts_) sum += a.stored;
  return sum;
}

double EnergyAccount::dissipated() const {
  double sum = 0.0;
  for (const ElementAccount& a : accounts_) sum += a.frictionWork;
  return sum;
}

double EnergyAccount::balanceError() const {
  return totalKinetic() + totalStored() - initialEnergy_ - workIn_ + dissipated();
}

}  // namespace trelvo::sim
