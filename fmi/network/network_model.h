// One instance of the network FMU: a scenario from the FMU's resources, set up as a run of the
// reference host with the component linked in, and stepped by doStep from one communication point
// to the next. The scenario's named drives and forces are the inputs, held over each step; its
// chosen signals are the outputs. Both FMI versions' glue drive this class.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/model.h"
#include "run/network_fmu_interface.h"
#include "run/simulation.h"
#include "scenario/scenario.h"

namespace trelvo1::network {

using trelvo1::fmu::Capability;
using trelvo1::fmu::LogSink;
using trelvo1::fmu::Mode;
using trelvo1::fmu::Status;
using trelvo1::fmu::ValueType;

class NetworkModel : public trelvo1::fmu::Model {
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

  Mode mode() const override { return mode_; }
  bool coSimulation() const override { return true; }
  // Co-Simulation and its Float64 variables alone.
  bool offers(Capability) const override { return false; }
  Status setDebugLogging(bool on, std::size_t count, const char* const* categories) override;
  // Logs an error of the function served; the instance can then only be read, reset or freed.
  Status fail(const std::string& why) override;
  Status refuse(const std::string& why) override;

  Status enterInitialization(double startTime) override;
  Status exitInitialization() override;
  // From currentTime, which must be the instance's time, to exactly currentTime + step.
  Status doStep(double currentTime, double step) override;
  bool needsStepResults() const override { return false; }
  Status terminate() override;
  Status reset() override;
  double time() const override { return time_; }

  // Every variable is a Float64 scalar: one value a reference in both FMI versions.
  std::size_t valueCount(ValueType type, uint32_t reference) const override;
  Status getFloat64(const uint32_t* references, std::size_t count, double* values) override;
  Status setFloat64(const uint32_t* references, std::size_t count, const double* values) override;

 private:
  NetworkModel(std::string instanceName, LogSink sink, bool loggingOn, std::string text,
               trelvo::sim::Scenario scenario, trelvo::sim::NetworkFmuInterface face);
  // The run for the present parameters and inputs, set up when it is not yet, when a parameter
  // changed, or when the inputs changed before the first step.
  Status ensureRun();
  // The inputs' values into the scenario's quantities, as constants; true when one changed.
  bool applyInputs();
  Status readValue(uint32_t reference, double& value);
  Status writeValue(uint32_t reference, double value);
  void log(Status status, const char* category, const std::string& text);
  void takeRow(const trelvo::sim::Sample& row);

  std::string instanceName_;
  LogSink sink_;
  bool logWarnings_ = false, logErrors_ = false;
  std::string text_;                // the scenario's text in the resources
  trelvo::sim::Scenario original_;  // as the resources give it, for reset
  trelvo::sim::Scenario scenario_;  // the run's: the parameters set, the inputs in its quantities
  trelvo::sim::NetworkFmuInterface face_;
  std::vector<double> inputs_, outputs_, parameters_;
  bool parametersChanged_ = false;  // since the scenario was made
  std::unique_ptr<trelvo::sim::Simulation> run_;
  bool inputsApplied_ = false;
  Mode mode_ = Mode::Instantiated;
  double startTime_ = 0.0;
  double time_ = 0.0;
};

}  // namespace trelvo1::network
