// One run of a scenario: the component loaded, its instances created and initialised, the network
// integrated, and the chosen signals sampled.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "element/element_catalogue.h"
#include "element/element_instance.h"
#include "element/host_services.h"
#include "scenario/scenario.h"
#include "solver/integrator.h"

namespace trelvo::sim {

// A component loaded and set up once, for runs that go on at the same time on several threads.
// UDMInit and the catalogue are process-wide in the component, so they happen here, before any
// run starts; each run then activates its own host services on its own thread. With services
// given, they are installed (a component for one run); without, no services are active yet.
struct SharedComponent {
  explicit SharedComponent(const std::string& path, HostServices* services = nullptr);
  // The component linked into this binary, set up for runs with their own services.
  SharedComponent(const ComponentLibrary::Linked& entries, const std::string& name);
  ComponentLibrary library;
  int versionNumber = 0;
  int modelOption = 0;
  ModelInfo info{};
  Catalogue catalogue;

 private:
  void setUp(HostServices* services);
};

struct Sample {
  double t = 0.0;
  double h = 0.0;              // size of the step that ended here; 0 at the start
  std::vector<double> values;  // per column; NaN where there is no value yet
};

// Takes the samples as the run goes, so that a long run needs no memory for them.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void begin(const std::vector<std::string>& columns) = 0;
  virtual void add(const Sample& row) = 0;
  // An accepted step between two rows, which is not kept (the row is written over afterwards).
  virtual void between(const Sample&) {}
};

struct RunOptions {
  std::string componentPath;                // empty: the component beside the program
  const SharedComponent* shared = nullptr;  // set up for several runs; then componentPath is unused
  bool everyStep = false;                   // sample every accepted step, besides the output times
  std::function<void(const HostMessage&)> messageSink;  // sees each message as it arrives
  std::function<void(const std::string&)> warningSink;  // sees each of the host's own warnings
  SampleSink* sampleSink = nullptr;  // set: the samples go there instead of into the result
  bool recordSteps = false;          // keep every attempted step in RunResult::steps
  // Attempted steps (accepted and rejected) after which the run stops as one that cannot go on;
  // 0: no limit. New options start from defaultMaxSteps, which the tests lower so that a run that
  // stalls fails at once instead of looping.
  static inline long defaultMaxSteps = 0;
  long maxSteps = defaultMaxSteps;
  std::function<bool()> interrupted;  // polled before each attempted step; true ends the run
  // The energy account reads every element quantity through ReadOutput at every step instead of
  // taking what the element's equations give (a check of the one against the other).
  bool energyFromOutputs = false;
  // Told how far the set-up has got: a stage ("creating the instances") and its count.
  std::function<void(const char* stage, std::size_t done, std::size_t total)> setUpProgress;
};

// The run was stopped from outside (RunOptions::interrupted); time is that of the last accepted
// point, up to which the samples, the statistics and the energy account go.
class RunInterrupted : public SimulationError {
 public:
  explicit RunInterrupted(double timeReached);
  double time;  // s
};

// The range of a signal over every accepted step of run() and its rows, its range over the rows
// alone (the samples), and its last value.
struct SignalRange {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  double sampledMin = std::numeric_limits<double>::infinity();
  double sampledMax = -std::numeric_limits<double>::infinity();
  double last = std::numeric_limits<double>::quiet_NaN();
};

// One attempted step: accepted, or rejected and why.
struct StepRecord {
  double t = 0.0;  // where the step started
  double h = 0.0;
  StepOutcome kind = StepOutcome::Accepted;
};

// Where the energy went by the end of the run (J); see energy.h.
struct EnergySummary {
  double workIn = 0.0;      // by the applied forces, the drives and the elements' external forces
  double dissipated = 0.0;  // by the elements' friction forces
  double stored = 0.0;      // in the elements' rigidity laws
  double kinetic = 0.0;     // of the masses
  double balanceError = 0.0;
  double largestBalanceError = 0.0;  // in magnitude, over the accepted steps
};

struct RunResult {
  std::string componentPath;
  int versionNumber = 0;
  int modelOption = 0;
  int nodeCount = 0;
  int elementCount = 0;
  int unknownCount = 0;
  double endTime = 0.0;
  double timeReached = 0.0;          // the last accepted point: endTime unless the run ended early
  std::vector<std::string> columns;  // signal labels, "owner.quantity"
  std::vector<Sample> samples;       // unless the run had a sample sink
  long sampleCount = 0;
  std::vector<SignalRange> ranges;  // per column, by run()
  std::vector<StepRecord> steps;    // when recorded
  SolverStatistics statistics;
  EnergySummary energy;
  long evaluations = 0;     // Evaluate calls, over all elements
  ProtocolTraffic traffic;  // of the run's instances, over all elements
  std::vector<HostMessage> messages;
  // The host's own, about the scenario, and about rows that miss a peak between them.
  std::vector<std::string> warnings;
  double runSeconds = 0.0;  // wall-clock time of the integration

  int column(const std::string& label) const;  // -1 when absent
};

// The scenario's signals, or each mass's motion and each element's position difference and force.
std::vector<SignalChoice> chosenSignals(const Scenario& scenario, const Catalogue& catalogue);

// The parameter text of an element in the component's positional form. Throws ScenarioError for
// a keyword that the catalogue does not know or a keyword given twice, and for a positional text
// with more tokens than parameters unless the element allows extra tokens (std::invalid_argument
// for a text that comes from no scenario).
std::string parameterText(const ScenarioElement& element, const Catalogue& catalogue);

// A run set up and ready at t = 0: the component loaded, its instances initialised, the network
// assembled. Either run() integrates the whole scenario, or advanceTo() steps it from point to
// point; in between, the values of the scenario's host quantities may be changed (each then holds
// until it is changed again), followed by restart() when they jumped. The scenario must outlive
// the run. The constructor and every call throw the errors of simulate().
class Simulation {
 public:
  Simulation(const Scenario& scenario, const RunOptions& options);
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  const std::vector<std::string>& columns() const;
  double time() const;  // of the last accepted point
  // The row at t = 0; accelerations, and the outputs of elements that could not be evaluated at
  // the start, are NaN.
  Sample startSample() const;
  // Integrates to t, later than time(), landing on it exactly; the row at t. With the options'
  // sample sink, the row goes there too, and with every_step each accepted step's before it.
  Sample advanceTo(double t);
  void restart();
  // The whole scenario from t = 0, with the options' sampling, then finish().
  RunResult run();
  // Releases the instances; the statistics, the energy and the messages so far.
  RunResult finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Throws ScenarioError (scenario and catalogue disagree), ComponentError (loading, protocol) and
// SimulationError (the integration cannot go on; RunInterrupted when it was stopped from outside).
RunResult simulate(const Scenario& scenario, const RunOptions& options);

}  // namespace trelvo::sim
