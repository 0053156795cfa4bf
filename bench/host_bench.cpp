// trelvo-sim's solver against SUNDIALS IDA, side by side in one run: a wall and a chain of N
// masses of 1 kg joined by linear elements (C = 10 kN/m, KVSC = 1 N s/m), the last mass thrown at
// 0.1 m/s, 0.05 s at rtol 1e-6, atol 1e-9; and the linear oscillator example. IDA solves the same
// equations from a hand-written residual with its band solver and an exact Jacobian, which is
// what a user could write instead of running the element. Each case runs IDA, trelvo-sim and the
// floor in turn, repeatedly, and reports the medians of their processor time (which on a shared
// machine leaves out the time spent waiting for a core): the floor is what the element's calls
// alone cost in such a run (as many Evaluate and AcceptStep calls as the run made, with the host's
// copying into and out of the element's blocks, on as many instances, and nothing else), so
// (trelvo-sim - floor) / IDA is the host's own work in units of IDA's whole run. The error is that
// of the last mass's final velocity against the closed form (N = 1, the oscillator) or an IDA run
// at rtol 1e-12.
//
// A second table counts what crossed the protocol per element and accepted step, against what
// the protocol asks of a host; a third times the set-up of a run as a sweep makes one.
//
//   ./build/linux/bench/trelvo_host_bench [repetitions] [case ...] [--no-reference]
//   ./build/linux/bench/trelvo_host_bench --write-chain N file.toml
// Cases: 1, 10, 100, 1000 (chains), oscillator, setup; all of them by default. --no-reference
// leaves out the reference runs (for callgrind, which then counts only the timed functions:
// idaIntegrate, trelvo::sim::Integrator::run and floorPasses).
#include <ida/ida.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunmatrix/sunmatrix_band.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "element/component_library.h"
#include "element/element_instance.h"
#include "element/host_services.h"
#include "element/named_values.h"
#include "run/simulation.h"
#include "run/sweep.h"
#include "scenario/scenario.h"
#include "trelvo1_globalmem.h"

