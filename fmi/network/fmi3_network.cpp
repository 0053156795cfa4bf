// FMI 3.0 Co-Simulation of a scenario's network over NetworkModel. Model Exchange, Scheduled
// Execution, event mode, clocks, FMU states and derivatives are not offered; their functions log
// and answer fmi3Error.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "../fmi3/fmi3_interface.h"
#include "network_model.h"

using trelvo1::network::NetworkModel;
using trelvo1::network::Status;
namespace net = trelvo1::network;

namespace {

// States in which fmi3GetFloat64 may be called, as a bit mask. It keeps reading possible after
// termination and after a failure, so the last values can still be fetched; fmi3SetFloat64 leaves
// those two states out.
constexpr unsigned kReadable =
    net::kInitialization | net::kStep | net::kTerminated | net::kInstantiated | net::kFailed;

// Converts by number, not by name, so the values of Status must match those of fmi3Status. A
// change to either order needs a mapping here instead.
fmi3Status toFmi3(Status status) { return static_cast<fmi3Status>(status); }
// The handle is the NetworkModel itself, with no wrapper around it: FMI 3.0 passes the start time
// with the call that uses it, so there is nothing to keep beside the model. The pointer must be
// one released by fmi3InstantiateCoSimulation.
NetworkModel* model(fmi3Instance instance) { return static_cast<NetworkModel*>(instance); }

// Used by the functions outside this FMU's scope. Logging goes through the model, so a null
// instance can only get the bare error. Output arguments are not written, and a caller must not
// read them after the error.
fmi3Status unsupported(fmi3Instance instance, const char* function) {
  if (instance == nullptr) return fmi3Error;
  return toFmi3(model(instance)->fail(function, "not offered by this Co-Simulation FMU"));
}

// Value types without variables: any reference is unknown.
fmi3Status noVariables(fmi3Instance instance, const char* function, size_t count) {
  // Tested before the count, so a null instance is an error even for an empty request.
  if (instance == nullptr) return fmi3Error;
  // An importer may loop over the value types and pass empty lists for those it does not use; such
  // calls succeed.
  if (count == 0) return fmi3OK;
  return toFmi3(model(instance)->fail(function, "the FMU has no variable of this type"));
}

// Every variable is a scalar: one value a reference, and the arrays there when any is asked for.
bool scalars(NetworkModel* m, const char* function, const void* references, const void* values,
             size_t nValueReferences, size_t nValues) {
  // Checked first, because the loops in the callers run to nValues and index both arrays with it.
  // With 2 references and 3 values, the third pass would read past the references.
  if (nValueReferences != nValues) {
    m->fail(function, "nValues differs from nValueReferences");
    return false;
  }
  // Null arrays are accepted when both counts are 0, as nothing is then read or written.
  if (nValues > 0 && (references == nullptr || values == nullptr)) {
    m->fail(function, "an array argument is null");
    return false;
  }
  return true;
}

// Logs a refusal while there is no model yet, so the logging flag and the callback are tested
// here. The callers ignore the returned status and answer with a null instance, which is how FMI
// 3.0 reports a failed instantiation.
fmi3Status refuseInstance(fmi3InstanceEnvironment environment, fmi3LogMessageCallback log,
                          bool loggingOn, const std::string& text) {
  if (loggingOn && log != nullptr) log(environment, fmi3Error, "logStatusError", text.c_str());
  return fmi3Error;
}

}  // namespace

