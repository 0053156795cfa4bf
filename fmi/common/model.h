// The face that each model of our FMUs (element/, network/) shows the glue of both FMI versions:
// its mode, what it offers, its life cycle, its variables, and for Model Exchange its state and
// events. The glue checks the instance and the mode once per call, from its table of the modes
// each function allows, and leaves everything after that to the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/status.h"

namespace trelvo1::fmu {

// The modes of an instance: Event and Continuous-Time Mode for Model Exchange, Step Mode for
// Co-Simulation; Failed after an error, for a model that keeps that apart from Terminated.
enum class Mode { Instantiated, Initialization, Event, Continuous, Terminated, Step, Failed };
// Sets of modes, for the tables of the glue.
enum ModeSet : unsigned {
  kInstantiated = 1u << 0,
  kInitialization = 1u << 1,
  kEvent = 1u << 2,
  kContinuous = 1u << 3,
  kTerminated = 1u << 4,
  kStep = 1u << 5,
  kFailed = 1u << 6,
  kModelExchange = kEvent | kContinuous,
  kInitialized = kEvent | kContinuous | kStep,
  kAnyMode = 0x7Fu
};

// "Event Mode", as the messages name the modes.
const char* modeName(Mode mode);

// What a model may offer beyond the life cycle and the Float64 variables of Co-Simulation.
enum class Capability {
  ModelExchange,           // its continuous state and events, and Event Mode
  DirectionalDerivatives,  // of its outputs and the state derivative
  IntegerVariables,        // Int32 (FMI 3.0) and Integer (FMI 2.0) variables
  StepStatus               // answers about a step (FMI 2.0), which always completes at once
};

class Model {
 public:
  virtual ~Model() = default;

  virtual Mode mode() const = 0;
  virtual bool offers(Capability capability) const = 0;
  // Logs the error of `function`; the instance can then only be reset or freed.
  virtual Status fail(const char* function, const std::string& why) = 0;
  // Refuses what the FMU does not do, `why` saying what that is.
  virtual Status refuse(const char* function, const std::string& why) {
    return fail(function, why);
  }
  // Checks that `function` may be called in the current mode; otherwise fails and gives false.
  bool allowed(const char* function, unsigned modes);

  virtual Status setDebugLogging(bool on, std::size_t count, const char* const* categories) = 0;
  virtual Status enterInitialization(double startTime) = 0;
  virtual Status exitInitialization() = 0;
  virtual Status terminate() = 0;
  virtual Status reset() = 0;
  // Co-Simulation: from currentTime by step, the inputs held.
  virtual Status doStep(double currentTime, double step) = 0;
  virtual double time() const = 0;
  // Whether fmi3DoStep needs all of its output arguments, or fills only those it is given.
  virtual bool needsStepResults() const { return true; }

  // The values of the references, FMI 3.0: arrays in the order of the references, nValues in all.
  virtual Status getFloat64(const char* function, const uint32_t* references, std::size_t count,
                            double* values, std::size_t nValues) = 0;
  virtual Status setFloat64(const char* function, const uint32_t* references, std::size_t count,
                            const double* values, std::size_t nValues) = 0;
  // FMI 2.0: one scalar a reference; both arrays are there when count > 0.
  virtual Status getReal(const char* function, const uint32_t* references, std::size_t count,
                         double* values) = 0;
  virtual Status setReal(const char* function, const uint32_t* references, std::size_t count,
                         const double* values) = 0;
  // A call for a type that has no variables: `what` names them ("Boolean variable").
  virtual Status noVariable(const char* function, const char* what, uint32_t reference) = 0;

  // With Capability::IntegerVariables.
  virtual Status getInt32(const char* function, const uint32_t* references, std::size_t count,
                          int32_t* values, std::size_t nValues);
  virtual Status setInt32(const char* function, const uint32_t* references, std::size_t count,
                          const int32_t* values, std::size_t nValues);
  virtual Status getInteger(const char* function, const uint32_t* references, std::size_t count,
                            int32_t* values);
  virtual Status setInteger(const char* function, const uint32_t* references, std::size_t count,
                            const int32_t* values);

  // With Capability::ModelExchange.
  virtual std::size_t continuousStateCount() const { return 0; }
  virtual std::size_t eventIndicatorCount() const { return 0; }
  virtual Status enterEventMode();
  virtual Status enterContinuousTimeMode();
  virtual Status enterStepMode(const char* function);
  virtual Status updateDiscreteStates();
  virtual Status completedIntegratorStep(bool& enterEventMode);
  virtual Status setTime(double time);
  virtual Status setState(double state);
  virtual Status state(double& state);
  virtual Status derivative(double& derivative);
  virtual Status eventIndicators(double* z, std::size_t n);

  // With Capability::DirectionalDerivatives: sensitivity[i] = sum over j of d unknowns[i] /
  // d knowns[j] * seed[j].
  virtual Status directionalDerivative(const uint32_t* unknowns, std::size_t nUnknowns,
                                       const uint32_t* knowns, std::size_t nKnowns,
                                       const double* seed, double* sensitivity);
};

// What an importer asks for when it instantiates the FMU.
struct Instantiation {
  enum class Interface { ModelExchange, CoSimulation, ScheduledExecution, Unknown };
  Interface interface = Interface::ModelExchange;
  int version = 3;                  // FMI 3.0 or 2.0
  const char* function = "";        // the FMI function, for the messages
  std::string name;                 // the instance name ("" for none)
  const char* token = nullptr;      // the instantiation token (FMI 3.0) or GUID (FMI 2.0)
  const char* resources = nullptr;  // the folder of the FMU's resources, if given
  bool loggingOn = false;
  bool eventModeUsed = false;  // FMI 3.0 Co-Simulation
  LogSink log;                 // the importer's logger
};

// Each FMU's binary defines it for its model: the instance, or null after logging why (when
// logging is on).
std::unique_ptr<Model> instantiate(const Instantiation& request);

}  // namespace trelvo1::fmu