namespace {

using trelvo::sim::ProtocolTraffic;
using trelvo::sim::RunOptions;
using trelvo::sim::RunResult;
using trelvo::sim::Scenario;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The calling thread's processor time: on a machine shared with other work it leaves out the
// time the thread waited for a core, which the wall clock counts.
double processorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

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
  ProtocolTraffic traffic;  // trelvo-sim's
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

// The timed part of an IDA run: every output time landed on, as trelvo-sim does. Not inlined, so
// that callgrind can count it (--toggle-collect).
[[gnu::noinline]] void idaIntegrate(void* ida, const Chain& c, N_Vector y, N_Vector yp) {
  double t = 0.0;
  for (long k = 1; t < c.end; ++k) {
    const double target = std::min(c.end, static_cast<double>(k) * c.outputInterval);
    IDASetStopTime(ida, target);
    if (IDASolve(ida, target, &t, y, yp, IDA_NORMAL) < 0) {
      std::fprintf(stderr, "IDA failed at t = %g\n", t);
      std::exit(1);
    }
  }
}

// An IDA run; setUp receives the time of its set-up and release, besides the integration.
Figures runIda(Chain c, double* setUp = nullptr) {
  const auto begun = Clock::now();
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

  const auto started = Clock::now();
  const double cpu = processorSeconds();
  idaIntegrate(ida, c, y, yp);
  Figures f;
  f.seconds = processorSeconds() - cpu;
  const auto ended = Clock::now();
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
  if (setUp != nullptr)
    *setUp = std::chrono::duration<double>(started - begun).count() + secondsSince(ended);
  return f;
}

// --- trelvo-sim on the same network through the element ---

std::string number(double v) { return trelvo::sim::numberToken(v); }

std::string chainText(const Chain& c) {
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
  return toml;
}

// The run's processor time from its start to its release: the integration, and the start row and
// the release of its instances (which take a few calls per instance).
Figures runHost(const Scenario& s, const std::string& component) {
  RunOptions options;
  options.componentPath = component;
  trelvo::sim::Simulation simulation(s, options);
  const double cpu = processorSeconds();
  const RunResult r = simulation.run();
  Figures f;
  f.seconds = processorSeconds() - cpu;
  f.steps = r.statistics.accepted;
  f.iterations = r.statistics.newtonIterations;
  f.factorizations = r.statistics.factorizations;
  f.evaluations = r.evaluations;
  f.finalVelocity = r.samples.back().values[0];
  f.traffic = r.traffic;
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

using Instances = std::vector<std::unique_ptr<trelvo::sim::ElementInstance>>;

Instances chainInstances(const Chain& c, const trelvo::sim::ComponentLibrary& library,
                         trelvo::sim::HostServices& services, const ModelInfo& info) {
  Instances instances;
  for (int i = 0; i < c.masses; ++i) {
    instances.push_back(std::make_unique<trelvo::sim::ElementInstance>(
        library, services, "e" + std::to_string(i), info.instanceSize));
    instances.back()->parseParameters(number(c.stiffness) + "," + number(c.damping));
    instances.back()->initialize(0.0);
  }
  return instances;
}

// The timed part of the floor: `passes` Evaluate calls on every instance at states that change
// from call to call, and AcceptStep on every instance `steps` times among them.
[[gnu::noinline]] void floorPasses(const Instances& instances, long passes, long steps) {
  SolverContext context{0.0, 0.0, 1e-4, 1e4, 0.0, 1e-10};
  double values[6] = {0.1, 0.0, 0.1, 0.0, 0.0, 0.0}, derivatives[6] = {};
  for (long p = 0; p < passes; ++p) {
    context.time = 1e-4 * static_cast<double>(p + 1);
    values[4] = 1e-5 * static_cast<double>(p % 7);
    for (const auto& instance : instances) instance->evaluate(context, values, derivatives);
    if (p * steps / passes != (p + 1) * steps / passes)
      for (const auto& instance : instances) instance->acceptStep();
  }
}

// The element's calls of a run of the chain and nothing else: each of the N instances evaluated
// evaluations / N times and accepted `steps` times.
double floorSeconds(const Chain& c, const std::string& component, long evaluations, long steps) {
  trelvo::sim::ComponentLibrary library(component);
  NoNames names;
  trelvo::sim::HostServices services(names);
  const ModelInfo info = services.install(library);
  const Instances instances = chainInstances(c, library, services, info);
  const double cpu = processorSeconds();
  floorPasses(instances, evaluations / c.masses, steps);
  const double seconds = processorSeconds() - cpu;
  for (const auto& instance : instances) instance->release();
  return seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Row {
  std::string name;
  Figures host, ida;
  double tHost = 0, tIda = 0, tFloor = 0, errorHost = 0, errorIda = 0;
};

Row measure(const std::string& name, const Chain& c, double reference, int repetitions,
            const std::string& component) {
  const Scenario s = trelvo::sim::parseScenario(chainText(c), "chain.toml");
  std::vector<double> host, ida, floor;
  Row row;
  row.name = name;
  for (int k = 0; k < repetitions; ++k) {
    // The order turns from repetition to repetition, so that none always runs first.
    for (int j = 0; j < 3; ++j) switch ((j + k) % 3) {
        case 0:
          row.ida = runIda(c);
          ida.push_back(row.ida.seconds);
          break;
        case 1:
          row.host = runHost(s, component);
          host.push_back(row.host.seconds);
          break;
        default:
          // The calls trelvo-sim made, known after its first run.
          if (row.host.steps == 0) row.host = runHost(s, component);
          floor.push_back(floorSeconds(c, component, row.host.evaluations, row.host.steps));
          break;
      }
  }
  row.tHost = median(host);
  row.tIda = median(ida);
  row.tFloor = median(floor);
  row.errorHost = std::abs(row.host.finalVelocity - reference);
  row.errorIda = std::abs(row.ida.finalVelocity - reference);
  return row;
}

void printRows(const std::vector<Row>& rows) {
  std::printf("\n%-18s %-27s %-27s %9s %9s %10s %7s %7s %10s %9s %9s\n", "case",
              "trelvo-sim steps/iter/fact", "IDA steps/iter/fact", "IDA", "floor", "trelvo-sim",
              "/IDA", "floor/", "(sim-fl)/", "error", "IDA err");
  std::printf("%-18s %-27s %-27s %9s %9s %10s %7s %7s %10s %9s %9s\n", "", "  /evaluations",
              "  /residuals", "(ms)", "(ms)", "(ms)", "", "IDA", "IDA", "", "");
  for (const Row& r : rows) {
    char sim[64], ida[64];
    std::snprintf(sim, sizeof sim, "%ld/%ld/%ld/%ld", r.host.steps, r.host.iterations,
                  r.host.factorizations, r.host.evaluations);
    std::snprintf(ida, sizeof ida, "%ld/%ld/%ld/%ld", r.ida.steps, r.ida.iterations,
                  r.ida.factorizations, r.ida.evaluations);
    std::printf("%-18s %-27s %-27s %9.3f %9.3f %10.3f %7.2f %7.2f %10.2f %9.2e %9.2e\n",
                r.name.c_str(), sim, ida, r.tIda * 1e3, r.tFloor * 1e3, r.tHost * 1e3,
                r.tHost / r.tIda, r.tFloor / r.tIda, (r.tHost - r.tFloor) / r.tIda, r.errorHost,
                r.errorIda);
  }
}

// The component's own locks in one call of each kind, counted by the stand-in's record of every
// lock: an Evaluate, an AcceptStep and a ReadOutput on an instance of the chain, less the host's.
struct ComponentLocks {
  long evaluate = 0, acceptStep = 0, readOutput = 0;
};

ComponentLocks componentLocks(const std::string& component) {
  trelvo::sim::ComponentLibrary library(component);
  NoNames names;
  trelvo::sim::HostServices services(names);
  const ModelInfo info = services.install(library);
  Chain one;
  const Instances instances = chainInstances(one, library, services, info);
  trelvo::sim::ElementInstance& element = *instances.front();
  const int ds = element.lookupOutput("DS");
  SolverContext context{0.0, 1e-4, 1e-4, 1e4, 0.0, 1e-10};
  double values[6] = {}, derivatives[6] = {};
  auto locksDuring = [](auto call) {
    TrelvoGlobalRecordLockOrder(1);
    call();
    std::vector<TrelvoLockEvent> events(64);
    const std::size_t count = TrelvoGlobalLockOrder(events.data(), events.size());
    TrelvoGlobalRecordLockOrder(0);
    long locks = 0;
    for (std::size_t i = 0; i < std::min(count, events.size()); ++i)
      locks += events[i].kind == TRELVO_LOCKED ? 1 : 0;
    return locks;
  };
  ComponentLocks result;
  const long hostBefore = element.traffic().hostLocks;
  result.evaluate = locksDuring([&] { element.evaluate(context, values, derivatives); }) -
                    (element.traffic().hostLocks - hostBefore);
  result.acceptStep = locksDuring([&] { element.acceptStep(); });
  result.readOutput = locksDuring([&] { element.readOutput(ds); });
  element.release();
  return result;
}

void printTraffic(const std::vector<Row>& rows, const ComponentLocks& locks) {
  std::printf(
      "\nprotocol traffic per element and accepted step (trelvo-sim); the protocol asks per\n"
      "Evaluate 12 doubles in and 22 out (the 6 values and 6 derivatives handed over, the 16\n"
      "entries and 6 right-hand sides read back) and the host's 3 locks to do so (the solution\n"
      "block before the call, the matrix and solution blocks after it); the component itself\n"
      "locks %ld blocks per Evaluate, %ld per AcceptStep and %ld per ReadOutput (counted here)\n",
      locks.evaluate, locks.acceptStep, locks.readOutput);
  std::printf("%-18s %9s %10s %10s %11s %11s %10s %11s %11s\n", "case", "Evaluate", "AcceptStep",
              "ReadOutput", "host locks", "comp. locks", "doubles in", "doubles out",
              "host locks/");
  std::printf("%-18s %9s %10s %10s %11s %11s %10s %11s %11s\n", "", "", "", "", "", "", "", "",
              "Evaluate");
  for (const Row& r : rows) {
    const ProtocolTraffic& t = r.host.traffic;
    // One AcceptStep per element and accepted step.
    const double unit = static_cast<double>(t.acceptStep);
    const long component = t.evaluate * locks.evaluate + t.acceptStep * locks.acceptStep +
                           t.readOutput * locks.readOutput;
    std::printf("%-18s %9.2f %10.2f %10.2f %11.2f %11.2f %10.1f %11.1f %11.2f\n", r.name.c_str(),
                t.evaluate / unit, t.acceptStep / unit, t.readOutput / unit, t.hostLocks / unit,
                component / unit, t.doublesIn / unit, t.doublesOut / unit,
                static_cast<double>(t.hostLocks) / static_cast<double>(t.evaluate));
  }
}

// The set-up of a run as a sweep makes one, on a component loaded once: the scenario read, the
// run set up (instances, ParseParameters and Initialize, the outputs at the start, the energy
// account, the network and its pattern, the solver's analysis), the start row and the release;
// then the integration alone, per accepted step; beside IDA's set-up and release.
void printSetUp(const std::string& component, int repetitions) {
  std::printf(
      "\nset-up of one run on a shared component, as a sweep runs it (median us per run), and the "
      "integration (us per accepted step)\n");
  std::printf("%-10s %9s %9s %9s %11s %11s %11s %10s %10s\n", "case", "read", "set up", "release",
              "sweep row", "IDA set-up", "steps", "us/step", "IDA us/");
  std::printf("%-10s %9s %9s %9s %11s %11s %11s %10s %10s\n", "", "", "", "", "", "+ release", "",
              "", "step");
  const trelvo::sim::SharedComponent shared(component);
  for (int n : {1, 10}) {
    Chain c;
    c.masses = n;
    const std::string text = chainText(c);
    std::vector<double> read, setUp, release, row, ida, perStep, idaPerStep;
    long steps = 0;
    const int runs = 20 * repetitions;
    for (int k = 0; k < runs; ++k) {
      auto t0 = Clock::now();
      const Scenario s = trelvo::sim::parseScenario(text, "chain.toml");
      read.push_back(secondsSince(t0));
      RunOptions options;
      options.shared = &shared;
      t0 = Clock::now();
      auto simulation = std::make_unique<trelvo::sim::Simulation>(s, options);
      const double constructed = secondsSince(t0);
      t0 = Clock::now();
      const RunResult r = simulation->run();
      const double ran = secondsSince(t0);
      t0 = Clock::now();
      simulation.reset();
      release.push_back(secondsSince(t0));
      setUp.push_back(constructed + ran - r.runSeconds);
      steps = r.statistics.accepted;
      perStep.push_back(r.runSeconds / static_cast<double>(steps));
      t0 = Clock::now();
      trelvo::sim::sweepRow(text, "chain.toml", {}, shared);
      row.push_back(secondsSince(t0));
      double idaSetUp = 0.0;
      const Figures f = runIda(c, &idaSetUp);
      ida.push_back(idaSetUp);
      idaPerStep.push_back(f.seconds / static_cast<double>(f.steps));
    }
    std::printf("%-10s %9.1f %9.1f %9.1f %11.1f %11.1f %11ld %10.2f %10.2f\n",
                ("N = " + std::to_string(n)).c_str(), median(read) * 1e6, median(setUp) * 1e6,
                median(release) * 1e6, median(row) * 1e6, median(ida) * 1e6, steps,
                median(perStep) * 1e6, median(idaPerStep) * 1e6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--write-chain") {
    Chain c;
    c.masses = std::atoi(args[1].c_str());
    if (c.masses < 1) {
      std::fprintf(stderr, "--write-chain: '%s' is no number of masses\n", args[1].c_str());
      return 2;
    }
    std::ofstream(args[2]) << chainText(c);
    return 0;
  }
  int repetitions = 7;
  bool reference = true;
  std::vector<std::string> cases;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool count = args[i].find_first_not_of("0123456789") == std::string::npos;
    if (args[i] == "--no-reference")
      reference = false;
    else if (i == 0 && count && !args[i].empty())
      repetitions = std::max(1, std::atoi(args[i].c_str()));
    else
      cases.push_back(args[i]);
  }
  const std::vector<std::string> known = {"1", "10", "100", "1000", "oscillator", "setup"};
  for (const std::string& c : cases)
    if (std::find(known.begin(), known.end(), c) == known.end()) {
      std::fprintf(stderr, "no case '%s' (cases: 1 10 100 1000 oscillator setup)\n", c.c_str());
      return 2;
    }
  auto wanted = [&](const std::string& name) {
    return cases.empty() || std::find(cases.begin(), cases.end(), name) != cases.end();
  };
  // The component beside this program's build tree: build/<preset>/libtrelvo1.so.
  const char* component = std::getenv("TRELVO_COMPONENT");
  const std::string path = component != nullptr ? component : TRELVO_BENCH_COMPONENT;
  std::printf("medians of %d interleaved runs (N = 1000: at least 3)\n", repetitions);
  std::vector<Row> rows;
  for (int n : {1, 10, 100, 1000}) {
    if (!wanted(std::to_string(n))) continue;
    Chain c;
    c.masses = n;
    double exact = 0.0;
    if (reference && n == 1) {
      const double sigma = c.damping / 2.0, wd = std::sqrt(c.stiffness - sigma * sigma);
      exact = c.velocity * std::exp(-sigma * c.end) *
              (std::cos(wd * c.end) - sigma / wd * std::sin(wd * c.end));
    } else if (reference) {
      Chain tight = c;
      tight.rtol = 1e-12;
      tight.atol = 1e-15;
      exact = runIda(tight).finalVelocity;
    }
    rows.push_back(measure("chain N = " + std::to_string(n), c, exact,
                           n == 1000 ? std::max(3, repetitions / 2) : repetitions, path));
  }
  if (wanted("oscillator")) {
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
    rows.push_back(measure("linear oscillator", oscillator, -0.01 * 100.0 * std::sin(100.0 * 0.2),
                           repetitions, path));
  }
  if (!rows.empty()) {
    printRows(rows);
    printTraffic(rows, componentLocks(path));
  }
  if (wanted("setup")) printSetUp(path, repetitions);
  return 0;
}
