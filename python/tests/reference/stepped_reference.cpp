// The engine's own stepped run, for the package's tests to hold a Simulation to: a scenario
// stepped from point to point with one of its quantities held at a value from each point on, the
// integration restarted wherever that value jumped, as the network FMU steps it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "run/simulation.h"
#include "scenario/scenario.h"

namespace py = pybind11;
using namespace trelvo::sim;

namespace {

// The rows at the points (t, h and the signals), the quantity set to values[i] before the
// step to points[i].
py::array_t<double> steppedRun(const std::string& text, const std::string& name,
                               const std::string& quantity, const std::vector<double>& points,
                               const std::vector<double>& values) {
  if (points.size() != values.size()) throw std::invalid_argument("a value for each point");
  static const SharedComponent shared(ComponentLibrary::linkedIn(), "the reference");
  Scenario s = parseScenario(text, name);
  HostQuantity* input = nullptr;
  for (HostQuantity& q : s.quantities)
    if (q.name == quantity) input = &q;
  if (input == nullptr) throw std::invalid_argument("no quantity '" + quantity + "'");
  RunOptions options;
  options.shared = &shared;
  Simulation run(s, options);
  std::vector<Sample> rows;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const bool jumped = input->kind != HostQuantity::Kind::Constant || input->value != values[i];
    input->kind = HostQuantity::Kind::Constant;
    input->value = values[i];
    if (jumped) run.restart();
    rows.push_back(run.advanceTo(points[i]));
  }
  const std::size_t width = run.columns().size() + 2;
  run.finish();
  py::array_t<double> table({rows.size(), width});
  auto t = table.mutable_unchecked<2>();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    t(i, 0) = rows[i].t;
    t(i, 1) = rows[i].h;
    for (std::size_t c = 0; c + 2 < width; ++c) t(i, c + 2) = rows[i].values[c];
  }
  return table;
}

}  // namespace

PYBIND11_MODULE(_stepped_reference, m) {
  m.def("stepped_run", &steppedRun, py::arg("text"), py::arg("name"), py::arg("quantity"),
        py::arg("points"), py::arg("values"));
}