extern "C" {

// Needs no instance, so it can be called before instantiation.
const char* fmi3GetVersion(void) { return fmi3Version; }

fmi3Status fmi3SetDebugLogging(fmi3Instance instance, fmi3Boolean loggingOn, size_t nCategories,
                               const fmi3String categories[]) {
  if (instance == nullptr) return fmi3Error;
  // fmi3Boolean is a real bool, so the flag is passed on as it is, without a comparison.
  return toFmi3(model(instance)->setDebugLogging(loggingOn, nCategories, categories));
}

// Exists because an importer may look up the complete FMI 3.0 function set. It creates nothing and
// logs the reason if logging is on.
fmi3Instance fmi3InstantiateModelExchange(fmi3String instanceName, fmi3String, fmi3String,
                                          fmi3Boolean, fmi3Boolean loggingOn,
                                          fmi3InstanceEnvironment environment,
                                          fmi3LogMessageCallback logMessage) {
  refuseInstance(environment, logMessage, loggingOn,
                 std::string(instanceName == nullptr ? "" : instanceName) +
                     ": fmi3InstantiateModelExchange: this FMU is for Co-Simulation only");
  return nullptr;
}

// Checks the arguments, then lets NetworkModel::create build the model, and returns the model as
// the handle. The visible flag, early return, the required intermediate variables and the
// intermediate update callback are ignored: a step reports back only when doStep returns.
fmi3Instance fmi3InstantiateCoSimulation(fmi3String instanceName, fmi3String instantiationToken,
                                         fmi3String resourcePath, fmi3Boolean,
                                         fmi3Boolean loggingOn, fmi3Boolean eventModeUsed,
                                         fmi3Boolean, const fmi3ValueReference[], size_t,
                                         fmi3InstanceEnvironment environment,
                                         fmi3LogMessageCallback logMessage,
                                         fmi3IntermediateUpdateCallback) {
  // A null name is turned into an empty one, which the first check then refuses.
  const std::string name = instanceName == nullptr ? "" : instanceName;
  // Puts the instance name in front of the text, because the FMI 3.0 log callback has no argument
  // for it. Its captures are references, so it must not be stored beyond this call.
  auto refuse = [&](const std::string& why) -> fmi3Instance {
    refuseInstance(environment, logMessage, loggingOn,
                   name + ": fmi3InstantiateCoSimulation: " + why);
    return nullptr;
  };
  if (name.empty()) return refuse("the instance name is empty");
  if (instantiationToken == nullptr) return refuse("the instantiation token is null");
  if (resourcePath == nullptr) return refuse("the FMU needs its resources folder");
  // Zone changes and input jumps are handled inside doStep; there is no Event Mode.
  if (eventModeUsed) return refuse("the FMU has no Event Mode");
  // Captures the environment and callback by value, as the model may log long after this function
  // has returned. It does not filter by loggingOn; that flag goes to create.
  auto sink = [environment, logMessage](Status status, const char* category,
                                        const std::string& text) {
    // The callback takes finished text, not a printf format, so percent signs in the message need
    // no care here.
    if (logMessage != nullptr) logMessage(environment, toFmi3(status), category, text.c_str());
  };
  std::string why;
  // FMI 3.0 hands over the resources folder as a path, so it goes to the model unchanged. The
  // instantiation token takes the place that the GUID has in FMI 2.0.
  std::unique_ptr<NetworkModel> m =
      NetworkModel::create(name, resourcePath, instantiationToken, sink, loggingOn, why);
  // On failure, create explains itself through why, which is then logged like the argument checks
  // above.
  if (m == nullptr) return refuse(why);
  // The importer owns the model from here until it calls fmi3FreeInstance.
  return m.release();
}

// Refused like Model Exchange, before any model is made; the clock and preemption callbacks are
// never called.
fmi3Instance fmi3InstantiateScheduledExecution(fmi3String instanceName, fmi3String, fmi3String,
                                               fmi3Boolean, fmi3Boolean loggingOn,
                                               fmi3InstanceEnvironment environment,
                                               fmi3LogMessageCallback logMessage,
                                               fmi3ClockUpdateCallback, fmi3LockPreemptionCallback,
                                               fmi3UnlockPreemptionCallback) {
  refuseInstance(environment, logMessage, loggingOn,
                 std::string(instanceName == nullptr ? "" : instanceName) +
                     ": fmi3InstantiateScheduledExecution: this FMU is for Co-Simulation only");
  return nullptr;
}

// Deletes the model directly. It can be called in any state, without fmi3Terminate before it, and
// does nothing for a null instance.
void fmi3FreeInstance(fmi3Instance instance) { delete model(instance); }

// Takes the start time and passes it straight to the model. The tolerance and the stop time are
// ignored, so the model is not told where the experiment ends.
fmi3Status fmi3EnterInitializationMode(fmi3Instance instance, fmi3Boolean, fmi3Float64,
                                       fmi3Float64 startTime, fmi3Boolean, fmi3Float64) {
  if (instance == nullptr) return fmi3Error;
  if (!model(instance)->allowed("fmi3EnterInitializationMode", net::kInstantiated))
    return fmi3Error;
  return toFmi3(model(instance)->enterInitialization(startTime));
}

fmi3Status fmi3ExitInitializationMode(fmi3Instance instance) {
  if (instance == nullptr) return fmi3Error;
  // Accepted only between entering initialization and this call; a second exit in a row is meant
  // to be caught by this state check.
  if (!model(instance)->allowed("fmi3ExitInitializationMode", net::kInitialization))
    return fmi3Error;
  return toFmi3(model(instance)->exitInitialization());
}

// fmi3InstantiateCoSimulation refuses eventModeUsed, so an instance that reaches this call was
// created without Event Mode.
fmi3Status fmi3EnterEventMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3EnterEventMode");
}

