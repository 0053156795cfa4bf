// trelvo-sim's solver against SUNDIALS IDA, side by side in one run: a wall and a chain of N
// masses of 1 kg joined by linear elements (C = 10 kN/m, KVSC = 1 N s/m), the last mass thrown at
// 0.1 m/s, 0.05 s at rtol 1e-6, atol 1e-9; and the linear oscillator example. IDA solves the same
// equations from a hand-written residual with its band solver and an exact Jacobian, which is
// what a user could write instead of running the element. Each case runs both solvers in turn,
// repeatedly, and reports the medians and their ratio; the error is that of the last mass's
// final velocity against the closed form (N = 1) or an IDA run at rtol 1e-12. The floor column is
// what the element's calls alone cost in such a run: as many Evaluate and AcceptStep calls as the
// run made, with the host's copying into and out of the element's blocks, on as many instances,
// and nothing else (no assembly, no linear algebra, no outputs read).
//
//   ./build/linux/bench/trelvo_host_bench [repetitions]
#include <ida/ida.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunmatrix/sunmatrix_band.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "element/component_library.h"
#include "element/element_instance.h"
#include "element/host_services.h"
#include "element/named_values.h"
#include "run/simulation.h"
#include "scenario/scenario.h"

namespace {

using trelvo::sim::RunOptions;
using trelvo::sim::RunResult;
using trelvo::sim::Scenario;

struct Chain {
  int masses = 1;
  double stiffness = 1e4, damping = 1.0;
  double position = 0.0, velocity = 0.1;  // of the last mass at t = 0
  double end = 0.05, outputInterval = 0.05, maxStep = 0.05;
  double rtol = 1e-6, atol = 1e-9;
};

struct Figures {
  long steps = 0, iterations = 0, factorizations = 0, evaluations = 0;
  double seconds = 0.0;
  double finalVelocity = 0.0;
};

// --- IDA on the hand-written residual: unknowns (v_i, s_i) of mass i at 2i, 2i+1 ---

double acceleration(const Chain& c, const double* y, int i) {
  const int n = c.masses;
  auto v = [&](int k) { return k < 0 ? 0.0 : y[2 * k]; };
  auto s = [&](int k) { return k < 0 ? 0.0 : y[2 * k + 1]; };
  double a = -c.stiffness * (s(i) - s(i - 1)) - c.damping * (v(i) - v(i - 1));
  if (i + 1 < n) a += c.stiffness * (s(i + 1) - s(i)) + c.damping * (v(i + 1) - v(i));
  return a;
}

int residual(double, N_Vector yy, N_Vector yp, N_Vector rr, void* data) {
  const Chain& c = *static_cast<const Chain*>(data);
  const double* y = N_VGetArrayPointer(yy);
  const double* d = N_VGetArrayPointer(yp);
  double* r = N_VGetArrayPointer(rr);
  for (int i = 0; i < c.masses; ++i) {
    r[2 * i] = d[2 * i] - acceleration(c, y, i);
    r[2 * i + 1] = d[2 * i + 1] - y[2 * i];
  }
  return 0;
}

int jacobian(double, double cj, N_Vector, N_Vector, N_Vector, SUNMatrix m, void* data, N_Vector,
             N_Vector, N_Vector) {
  const Chain& c = *static_cast<const Chain*>(data);
  const int n = c.masses;
  SUNMatZero(m);
  for (int i = 0; i < n; ++i) {
    const int v = 2 * i, s = 2 * i + 1;
    const double inner = i + 1 < n ? 2.0 : 1.0;
    SM_ELEMENT_B(m, v, v) = cj + inner * c.damping;
    SM_ELEMENT_B(m, v, s) = inner * c.stiffness;
    if (i > 0) {
      SM_ELEMENT_B(m, v, v - 2) = -c.damping;
      SM_ELEMENT_B(m, v, s - 2) = -c.stiffness;
    }
    if (i + 1 < n) {
      SM_ELEMENT_B(m, v, v + 2) = -c.damping;
      SM_ELEMENT_B(m, v, s + 2) = -c.stiffness;
    }
    SM_ELEMENT_B(m, s, s) = cj;
    SM_ELEMENT_B(m, s, v) = -1.0;
  }
  return 0;
}

Figures runIda(Chain c) {
  SUNContext context;
  SUNContext_Create(nullptr, &context);
  const int size = 2 * c.masses;
  N_Vector y = N_VNew_Serial(size, context), yp = N_VNew_Serial(size, context);
  N_VConst(0.0, y);
  double* y0 = N_VGetArrayPointer(y);
  y0[size - 2] = c.velocity;
  y0[size - 1] = c.position;
  double* d0 = N_VGetArrayPointer(yp);
  for (int i = 0; i < c.masses; ++i) {
    d0[2 * i] = acceleration(c, y0, i);
    d0[2 * i + 1] = y0[2 * i];
  }
  void* ida = IDACreate(context);
  IDAInit(ida, residual, 0.0, y, yp);
  IDASStolerances(ida, c.rtol, c.atol);
  IDASetUserData(ida, &c);
  SUNMatrix matrix = SUNBandMatrix(size, 3, 3, context);
  SUNLinearSolver solver = SUNLinSol_Band(y, matrix, context);
  IDASetLinearSolver(ida, solver, matrix);
  IDASetJacFn(ida, jacobian);
  IDASetMaxNumSteps(ida, 1000000);
  IDASetMaxStep(ida, c.maxStep);

  const auto started = std::chrono::steady_clock::now();
  double t = 0.0;
  for (long k = 1; t < c.end; ++k) {
    // Every output time is landed on, as trelvo-sim does.
    const double target = std::min(c.end, static_cast<double>(k) * c.outputInterval);
    IDASetStopTime(ida, target);
    if (IDASolve(ida, target, &t, y, yp, IDA_NORMAL) < 0) {
      std::fprintf(stderr, "IDA failed at t = %g\n", t);
      std::exit(1);
    }
  }
  Figures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  long value = 0;
  IDAGetNumSteps(ida, &value);
  f.steps = value;
  IDAGetNumNonlinSolvIters(ida, &value);
  f.iterations = value;
  IDAGetNumLinSolvSetups(ida, &value);
  f.factorizations = value;
  IDAGetNumResEvals(ida, &value);
  f.evaluations = value;
  f.finalVelocity = N_VGetArrayPointer(y)[size - 2];
  IDAFree(&ida);
  SUNLinSolFree(solver);
  SUNMatDestroy(matrix);
  N_VDestroy(y);
  N_VDestroy(yp);
  SUNContext_Free(&context);
  return f;
}

// --- trelvo-sim on the same network through the element ---

std::string number(double v) { return trelvo::sim::numberToken(v); }

Scenario scenarioOf(const Chain& c) {
  std::string toml = "[solver]\nend_time = " + number(c.end) +
                     "\noutput_interval = " + number(c.outputInterval) +
                     "\nmax_step = " + number(c.maxStep) + "\nrtol = " + number(c.rtol) +
                     "\natol = " + number(c.atol) + "\n[[node]]\nname = \"n0\"\nkind = \"fixed\"\n";
  for (int i = 1; i <= c.masses; ++i) {
    const bool last = i == c.masses;
    toml += "[[node]]\nname = \"n" + std::to_string(i) + "\"\nkind = \"mass\"\nmass = 1\n";
    if (last)
      toml += "velocity = " + number(c.velocity) + "\nposition = " + number(c.position) + "\n";
    toml += "[[element]]\nname = \"e" + std::to_string(i) + "\"\npins = { TR1 = \"n" +
            std::to_string(i) + "\", TR2 = \"n" + std::to_string(i - 1) +
            "\" }\nparameters = { C = " + number(c.stiffness) + ", KVSC = " + number(c.damping) +
            (last && c.position != 0.0 ? ", DS0 = " + number(c.position) : std::string()) + " }\n";
  }
  toml += "[output]\nsignals = [\"n" + std::to_string(c.masses) + ".v\"]\n";
  return trelvo::sim::parseScenario(toml, "chain.toml");
}

Figures runHost(const Scenario& s, const std::string& component) {
  RunOptions options;
  options.componentPath = component;
  const RunResult r = trelvo::sim::simulate(s, options);
  Figures f;
  f.seconds = r.runSeconds;
  f.steps = r.statistics.accepted;
  f.iterations = r.statistics.newtonIterations;
  f.factorizations = r.statistics.factorizations;
  f.evaluations = r.evaluations;
  f.finalVelocity = r.samples.back().values[0];
  return f;
}

// No named values: the chain's elements are given by numbers.
class NoNames : public trelvo::sim::NamedValues {
 public:
  std::size_t quantityCount() const override { return 0; }
  const std::string& quantityName(std::size_t) const override { return none_; }
  double quantityAt(std::size_t, double) const override { return 0.0; }
  std::size_t curveCount() const override { return 0; }
  const std::string& curveName(std::size_t) const override { return none_; }
  double curveAt(std::size_t, double) const override { return 0.0; }

