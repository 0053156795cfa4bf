// The energy account fed from the run: the elements' laws and forces read through their outputs,
// the nodes' velocities from the unknowns, the applied forces from the scenario.
#include "run/energy_watch.h"

#include <cmath>

namespace trelvo::sim {

namespace {

// The outputs the account reads of each element, in the order of ElementReading.
constexpr const char* kReadings[] = {"DS", "DV", "DF", "FSTF", "FFRC", "FEXT_VAL"};

}  // namespace

EnergyWatch::EnergyWatch(const Scenario& s, Instances& instances, const std::vector<double>& ds0)
    : scenario_(s), instances_(instances), account_(nodes(s), elements(s, instances, ds0)) {
  for (const auto& instance : instances.owned) {
    std::array<int, 6> indices{};
    for (std::size_t i = 0; i < indices.size(); ++i)
      indices[i] = instance->lookupOutput(kReadings[i]);
    outputs_.push_back(indices);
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
  read(instances_.owned);
  account_.step(h, velocities_, forces_, readings_);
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
  std::vector<EnergyAccount::Element> result;
  for (std::size_t e = 0; e < s.elements.size(); ++e) {
    ElementInstance& instance = *instances.owned[e];
    auto value = [&](const char* name) {
      const int index = instance.lookupOutput(name);
      return index != 0 ? instance.readOutput(index) : 0.0;
    };
    RigidityLaws laws;
    laws.c = value("C");
    laws.cmul = value("CMUL");
    laws.cexp = value("CEXP");
    laws.cpgr = value("CPGR");
    laws.cdgr = value("CDGR");
    laws.dsbklu = value("DSBKLU");
    laws.dsbkll = value("DSBKLL");
    laws.cbkl = value("CBKL");
    laws.dsstpu = value("DSSTPU");
    laws.dsstpl = value("DSSTPL");
    laws.cstp = value("CSTP");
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