fmi3Status fmi3Terminate(fmi3Instance instance) {
  if (instance == nullptr) return fmi3Error;
  // Termination is accepted only from step mode. An importer that gives up earlier, for example
  // during initialization, can free the instance directly.
  if (!model(instance)->allowed("fmi3Terminate", net::kStep)) return fmi3Error;
  return toFmi3(model(instance)->terminate());
}

// Has no state check of its own and leaves the decision to the model. The next
// fmi3EnterInitializationMode brings a new start time, so none has to be cleared here.
fmi3Status fmi3Reset(fmi3Instance instance) {
  if (instance == nullptr) return fmi3Error;
  return toFmi3(model(instance)->reset());
}

fmi3Status fmi3GetFloat64(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, fmi3Float64 values[], size_t nValues) {
  if (instance == nullptr) return fmi3Error;
  NetworkModel* m = model(instance);
  // Comes before the array checks, so a call at the wrong time is reported as such whatever its
  // arguments are.
  if (!m->allowed("fmi3GetFloat64", kReadable)) return fmi3Error;
  if (!scalars(m, "fmi3GetFloat64", valueReferences, values, nValueReferences, nValues))
    return fmi3Error;
  // Ends at the first failing reference. Of 4 values with a failure at index 2, the first two are
  // filled in and the last is not touched, so a caller should discard the whole array on an error.
  for (size_t i = 0; i < nValues; ++i)
    if (m->getFloat64(valueReferences[i], values[i]) != Status::OK) return fmi3Error;
  return fmi3OK;
}

fmi3Status fmi3SetFloat64(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, const fmi3Float64 values[], size_t nValues) {
  if (instance == nullptr) return fmi3Error;
  NetworkModel* m = model(instance);
  // Inputs can change between steps as well as before and during initialization; after termination
  // or a failure they are refused.
  if (!m->allowed("fmi3SetFloat64", net::kInstantiated | net::kInitialization | net::kStep))
    return fmi3Error;
  if (!scalars(m, "fmi3SetFloat64", valueReferences, values, nValueReferences, nValues))
    return fmi3Error;
  // There is no undo: values before the failing one have already been given to the model when the
  // error is returned.
  for (size_t i = 0; i < nValues; ++i)
    if (m->setFloat64(valueReferences[i], values[i]) != Status::OK) return fmi3Error;
  return fmi3OK;
}

// Defines the getter and setter of one value type, both refusing any non-empty request. The
// operator ## builds the function and type names, and # puts the same name into the log text. The
// last size_t, nValues, is ignored, since the number of references already decides the answer.
#define TRELVO1_NO_VARIABLES(Type)                                                     \
  fmi3Status fmi3Get##Type(fmi3Instance instance, const fmi3ValueReference*, size_t n, \
                           fmi3##Type*, size_t) {                                      \
    return noVariables(instance, "fmi3Get" #Type, n);                                  \
  }                                                                                    \
  fmi3Status fmi3Set##Type(fmi3Instance instance, const fmi3ValueReference*, size_t n, \
                           const fmi3##Type*, size_t) {                                \
    return noVariables(instance, "fmi3Set" #Type, n);                                  \
  }
// Int8 in this list, for example, yields fmi3GetInt8 and fmi3SetInt8. Float64 is left out because
// it has real variables and its own functions above; adding it would define them twice. Float32 is
// refused and not converted, so importers must use Float64.
TRELVO1_NO_VARIABLES(Float32)
TRELVO1_NO_VARIABLES(Int8)
TRELVO1_NO_VARIABLES(UInt8)
TRELVO1_NO_VARIABLES(Int16)
TRELVO1_NO_VARIABLES(UInt16)
TRELVO1_NO_VARIABLES(Int32)
TRELVO1_NO_VARIABLES(UInt32)
TRELVO1_NO_VARIABLES(Int64)
TRELVO1_NO_VARIABLES(UInt64)
TRELVO1_NO_VARIABLES(Boolean)
#undef TRELVO1_NO_VARIABLES

