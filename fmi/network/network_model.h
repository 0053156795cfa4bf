// One instance of the network FMU: a scenario from the FMU's resources, set up as a run of the
// reference host with the component linked in, and stepped by doStep from one communication point
// to the next. The scenario's named drives and forces are the inputs, held over each step; its
// chosen signals are the outputs. Both FMI versions' glue drive this class.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../core/status.h"
#include "run/network_fmu_interface.h"
#include "run/simulation.h"
#include "scenario/scenario.h"

namespace trelvo1::network {

using Status = trelvo1::fmu::Status;
using LogSink = trelvo1::fmu::LogSink;
enum class Mode { Instantiated, Initialization, Step, Terminated, Failed };
enum ModeSet : unsigned {
  kInstantiated = 1u << 0,
  kInitialization = 1u << 1,
  kStep = 1u << 2,
  kTerminated = 1u << 3,
  kFailed = 1u << 4,
  kAnyMode = 0x1Fu
};

class NetworkModel {
 public:
  // Reads the scenario and its inputs from the resources folder; null, with the reason in `why`,
  // when they cannot be read or do not belong to `token`.
  static std::unique_ptr<NetworkModel> create(const std::string& instanceName,
                                              const std::string& resourceDirectory,
                                              const std::string& token, LogSink sink,
                                              bool loggingOn, std::string& why);
  ~NetworkModel();
  NetworkModel(const NetworkModel&) = delete;
  NetworkModel& operator=(const NetworkModel&) = delete;

  Mode mode() const { return mode_; }
  Status setDebugLogging(bool on, std::size_t count, const char* const* categories);
  // Checks that `function` may be called in the current mode; otherwise logs and fails.
  bool allowed(const char* function, unsigned modes);
  // Logs an error of `function`; the instance can then only be reset or freed.
  Status fail(const char* function, const std::string& why);

  Status enterInitialization(double startTime);
  Status exitInitialization();
  // From currentTime, which must be the instance's time, to exactly currentTime + step.
  Status doStep(double currentTime, double step);
  Status terminate();
  Status reset();
  double time() const { return time_; }

  Status getFloat64(uint32_t reference, double& value);
  Status setFloat64(uint32_t reference, double value);

 private:
  NetworkModel(std::string instanceName, LogSink sink, bool loggingOn,
               trelvo::sim::Scenario scenario, trelvo::sim::NetworkFmuInterface face);
  // The run for the present inputs, set up when it is not yet or the inputs changed before
  // the first step.
  Status ensureRun(const char* function);
  // The inputs' values into the scenario's quantities, as constants; true when one changed.
  bool applyInputs();
  void log(Status status, const char* category, const std::string& text);
  void takeRow(const trelvo::sim::Sample& row);

  std::string instanceName_;
  LogSink sink_;
  bool logWarnings_ = false, logErrors_ = false;
  trelvo::sim::Scenario original_;  // as the resources give it, for reset
  trelvo::sim::Scenario scenario_;  // the run's, with the inputs in its quantities
  trelvo::sim::NetworkFmuInterface face_;
  std::vector<double> inputs_, outputs_;
  std::unique_ptr<trelvo::sim::Simulation> run_;
  bool inputsApplied_ = false;
  Mode mode_ = Mode::Instantiated;
  double startTime_ = 0.0;
  double time_ = 0.0;
};

}  // namespace trelvo1::network
