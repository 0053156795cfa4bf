// The sweep sets the element's unknowns directly: V1 = DV, V2 = 0, the internal velocity with V1,
// and DS (and its auxiliary twin) to the swept value, with all derivatives 0. Every point is one
// Evaluate at time k * hmin with step hmin, followed by AcceptStep, so that the element's zones
// follow the sweep. The difference force is recovered from the element's own equations: its rows
// without derivative terms are solved for the unknowns without derivative terms, and the share of
// row 0 (the balance at TR1) is the force.
#include "run/characteristic.h"

#include <Eigen/Dense>
#include <cmath>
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

CharacteristicTable sweepCharacteristic(const CharacteristicOptions& options) {
  if (options.points < 2) throw std::invalid_argument("a sweep needs at least 2 points");
  if (!(options.to != options.from)) throw std::invalid_argument("the sweep range is empty");
  if (!(options.minimumStep > 0.0))
    throw std::invalid_argument("the minimum step must be positive");

  ComponentLibrary component(options.componentPath.empty() ? defaultComponentPath()
                                                           : options.componentPath);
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

  auto pointOf = [&](int i) {
    return options.from + (options.to - options.from) * i / (options.points - 1);
  };
  // The sweep starts where the element starts (DS0, or 0) and runs outward, once up and once
  // down, each leg on a fresh instance: the element carries forces over from one range into the
  // next, so a leg that began beyond a range limit would show the far branch without them.
  const double start = sweepDS ? 0.0 : options.fixedPositionDifference;
  int first = 0;
  for (int i = 1; i < options.points; ++i)
    if (std::abs(pointOf(i) - start) < std::abs(pointOf(first) - start)) first = i;

  auto leg = [&](int begin, int step) {
    ElementInstance element(component, services, options.instanceName, info.instanceSize);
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
      const double s = pointOf(i);
      const double ds = sweepDS ? s : options.fixedPositionDifference;
      const double dv = sweepDS ? options.fixedVelocityDifference : s;
      std::fill(x.begin(), x.end(), 0.0);
      x[TRELVO1_X_V1] = dv;
      x[TRELVO1_X_V2] = 0.0;
      x[TRELVO1_X_INTERNAL] = dv;
      x[TRELVO1_X_DS] = ds;
      x[TRELVO1_X_DS_AUX] = ds;

      SolverContext context{};
      context.time = (++count) * options.minimumStep;
      context.step = options.minimumStep;
      context.integrationCoefficient = 1.0 / options.minimumStep;
      context.iterationMarker = 0.0;
      context.minimumStep = options.minimumStep;
      // Named quantities are read at these times, which for a sweep is t = 0 in all but name.
      const auto outcome = element.evaluate(context, x.data(), derivatives.data());
      if (outcome.rejected) throw ComponentError("the element rejected a step at the minimum step");
      if (!services.problems().empty())
        throw std::invalid_argument(services.problems().front().text);
      std::vector<double> row{s, differenceForce(element, x, pins)};
      element.acceptStep();
      for (int index : indices) row.push_back(element.readOutput(index));
      result.rows[static_cast<std::size_t>(i)] = std::move(row);
    }
    element.release();
  };
  leg(first, +1);
  if (first > 0) leg(first, -1);  // its first point, already recorded, is written again alike
  result.messages = services.messages();
  return result;
}

}  // namespace trelvo::sim
