// The face that each model of our FMUs (element/, network/) shows the glue of both FMI versions:
// its mode, its interface type, what it offers, its life cycle, its variables by type and size,
// and for Model Exchange its state and events. The glue checks the instance, the mode and the
// arguments once per call, from its table of rules, and leaves everything after that to the model.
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
  kEnded = kTerminated | kFailed,  // where values may still be read after the end or an error
  kAnyMode = 0x7Fu
};

// "Event Mode", as the messages name the modes.
const char* modeName(Mode mode);

// What a model may offer beyond its life cycle and its variables.
enum class Capability {
  DirectionalDerivatives,  // of its outputs and the state derivative
  StepStatus               // answers about a step (FMI 2.0), which always completes at once
};

// The types of variables, each with the get and set functions of its name (FMI 2.0: Real is
// Float64, Integer is Int32).
enum class ValueType {
  Float32,
  Float64,
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Boolean,
  String,
  Binary,
  Clock
};
// "Float64", as the messages name the types.
const char* typeName(ValueType type);

class Model {
 public:
  virtual ~Model() = default;

  virtual Mode mode() const = 0;
  // Co-Simulation (Step Mode after the initialization), else Model Exchange.
  virtual bool coSimulation() const = 0;
  virtual bool offers(Capability capability) const = 0;

  // The FMI function that the importer called, which every message of the call names
  // ("fmi2SetReal"); the glue's preamble sets it before anything else of the call.
  const char* function() const { return function_; }
  void serve(const char* function) { function_ = function; }

  // Logs the error of function(); the instance can then only be read, reset or freed.
  virtual Status fail(const std::string& why) = 0;
  // Refuses what the FMU does not do, `why` saying what that is.
  virtual Status refuse(const std::string& why) { return fail(why); }

  // The values that `reference` holds in a get or set of `type` in this FMI version: the number
  // of array elements for FMI 3.0, 1 for FMI 2.0's scalars, 0 when it names no variable of that
  // type.
  virtual std::size_t valueCount(ValueType type, uint32_t reference) const = 0;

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

  // The values of the references, their arrays in order, after the glue has checked the
  // arguments: every reference names a variable of the type, and `values` holds their values.
  virtual Status getFloat64(const uint32_t* references, std::size_t count, double* values) = 0;
  virtual Status setFloat64(const uint32_t* references, std::size_t count,
                            const double* values) = 0;
  // For a model with Int32 variables.
  virtual Status getInt32(const uint32_t* references, std::size_t count, int32_t* values);
  virtual Status setInt32(const uint32_t* references, std::size_t count, const int32_t* values);

  // Model Exchange.
  virtual std::size_t continuousStateCount() const { return 0; }
  virtual std::size_t eventIndicatorCount() const { return 0; }
  virtual Status enterEventMode();
  virtual Status enterContinuousTimeMode();
  virtual Status updateDiscreteStates();
  virtual Status completedIntegratorStep(bool& enterEventMode);
  virtual Status setTime(double time);
  virtual Status setState(double state);
  virtual Status state(double& state);
  virtual Status derivative(double& derivative);
  virtual Status eventIndicators(double* z, std::size_t n);

  // With Capability::DirectionalDerivatives: sensitivity[i] = sum over j of d unknowns[i] /
  // d knowns[j] * seed[j], the arrays checked by the glue.
  virtual Status directionalDerivative(const uint32_t* unknowns, std::size_t nUnknowns,
                                       const uint32_t* knowns, std::size_t nKnowns,
                                       const double* seed, double* sensitivity);

 private:
  const char* function_ = "";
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
  bool eventModeUsed = false;             // FMI 3.0 Co-Simulation
  std::size_t intermediateVariables = 0;  // FMI 3.0 Co-Simulation: those the importer needs
  LogSink log;                            // the importer's logger
};

// Each FMU's binary defines it for its model: the instance, or null after logging why (when
// logging is on).
std::unique_ptr<Model> instantiate(const Instantiation& request);

// What no model of ours accepts: an empty name, an unknown interface type or Scheduled Execution,
// no token, Event Mode or intermediate variables in Co-Simulation. Null when the request is none
// of these.
const char* refusalOf(const Instantiation& request);
// Logs why the request is refused (when logging is on), the instance named before the function
// in FMI 3.0's messages (FMI 2.0's logger names it itself); gives null.
std::unique_ptr<Model> refused(const Instantiation& request, const std::string& why);

}  // namespace trelvo1::fmu
