// The sweep sets the element's unknowns directly: V1 = DV, V2 = 0, the internal velocity with V1,
// and DS (and its auxiliary twin) to the swept value, with all derivatives 0. Every point is one
// Evaluate at time k * hmin with step hmin, followed by AcceptStep, so that the element's zones
// follow the sweep. The difference force is recovered from the element's own equations: its rows
// without derivative terms are solved for the unknowns without derivative terms, and the share of
// row 0 (the balance at TR1) is the force.
#include "run/characteristic.h"

#include <Eigen/Dense>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "element/component_library.h"
#include "element/element_catalogue.h"
#include "element/element_instance.h"
#include "run/scenario_names.h"

namespace trelvo::sim {

double differenceForce(const ElementInstance& element, std::vector<double>& x, int pins) {
  const int n = element.unknownCount();
  std::vector<bool> differential(static_cast<std::size_t>(n), false),
      stateRow(static_cast<std::size_t>(n), false);
  for (const LocalEntry& e : element.entries())
    if (e.derivative) {
      differential[static_cast<std::size_t>(e.column)] = true;
      stateRow[static_cast<std::size_t>(e.row)] = true;
    }
  std::vector<int> unknowns, rows;
  for (int i = pins; i < n; ++i) {
    if (!differential[static_cast<std::size_t>(i)]) unknowns.push_back(i);
    if (!stateRow[static_cast<std::size_t>(i)]) rows.push_back(i);
  }
  if (unknowns.size() != rows.size())
    throw std::runtime_error("the element's equations do not determine its force at a given state");
  const Eigen::Index m = static_cast<Eigen::Index>(unknowns.size());
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(m, m);
  Eigen::VectorXd b(m);
  std::vector<int> rowPosition(static_cast<std::size_t>(n), -1),
      unknownPosition(static_cast<std::size_t>(n), -1);
  for (Eigen::Index i = 0; i < m; ++i) {
    rowPosition[static_cast<std::size_t>(rows[static_cast<std::size_t>(i)])] = static_cast<int>(i);
    unknownPosition[static_cast<std::size_t>(unknowns[static_cast<std::size_t>(i)])] =
        static_cast<int>(i);
    b[i] = element.rightHandSide()[static_cast<std::size_t>(rows[static_cast<std::size_t>(i)])];
  }
  for (const LocalEntry& e : element.entries()) {
    const int r = rowPosition[static_cast<std::size_t>(e.row)];
    if (r < 0) continue;
    const int c = unknownPosition[static_cast<std::size_t>(e.column)];
    if (c >= 0)
      a(r, c) += e.value;
    else
      b[r] -= e.value * x[static_cast<std::size_t>(e.column)];
  }
  const Eigen::VectorXd solved = a.fullPivLu().solve(b);
  for (Eigen::Index i = 0; i < m; ++i)
    x[static_cast<std::size_t>(unknowns[static_cast<std::size_t>(i)])] = solved[i];
  double share = -element.rightHandSide()[0];
  for (const LocalEntry& e : element.entries())
    if (e.row == 0) share += e.value * x[static_cast<std::size_t>(e.column)];
  return share;
}

namespace {

double pointOf(const CharacteristicOptions& options, int i) {
  return options.from + (options.to - options.from) * i / (options.points - 1);
}

// The point nearest to where the element starts (DS0, or 0).
int startingPoint(const CharacteristicOptions& options) {
  const bool sweepDS = options.sweep == CharacteristicOptions::Sweep::PositionDifference;
  const double start = sweepDS ? 0.0 : options.fixedPositionDifference;
  int first = 0;
  for (int i = 1; i < options.points; ++i)
    if (std::abs(pointOf(options, i) - start) < std::abs(pointOf(options, first) - start))
      first = i;
  return first;
}

// The component set up for a sweep, which each leg uses with an instance of its own.
struct SweptComponent {
  const CharacteristicOptions& options;
  const ComponentLibrary& component;
  HostServices& services;
  ModelInfo info;
  int pins;
};

// The element's unknowns at a point: V1 = DV, V2 = 0, the internal velocity with V1, DS and its
// auxiliary twin.
void unknownsAt(std::vector<double>& x, double ds, double dv) {
  std::fill(x.begin(), x.end(), 0.0);
  x[TRELVO1_X_V1] = dv;
  x[TRELVO1_X_V2] = 0.0;
  x[TRELVO1_X_INTERNAL] = dv;
  x[TRELVO1_X_DS] = ds;
  x[TRELVO1_X_DS_AUX] = ds;
}

// One leg from point `begin` by `step` to the end of the range, on a fresh instance; its rows go
// into the table.
void sweepLeg(const SweptComponent& swept, int begin, int step, CharacteristicTable& table) {
  const CharacteristicOptions& options = swept.options;
  HostServices& services = swept.services;
  const bool sweepDS = options.sweep == CharacteristicOptions::Sweep::PositionDifference;
  ElementInstance element(swept.component, services, options.instanceName, swept.info.instanceSize);
  element.parseParameters(options.parameterText);
  if (element.unknownCount() < TRELVO1_UNKNOWN_COUNT)
    throw ComponentError("the component's unknowns are not those of a rigidity element");
  element.initialize(0.0);
  // A name the host does not serve is a mistake of the parameter set, not of the sweep.
  if (!services.problems().empty()) throw std::invalid_argument(services.problems().front().text);
  std::vector<int> indices;
  for (const std::string& name : options.outputs) {
    const int index = element.lookupOutput(name);
    if (index == 0) throw std::invalid_argument("the element has no output '" + name + "'");
    indices.push_back(index);
  }

  const std::size_t n = static_cast<std::size_t>(element.unknownCount());
  std::vector<double> x(n), derivatives(n, 0.0);
  int count = 0;
  for (int i = begin; i >= 0 && i < options.points; i += step) {
    const double s = pointOf(options, i);
    unknownsAt(x, sweepDS ? s : options.fixedPositionDifference,
               sweepDS ? options.fixedVelocityDifference : s);
    SolverContext context{};
    context.time = (++count) * options.minimumStep;
    context.step = options.minimumStep;
    context.integrationCoefficient = 1.0 / options.minimumStep;
    context.iterationMarker = 0.0;
    context.minimumStep = options.minimumStep;
    // Named quantities are read at these times, which for a sweep is t = 0 in all but name.
    const auto outcome = element.evaluate(context, x.data(), derivatives.data());
    if (outcome.rejected) throw ComponentError("the element rejected a step at the minimum step");
    if (!services.problems().empty()) throw std::invalid_argument(services.problems().front().text);
    std::vector<double> row{s, differenceForce(element, x, swept.pins)};
    element.acceptStep();
    for (int index : indices) row.push_back(element.readOutput(index));
    table.rows[static_cast<std::size_t>(i)] = std::move(row);
  }
  element.release();
}

}  // namespace

CharacteristicTable sweepCharacteristic(const CharacteristicOptions& options) {
  if (options.points < 2) throw std::invalid_argument("a sweep needs at least 2 points");
  if (!(options.to != options.from)) throw std::invalid_argument("the sweep range is empty");
  if (!(options.minimumStep > 0.0))
    throw std::invalid_argument("the minimum step must be positive");

  std::optional<ComponentLibrary> loaded;
  if (options.component == nullptr)
    loaded.emplace(options.componentPath.empty() ? defaultComponentPath() : options.componentPath);
  const ComponentLibrary& component = options.component != nullptr ? *options.component : *loaded;
  const ScenarioNames names(options.quantities, options.curves);
  HostServices services(names);
  if (options.messageSink) services.onMessage(options.messageSink);
  const ModelInfo info = services.install(component);
  const Catalogue catalogue = Catalogue::read(component);
  const int pins = static_cast<int>(catalogue.pins.size());

  if (pins != 2) throw ComponentError("the component is not a two-pin element");

  CharacteristicTable result;
  const bool sweepDS = options.sweep == CharacteristicOptions::Sweep::PositionDifference;
  result.columns.push_back(sweepDS ? "DS" : "DV");
  result.columns.push_back("force");
  for (const std::string& name : options.outputs) result.columns.push_back(name);
  result.rows.resize(static_cast<std::size_t>(options.points));

  // The sweep starts where the element starts and runs outward, once up and once down, each leg
  // on a fresh instance: the element carries forces over from one range into the next, so a leg
  // that began beyond a range limit would show the far branch without them.
  const SweptComponent swept{options, component, services, info, pins};
  const int first = startingPoint(options);
  sweepLeg(swept, first, +1, result);
  if (first > 0) sweepLeg(swept, first, -1, result);  // its first point is written again alike
  result.messages = services.messages();
  return result;
}

}  // namespace trelvo::sim