 private:
  std::string none_;
};

// The element's calls of a run of the chain and nothing else: each of the N instances evaluated
// evaluations / N times and accepted `steps` times, at states that change from call to call.
double floorSeconds(const Chain& c, const std::string& component, long evaluations, long steps) {
  using trelvo::sim::ElementInstance;
  trelvo::sim::ComponentLibrary library(component);
  NoNames names;
  trelvo::sim::HostServices services(names);
  const ModelInfo info = services.install(library);
  std::vector<std::unique_ptr<ElementInstance>> instances;
  for (int i = 0; i < c.masses; ++i) {
    instances.push_back(std::make_unique<ElementInstance>(
        library, services, "e" + std::to_string(i), info.instanceSize));
    instances.back()->parseParameters(number(c.stiffness) + "," + number(c.damping));
    instances.back()->initialize(0.0);
  }
  const long passes = evaluations / c.masses;
  SolverContext context{0.0, 0.0, 1e-4, 1e4, 0.0, 1e-10};
  double values[6] = {0.1, 0.0, 0.1, 0.0, 0.0, 0.0}, derivatives[6] = {};
  const auto start = std::chrono::steady_clock::now();
  for (long p = 0; p < passes; ++p) {
    context.time = 1e-4 * static_cast<double>(p + 1);
    values[4] = 1e-5 * static_cast<double>(p % 7);
    for (const auto& instance : instances) instance->evaluate(context, values, derivatives);
    if (p * steps / passes != (p + 1) * steps / passes)
      for (const auto& instance : instances) instance->acceptStep();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& instance : instances) instance->release();
  return seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const char* name, const Chain& c, double reference, int repetitions,
            const std::string& component) {
  const Scenario s = scenarioOf(c);
  std::vector<double> host, ida, floor;
  Figures h, i;
  for (int k = 0; k < repetitions; ++k) {
    h = runHost(s, component);
    i = runIda(c);
    floor.push_back(floorSeconds(c, component, h.evaluations, h.steps));
    host.push_back(h.seconds);
    ida.push_back(i.seconds);
  }
  const double th = median(host), ti = median(ida), tf = median(floor);
  const double eh = std::abs(h.finalVelocity - reference),
               ei = std::abs(i.finalVelocity - reference);
  std::printf(
      "%-18s %-10s %6ld %6ld %5ld %9ld %10.3f   %-5s %6ld %6ld %5ld %9ld %10.3f   %6.2f %9.2e "
      "%9.2e %6.2f   %9.3f %6.2f\n",
      name, "trelvo-sim", h.steps, h.iterations, h.factorizations, h.evaluations, th * 1e3, "IDA",
      i.steps, i.iterations, i.factorizations, i.evaluations, ti * 1e3, th / ti, eh, ei,
      ei > 0 ? eh / ei : 0.0, tf * 1e3, tf / ti);
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  // The component beside this program's build tree: build/<preset>/libtrelvo1.so.
  const char* component = std::getenv("TRELVO_COMPONENT");
  const std::string path = component != nullptr ? component : TRELVO_BENCH_COMPONENT;
  std::printf(
      "medians of %d interleaved runs; times in ms; error of the last mass's final velocity\n",
      repetitions);
  std::printf(
      "%-18s %-10s %6s %6s %5s %9s %10s   %-5s %6s %6s %5s %9s %10s   %6s %9s %9s %6s   %9s %6s\n",
      "case", "", "steps", "iter", "fact", "evals", "time", "", "steps", "iter", "fact", "res",
      "time", "ratio", "error", "IDA err", "ratio", "floor", "/IDA");
  for (int n : {1, 10, 100, 1000}) {
    Chain c;
    c.masses = n;
    double reference;
    if (n == 1) {
      const double sigma = c.damping / 2.0, wd = std::sqrt(c.stiffness - sigma * sigma);
      reference = c.velocity * std::exp(-sigma * c.end) *
                  (std::cos(wd * c.end) - sigma / wd * std::sin(wd * c.end));
    } else {
      Chain tight = c;
      tight.rtol = 1e-12;
      tight.atol = 1e-15;
      reference = runIda(tight).finalVelocity;
    }
    report(("chain N = " + std::to_string(n)).c_str(), c, reference,
           n == 1000 ? std::max(3, repetitions / 2) : repetitions, path);
  }
  // examples/linear_oscillator.toml: released from DS0 = 10 mm, v = -0.01 w sin(w t) at the end.
  Chain oscillator;
  oscillator.damping = 0.0;
  oscillator.position = 0.01;
  oscillator.velocity = 0.0;
  oscillator.end = 0.2;
  oscillator.outputInterval = 5e-4;
  oscillator.maxStep = 1e-3;
  oscillator.rtol = 1e-7;
  oscillator.atol = 1e-10;
  report("linear oscillator", oscillator, -0.01 * 100.0 * std::sin(100.0 * 0.2), repetitions, path);
  return 0;
}
