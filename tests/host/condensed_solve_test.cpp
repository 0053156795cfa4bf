// The Newton systems of real networks solved with each element's internal unknowns eliminated
// first, against the same systems solved whole: every example, a chain (band), a star of legs on a
// hub (band with a border) and a mesh (sparse LU), each at the initial state and at a disturbed
// one, at a large and a small integration coefficient.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "element/element_instance.h"
#include "host_test_support.h"
#include "run/network.h"
#include "run/scenario_names.h"
#include "scenario/initial_state.h"
#include "solver/condensing_solver.h"
#include "solver/linear_solver.h"

namespace trelvo::sim::testing {
namespace {

// A scenario's network as a run builds it: the component loaded, every instance initialised.
class BuiltNetwork {
 public:
  explicit BuiltNetwork(const Scenario& s)
      : names_(s.quantities, s.curves), services_(names_), component_(componentPath(), &services_) {
    const Catalogue& catalogue = component_.catalogue;
    std::unordered_map<std::string, int> nodeIndex;
    for (std::size_t n = 0; n < s.nodes.size(); ++n)
      nodeIndex[s.nodes[n].name] = static_cast<int>(n);
    std::vector<std::vector<int>> pinNodes;
    std::vector<double> ds0;
    std::vector<ElementInstance*> elements;
    for (const ScenarioElement& element : s.elements) {
      std::vector<int> pins(catalogue.pins.size(), -1);
      for (const PinConnection& pin : element.pins)
        pins[static_cast<std::size_t>(catalogue.pinPosition(pin.pin))] = nodeIndex.at(pin.node);
      pinNodes.push_back(pins);
      instances_.push_back(std::make_unique<ElementInstance>(
          component_.library, services_, element.name, component_.info.instanceSize));
      instances_.back()->parseParameters(parameterText(element, catalogue));
      instances_.back()->initialize(0.0);
      ds0.push_back(instances_.back()->initialValues()[TRELVO1_X_DS]);
      elements.push_back(instances_.back().get());
    }
    const InitialPositions start = initialPositions(s, pinNodes, ds0);
    network_ = std::make_unique<Network>(s, elements, pinNodes, start.position);
  }
  Network& network() { return *network_; }

 private:
  ScenarioNames names_;
  HostServices services_;
  SharedComponent component_;
  std::vector<std::unique_ptr<ElementInstance>> instances_;
  std::unique_ptr<Network> network_;
};

std::string chainOf(int masses) {
  std::string toml = "[solver]\nend_time = 0.05\n[[node]]\nname = \"n0\"\nkind = \"fixed\"\n";
  for (int i = 1; i <= masses; ++i) {
    const std::string n = std::to_string(i), before = std::to_string(i - 1);
    toml += "[[node]]\nname = \"n" + n + "\"\nkind = \"mass\"\nmass = 1\nvelocity = 0.1\n";
    toml += "[[element]]\nname = \"e" + n + "\"\npins = { TR1 = \"n" + n + "\", TR2 = \"n" +
            before + "\" }\nparameters = { C = 1e4, KVSC = 1 }\n";
  }
  return toml;
}

// A hub on a wall with a mass on each of its legs; the legs' elements have play and progressive
// laws, so that their coefficients are zero and the force stands in the right-hand side.
std::string starOf(int legs) {
  std::string toml =
      "[solver]\nend_time = 0.05\n[[node]]\nname = \"wall\"\nkind = \"fixed\"\n[[node]]\nname = "
      "\"hub\"\nkind = \"mass\"\nmass = 5\nvelocity = 0.1\n[[element]]\nname = \"anchor\"\npins = "
      "{ TR1 = \"hub\", TR2 = \"wall\" }\nparameters = { C = 1e3, KVSC = 2 }\n";
  for (int i = 0; i < legs; ++i) {
    const std::string leg = "m" + std::to_string(i);
    toml += "[[node]]\nname = \"" + leg +
            "\"\nkind = \"mass\"\nmass = 0.2\n[[element]]\nname = \"e" + std::to_string(i) +
            "\"\npins = { TR1 = \"" + leg +
            "\", TR2 = \"hub\" }\nparameters = { C = 100, CPGR = 50, KVSC = 0.5, DSBKLU = 1e-3, "
            "DSBKLL = -1e-3 }\n";
  }
  return toml;
}

// Masses joined to two far ones each, and to a wall: no ordering brings them within a band.
std::string meshOf(int masses) {
  std::string toml = "[solver]\nend_time = 0.05\n[[node]]\nname = \"wall\"\nkind = \"fixed\"\n";
  int e = 0;
  auto element = [&](int a, const std::string& b) {
    toml += "[[element]]\nname = \"e" + std::to_string(e++) + "\"\npins = { TR1 = \"m" +
            std::to_string(a) + "\", TR2 = \"" + b + "\" }\nparameters = { C = 1e3, KVSC = 0.3 }\n";
  };
  for (int i = 0; i < masses; ++i)
    toml += "[[node]]\nname = \"m" + std::to_string(i) +
            "\"\nkind = \"mass\"\nmass = 1\nvelocity = " + std::to_string(0.01 * (i % 7)) + "\n";
  for (int i = 0; i < masses; ++i) {
    element(i, "m" + std::to_string((7 * i + 3) % masses));
    element(i, "m" + std::to_string((13 * i + 5) % masses));
  }
  element(0, "wall");
  return toml;
}

struct NetworkCase {
  std::string name;
  Scenario scenario;
  LinearSolver::Kind kind;  // of the reduced system
};
void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.name; }

std::vector<NetworkCase> networkCases() {
  std::vector<NetworkCase> cases;
  for (const char* example :
       {"backlash_contact.toml", "characteristic_curve.toml", "end_stop.toml",
        "external_sine_force.toml", "gear_backlash_sine.toml", "linear_oscillator.toml",
        "progressive_spring.toml", "second_step.toml", "two_mass_chain.toml"})
    cases.push_back({example, loadScenarioFile(examplePath(example)), LinearSolver::Kind::Dense});
  cases.push_back(
      {"chain of 40", parseScenario(chainOf(40), "chain.toml"), LinearSolver::Kind::Banded});
  cases.push_back({"star of 40 legs", parseScenario(starOf(40), "star.toml"),
                   LinearSolver::Kind::BorderedBand});
  cases.push_back(
      {"mesh of 40", parseScenario(meshOf(40), "mesh.toml"), LinearSolver::Kind::Sparse});
  return cases;
}

// A reproducible value in [-1, 1).
struct Values {
  std::uint64_t state;
  double next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1p-52 - 1.0;
  }
};