fmi3Status fmi3GetString(fmi3Instance instance, const fmi3ValueReference[], size_t n, fmi3String[],
                         size_t) {
  return noVariables(instance, "fmi3GetString", n);
}
fmi3Status fmi3SetString(fmi3Instance instance, const fmi3ValueReference[], size_t n,
                         const fmi3String[], size_t) {
  return noVariables(instance, "fmi3SetString", n);
}
// Written out because binary values come with an extra array of sizes, which does not fit the
// macro's signature.
fmi3Status fmi3GetBinary(fmi3Instance instance, const fmi3ValueReference[], size_t n, size_t[],
                         fmi3Binary[], size_t) {
  return noVariables(instance, "fmi3GetBinary", n);
}
fmi3Status fmi3SetBinary(fmi3Instance instance, const fmi3ValueReference[], size_t n,
                         const size_t[], const fmi3Binary[], size_t) {
  return noVariables(instance, "fmi3SetBinary", n);
}
// Clock functions have no nValues argument, so they cannot come from the macro either. With zero
// references the call still succeeds.
fmi3Status fmi3GetClock(fmi3Instance instance, const fmi3ValueReference[], size_t n, fmi3Clock[]) {
  return noVariables(instance, "fmi3GetClock", n);
}
fmi3Status fmi3SetClock(fmi3Instance instance, const fmi3ValueReference[], size_t n,
                        const fmi3Clock[]) {
  return noVariables(instance, "fmi3SetClock", n);
}

// The count is not written. An importer that needs dependencies has to take them from the model
// description.
fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance instance, fmi3ValueReference, size_t*) {
  return unsupported(instance, "fmi3GetNumberOfVariableDependencies");
}
fmi3Status fmi3GetVariableDependencies(fmi3Instance instance, fmi3ValueReference, size_t[],
                                       fmi3ValueReference[], size_t[], fmi3DependencyKind[],
                                       size_t) {
  return unsupported(instance, "fmi3GetVariableDependencies");
}
// Without FMU states an importer cannot roll back a step; going back means fmi3Reset and a new
// initialization.
fmi3Status fmi3GetFMUState(fmi3Instance instance, fmi3FMUState*) {
  return unsupported(instance, "fmi3GetFMUState");
}
fmi3Status fmi3SetFMUState(fmi3Instance instance, fmi3FMUState) {
  return unsupported(instance, "fmi3SetFMUState");
}
fmi3Status fmi3FreeFMUState(fmi3Instance instance, fmi3FMUState*) {
  return unsupported(instance, "fmi3FreeFMUState");
}
fmi3Status fmi3SerializedFMUStateSize(fmi3Instance instance, fmi3FMUState, size_t*) {
  return unsupported(instance, "fmi3SerializedFMUStateSize");
}
fmi3Status fmi3SerializeFMUState(fmi3Instance instance, fmi3FMUState, fmi3Byte[], size_t) {
  return unsupported(instance, "fmi3SerializeFMUState");
}
fmi3Status fmi3DeserializeFMUState(fmi3Instance instance, const fmi3Byte[], size_t, fmi3FMUState*) {
  return unsupported(instance, "fmi3DeserializeFMUState");
}
fmi3Status fmi3GetDirectionalDerivative(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                        const fmi3ValueReference[], size_t, const fmi3Float64[],
                                        size_t, fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetDirectionalDerivative");
}
fmi3Status fmi3GetAdjointDerivative(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                    const fmi3ValueReference[], size_t, const fmi3Float64[], size_t,
                                    fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetAdjointDerivative");
}
// Parameters therefore cannot be changed through Configuration Mode; values are set with
// fmi3SetFloat64 in the states it allows.
fmi3Status fmi3EnterConfigurationMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3EnterConfigurationMode");
}
fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3ExitConfigurationMode");
}
// The interval and shift functions from here on belong to clocks, which this FMU does not have.
// They fail even for zero references, unlike fmi3GetClock, because they go through unsupported.
fmi3Status fmi3GetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                  fmi3Float64[], fmi3IntervalQualifier[]) {
  return unsupported(instance, "fmi3GetIntervalDecimal");
}
fmi3Status fmi3GetIntervalFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                   fmi3UInt64[], fmi3UInt64[], fmi3IntervalQualifier[]) {
  return unsupported(instance, "fmi3GetIntervalFraction");
}
fmi3Status fmi3GetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                               fmi3Float64[]) {
  return unsupported(instance, "fmi3GetShiftDecimal");
}
fmi3Status fmi3GetShiftFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                fmi3UInt64[], fmi3UInt64[]) {
  return unsupported(instance, "fmi3GetShiftFraction");
}
fmi3Status fmi3SetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                  const fmi3Float64[]) {
  return unsupported(instance, "fmi3SetIntervalDecimal");
}
fmi3Status fmi3SetIntervalFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                   const fmi3UInt64[], const fmi3UInt64[]) {
  return unsupported(instance, "fmi3SetIntervalFraction");
}
fmi3Status fmi3SetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                               const fmi3Float64[]) {
  return unsupported(instance, "fmi3SetShiftDecimal");
}
fmi3Status fmi3SetShiftFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                const fmi3UInt64[], const fmi3UInt64[]) {
  return unsupported(instance, "fmi3SetShiftFraction");
}
// This and the following functions serve Event Mode and Model Exchange. They fail in every state,
// as the importer is not meant to drive events or integration itself.
fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance instance) {
  return unsupported(instance, "fmi3EvaluateDiscreteStates");
}
fmi3Status fmi3UpdateDiscreteStates(fmi3Instance instance, fmi3Boolean*, fmi3Boolean*, fmi3Boolean*,
                                    fmi3Boolean*, fmi3Boolean*, fmi3Float64*) {
  return unsupported(instance, "fmi3UpdateDiscreteStates");
}
fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3EnterContinuousTimeMode");
}
fmi3Status fmi3CompletedIntegratorStep(fmi3Instance instance, fmi3Boolean, fmi3Boolean*,
                                       fmi3Boolean*) {
  return unsupported(instance, "fmi3CompletedIntegratorStep");
}
fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64) {
  return unsupported(instance, "fmi3SetTime");
}
fmi3Status fmi3SetContinuousStates(fmi3Instance instance, const fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3SetContinuousStates");
}
fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance instance, fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetContinuousStateDerivatives");
}
fmi3Status fmi3GetEventIndicators(fmi3Instance instance, fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetEventIndicators");
}
fmi3Status fmi3GetContinuousStates(fmi3Instance instance, fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetContinuousStates");
}
fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance instance, fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetNominalsOfContinuousStates");
}
// The count stays unwritten and the call fails; it does not report 0. The same holds for the
// number of continuous states.
fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance instance, size_t*) {
  return unsupported(instance, "fmi3GetNumberOfEventIndicators");
}
fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance, size_t*) {
  return unsupported(instance, "fmi3GetNumberOfContinuousStates");
}
// Step mode is reached through fmi3ExitInitializationMode, so no separate call is needed to enter
// it.
fmi3Status fmi3EnterStepMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3EnterStepMode");
}
fmi3Status fmi3GetOutputDerivatives(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                    const fmi3Int32[], fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetOutputDerivatives");
}

