// The energy account fed from the run: the elements' laws read through their outputs, their state
// and forces taken from what the host holds, the nodes' velocities from the unknowns, the applied
// forces from the scenario.
//
// The element's state outputs DS, DV = V1 - V2 and DF are the values it was handed. Its force
// reaches the host in its equations (the element's row 2): DF = jR DS + jV (x2 - V2) + S, jR and jV
// its two Jacobian coefficients (entries 4 and 9), S the right side of its row 1, x2 the internal
// velocity. A coefficient is nonzero only while its side is purely linear, and then carries that
// side's force whole and S nothing of it: FSTF = jR DS, FFRC = jV (x2 - V2), the very products the
// element forms; with both nonzero, S is the external force FEXT_VAL alone. What the coefficients
// do not give is read through ReadOutput.
#include "run/energy_watch.h"

#include <cmath>
#include <iterator>

namespace trelvo::sim {

namespace {

// The outputs the account reads of each element, in the order of ElementReading.
constexpr const char* kReadings[] = {"DS", "DV", "DF", "FSTF", "FFRC", "FEXT_VAL"};
constexpr std::size_t kFstf = 3, kFfrc = 4, kFext = 5;

// The element's equations as the account reads them: the entries of the two coefficients and the
// row of the explicit force sum.
constexpr std::size_t kRigidityEntry = 4, kViscosityEntry = 9, kForceSumRow = 1;
constexpr int kInternalBalanceRow = 2;

}  // namespace

EnergyWatch::EnergyWatch(const Scenario& s, Instances& instances, const std::vector<double>& ds0,
                         bool fromOutputs)
    : scenario_(s), instances_(instances), account_(nodes(s), elements(s, instances, ds0)) {
  // An output's index is the component's, the same for every instance: looked up once.
  std::array<int, 6> indices{};
  bool found = true;
  if (!instances.owned.empty())
    for (std::size_t i = 0; i < indices.size(); ++i) {
      indices[i] = instances.owned.front()->lookupOutput(kReadings[i]);
      found = found && indices[i] != 0;
    }
  for (std::size_t e = 0; e < instances.owned.size(); ++e) {
    const ElementInstance& instance = *instances.owned[e];
    outputs_.push_back(indices);
    const auto& entries = instance.entries();
    const bool form = instance.unknownCount() == TRELVO1_UNKNOWN_COUNT &&
                      instances.pinNodes[e].size() == 2 && entries.size() > kViscosityEntry &&
                      entries[kRigidityEntry].row == kInternalBalanceRow &&
                      entries[kRigidityEntry].column == TRELVO1_X_DS &&
                      entries[kViscosityEntry].row == kInternalBalanceRow &&
                      entries[kViscosityEntry].column == TRELVO1_X_INTERNAL;
    fromEquations_.push_back(!fromOutputs && found && form ? 1 : 0);
  }
  // Every node of the force's name takes it, valued by the last quantity of its name.
  for (const ScenarioForce& force : s.forces)
    for (std::size_t n = 0; n < s.nodes.size(); ++n) {
      if (s.nodes[n].name != force.node) continue;
      AppliedForce applied{n, force.value.number, nullptr};
      if (force.value.isName)
        for (const HostQuantity& q : s.quantities)
          if (q.name == force.value.name) applied.quantity = &q;
      applied_.push_back(applied);
    }
}

void EnergyWatch::start(const Network& network, const Eigen::VectorXd& y) {
  bool twins = instances_.start.size() == instances_.owned.size();
  for (const auto& twin : instances_.start) twins = twins && twin != nullptr;
  velocities(network, y);
  forces(0.0);
  if (!twins) {
    account_.start(velocities_, forces_);
    return;
  }
  read(instances_.start);
  account_.start(velocities_, forces_, &readings_);
}

void EnergyWatch::step(double t, double h, const Network& network, const Eigen::VectorXd& y) {
  velocities(network, y);
  forces(t);
  take(network);
  account_.step(h, velocities_, forces_, readings_);
}

void EnergyWatch::take(const Network& network) {
  const auto& owned = instances_.owned;
  readings_.resize(owned.size());
  for (std::size_t e = 0; e < owned.size(); ++e) {
    ElementInstance& element = *owned[e];
    const std::array<int, 6>& index = outputs_[e];
    auto output = [&](std::size_t i) { return index[i] != 0 ? element.readOutput(index[i]) : 0.0; };
    ElementReading& r = readings_[e];
    if (!fromEquations_[e]) {
      r = {output(0), output(1), output(2), output(kFstf), output(kFfrc), output(kFext)};
      continue;
    }
    const double* x = network.handedValues(e);
    r.ds = x[TRELVO1_X_DS];
    r.dv = x[TRELVO1_X_V1] - x[TRELVO1_X_V2];
    r.df = x[TRELVO1_X_DF];
    const double jR = element.entries()[kRigidityEntry].value;
    const double jV = element.entries()[kViscosityEntry].value;
    r.fstf = jR != 0.0 ? jR * r.ds : output(kFstf);
    r.ffrc = jV != 0.0 ? jV * (x[TRELVO1_X_INTERNAL] - x[TRELVO1_X_V2]) : output(kFfrc);
    r.fext = jR != 0.0 && jV != 0.0 ? element.rightHandSide()[kForceSumRow] : output(kFext);
  }
}

void EnergyWatch::read(const std::vector<std::unique_ptr<ElementInstance>>& from) {
  readings_.resize(from.size());
  for (std::size_t e = 0; e < from.size(); ++e) {
    double v[6];
    for (std::size_t i = 0; i < 6; ++i)
      v[i] = outputs_[e][i] != 0 ? from[e]->readOutput(outputs_[e][i]) : 0.0;
    readings_[e] = {v[0], v[1], v[2], v[3], v[4], v[5]};
  }
}

std::vector<EnergyAccount::Node> EnergyWatch::nodes(const Scenario& s) {
  std::vector<EnergyAccount::Node> result;
  for (const ScenarioNode& n : s.nodes)
    result.push_back({n.kind == NodeKind::Mass ? n.mass : 0.0, n.kind == NodeKind::Prescribed});
  return result;
}

std::vector<EnergyAccount::Element> EnergyWatch::elements(const Scenario& s, Instances& instances,
                                                          const std::vector<double>& ds0) {
  // The laws' parameters, in the order of the fields below; their indices looked up once.
  constexpr const char* kLaws[] = {"C",      "CMUL", "CEXP",   "CPGR",   "CDGR", "DSBKLU",
                                   "DSBKLL", "CBKL", "DSSTPU", "DSSTPL", "CSTP"};
  std::array<int, std::size(kLaws)> index{};
  if (!instances.owned.empty())
    for (std::size_t i = 0; i < index.size(); ++i)
      index[i] = instances.owned.front()->lookupOutput(kLaws[i]);
  std::vector<EnergyAccount::Element> result;
  for (std::size_t e = 0; e < s.elements.size(); ++e) {
    ElementInstance& instance = *instances.owned[e];
    std::array<double, std::size(kLaws)> v{};
    for (std::size_t i = 0; i < index.size(); ++i)
      v[i] = index[i] != 0 ? instance.readOutput(index[i]) : 0.0;
    RigidityLaws laws;
    laws.c = v[0];
    laws.cmul = v[1];
    laws.cexp = v[2];
    laws.cpgr = v[3];
    laws.cdgr = v[4];
    laws.dsbklu = v[5];
    laws.dsbkll = v[6];
    laws.cbkl = v[7];
    laws.dsstpu = v[8];
    laws.dsstpl = v[9];
    laws.cstp = v[10];
    const double start = std::isfinite(ds0[e]) ? ds0[e] : 0.0;
    result.push_back({laws, instances.pinNodes[e][0], instances.pinNodes[e][1], start});
  }
  return result;
}

void EnergyWatch::velocities(const Network& network, const Eigen::VectorXd& y) {
  velocities_.resize(scenario_.nodes.size());
  for (std::size_t n = 0; n < scenario_.nodes.size(); ++n)
    velocities_[n] = y[network.velocityIndex(static_cast<int>(n))];
}

void EnergyWatch::forces(double t) {
  forces_.assign(scenario_.nodes.size(), 0.0);
  for (const AppliedForce& f : applied_)
    forces_[f.node] += f.quantity != nullptr ? f.quantity->at(t) : f.value;
}

}  // namespace trelvo::sim