class CondensedSolve : public ::testing::TestWithParam<NetworkCase> {};

// The condensed and the whole solve of the same system agree to a few roundings of the solution's
// size, and the condensed one leaves a residual at rounding level: a block left out of the
// back-substitution, or a term of the outside equations lost, shows at once.
TEST_P(CondensedSolve, AgreesWithTheWholeSolveOfTheNetworksSystem) {
  const NetworkCase& c = GetParam();
  BuiltNetwork built(c.scenario);
  Network& network = built.network();
  const int n = network.size();
  Values v{2024};
  int elementUnknowns = 0;
  for (const PlacedElement& placed : network.elements())
    elementUnknowns += static_cast<int>(placed.unknown.size()) - placed.pins;
  for (const double alpha : {1e6, 50.0})
    for (const double disturbance : {0.0, 1e-3}) {
      Eigen::VectorXd y = network.initialState(), beta(n);
      for (int i = 0; i < n; ++i) {
        y[i] += disturbance * v.next();
        beta[i] = alpha * disturbance * v.next();
      }
      const double minimum = c.scenario.solver.minStep;
      const Evaluation e = network.evaluate({0.0, minimum, alpha, 0}, y, beta);
      ASSERT_EQ(e.outcome, StepOutcome::Accepted) << c.name;
      const Eigen::SparseMatrix<double>& a = network.matrix();
      CondensingSolver condensed(0);  // whatever the size
      condensed.analyse(a, network.condensable());
      // By default a system small enough for a dense LU is solved whole.
      CondensingSolver byDefault;
      byDefault.analyse(a, network.condensable());
      EXPECT_EQ(byDefault.eliminated(), n <= LinearSolver::kDenseLimit ? 0 : elementUnknowns)
          << c.name;
      LinearSolver whole;
      whole.analyse(a);
      ASSERT_TRUE(condensed.factorize(a)) << c.name;
      ASSERT_TRUE(whole.factorize(a)) << c.name;
      EXPECT_TRUE(condensed.condensed()) << c.name;
      EXPECT_EQ(condensed.eliminated(), elementUnknowns) << c.name;
      EXPECT_EQ(condensed.kind(), c.kind) << c.name;
      Eigen::VectorXd b(n);
      for (int i = 0; i < n; ++i) b[i] = v.next();
      Eigen::VectorXd x = b, reference = b;
      condensed.solve(x);
      whole.solve(reference);
      const std::string where = c.name + ", alpha " + std::to_string(alpha) + ", disturbance " +
                                std::to_string(disturbance);
      EXPECT_LE((x - reference).lpNorm<Eigen::Infinity>(),
                1e-12 * reference.lpNorm<Eigen::Infinity>())
          << where;
      EXPECT_LE((a * x - b).lpNorm<Eigen::Infinity>(),
                1e-14 * (a.cwiseAbs() * x.cwiseAbs() + b.cwiseAbs()).lpNorm<Eigen::Infinity>())
          << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, CondensedSolve, ::testing::ValuesIn(networkCases()),
                         [](const ::testing::TestParamInfo<NetworkCase>& info) {
                           std::string name;
                           for (char ch : info.param.name)
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

}  // namespace
}  // namespace trelvo::sim::testing