// Checks the state, lets the model advance and then fills in the outputs. Each output pointer may
// be null. If the instance is null or the state is wrong, the function returns early and leaves
// the outputs as they were.
fmi3Status fmi3DoStep(fmi3Instance instance, fmi3Float64 currentCommunicationPoint,
                      fmi3Float64 communicationStepSize, fmi3Boolean,
                      fmi3Boolean* eventHandlingNeeded, fmi3Boolean* terminateSimulation,
                      fmi3Boolean* earlyReturn, fmi3Float64* lastSuccessfulTime) {
  if (instance == nullptr) return fmi3Error;
  NetworkModel* m = model(instance);
  if (!m->allowed("fmi3DoStep", net::kStep)) return fmi3Error;
  const Status status = m->doStep(currentCommunicationPoint, communicationStepSize);
  // Written whatever the status is, so the flags are defined even after a failed step. They are
  // constant: the model handles events within the step, and this function does not offer early
  // return.
  if (eventHandlingNeeded != nullptr) *eventHandlingNeeded = fmi3False;
  if (terminateSimulation != nullptr) *terminateSimulation = fmi3False;
  if (earlyReturn != nullptr) *earlyReturn = fmi3False;
  // Has to be read after doStep, so that it gives the time the model has reached. After a failure
  // it is the model's own time, not the communication point plus the step size.
  if (lastSuccessfulTime != nullptr) *lastSuccessfulTime = m->time();
  return toFmi3(status);
}

// Model partitions belong to Scheduled Execution, whose instantiation is refused above.
fmi3Status fmi3ActivateModelPartition(fmi3Instance instance, fmi3ValueReference, fmi3Float64) {
  return unsupported(instance, "fmi3ActivateModelPartition");
}

}  // extern "C"
