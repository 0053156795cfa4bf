// FMI 3.0 over the model this binary holds (the element or a scenario's network): each function
// checks the instance, what the model offers and the mode once, from the table below, and hands
// the rest to the model. Scheduled Execution, clocks, FMU states and adjoint derivatives are
// offered by no model; their functions log and answer fmi3Error.
#include <memory>
#include <string>

#include "common/calls.h"
#include "common/model.h"
#include "fmi3/fmi3_interface.h"

using trelvo1::fmu::Capability;
using trelvo1::fmu::Instantiation;
using trelvo1::fmu::Model;
using trelvo1::fmu::Need;
using trelvo1::fmu::Rule;
using trelvo1::fmu::Status;
namespace fmu = trelvo1::fmu;

namespace {

fmi3Status toFmi3(Status status) { return static_cast<fmi3Status>(status); }

// The functions that check their mode, in the order of kRules.
enum Call {
  kEnterInitializationMode,
  kExitInitializationMode,
  kEnterEventMode,
  kTerminate,
  kGetFloat64,
  kSetFloat64,
  kGetInt32,
  kSetInt32,
  kGetDirectionalDerivative,
  kUpdateDiscreteStates,
  kEnterContinuousTimeMode,
  kCompletedIntegratorStep,
  kSetTime,
  kSetContinuousStates,
  kGetContinuousStateDerivatives,
  kGetEventIndicators,
  kGetContinuousStates,
  kGetNominalsOfContinuousStates,
  kGetNumberOfEventIndicators,
  kGetNumberOfContinuousStates,
  kEnterStepMode,
  kDoStep,
  kGetNumberOfVariableDependencies,
  kGetVariableDependencies,
  kGetFMUState,
  kSetFMUState,
  kFreeFMUState,
  kSerializedFMUStateSize,
  kSerializeFMUState,
  kDeserializeFMUState,
  kGetAdjointDerivative,
  kEnterConfigurationMode,
  kExitConfigurationMode,
  kGetIntervalDecimal,
  kGetIntervalFraction,
  kGetShiftDecimal,
  kGetShiftFraction,
  kSetIntervalDecimal,
  kSetIntervalFraction,
  kSetShiftDecimal,
  kSetShiftFraction,
  kEvaluateDiscreteStates,
  kGetOutputDerivatives,
  kActivateModelPartition,
  kCallCount
};

// Where the values of an instance may be read, and its state.
constexpr unsigned kReadable = fmu::kAnyMode;
constexpr unsigned kStateReadable = fmu::kInitialization | fmu::kModelExchange | fmu::kTerminated;

constexpr Rule kRules[] = {
    {kEnterInitializationMode, "fmi3EnterInitializationMode", fmu::kInstantiated, Need::Nothing,
     nullptr},
    {kExitInitializationMode, "fmi3ExitInitializationMode", fmu::kInitialization, Need::Nothing,
     nullptr},
    {kEnterEventMode, "fmi3EnterEventMode", fmu::kContinuous, Need::ModelExchange, nullptr},
    {kTerminate, "fmi3Terminate", fmu::kInitialized, Need::Nothing, nullptr},
    {kGetFloat64, "fmi3GetFloat64", kReadable, Need::Nothing, nullptr},
    {kSetFloat64, "fmi3SetFloat64", fmu::kInstantiated | fmu::kInitialization | fmu::kInitialized,
     Need::Nothing, nullptr},
    {kGetInt32, "fmi3GetInt32", kReadable, Need::IntegerVariables, nullptr},
    {kSetInt32, "fmi3SetInt32", fmu::kInstantiated | fmu::kInitialization | fmu::kInitialized,
     Need::IntegerVariables, nullptr},
    {kGetDirectionalDerivative, "fmi3GetDirectionalDerivative",
     fmu::kInitialization | fmu::kInitialized | fmu::kTerminated, Need::DirectionalDerivatives,
     nullptr},
    {kUpdateDiscreteStates, "fmi3UpdateDiscreteStates", fmu::kEvent, Need::ModelExchange, nullptr},
    {kEnterContinuousTimeMode, "fmi3EnterContinuousTimeMode", fmu::kEvent, Need::ModelExchange,
     nullptr},
    {kCompletedIntegratorStep, "fmi3CompletedIntegratorStep", fmu::kContinuous, Need::ModelExchange,
     nullptr},
    {kSetTime, "fmi3SetTime", fmu::kContinuous, Need::ModelExchange, nullptr},
    {kSetContinuousStates, "fmi3SetContinuousStates", fmu::kContinuous, Need::ModelExchange,
     nullptr},
    {kGetContinuousStateDerivatives, "fmi3GetContinuousStateDerivatives", kStateReadable,
     Need::ModelExchange, nullptr},
    {kGetEventIndicators, "fmi3GetEventIndicators", kStateReadable, Need::ModelExchange, nullptr},
    {kGetContinuousStates, "fmi3GetContinuousStates", kStateReadable, Need::ModelExchange, nullptr},
    {kGetNominalsOfContinuousStates, "fmi3GetNominalsOfContinuousStates", kStateReadable,
     Need::ModelExchange, nullptr},
    {kGetNumberOfEventIndicators, "fmi3GetNumberOfEventIndicators", fmu::kAnyMode,
     Need::ModelExchange, nullptr},
    {kGetNumberOfContinuousStates, "fmi3GetNumberOfContinuousStates", fmu::kAnyMode,
     Need::ModelExchange, nullptr},
    // Only from Event Mode, which a Co-Simulation instance of ours never enters.
    {kEnterStepMode, "fmi3EnterStepMode", fmu::kEvent, Need::ModelExchange, nullptr},
    {kDoStep, "fmi3DoStep", fmu::kStep, Need::Nothing, nullptr},
    {kGetNumberOfVariableDependencies, "fmi3GetNumberOfVariableDependencies", 0, Need::Never,
     "per-element dependencies"},
    {kGetVariableDependencies, "fmi3GetVariableDependencies", 0, Need::Never,
     "per-element dependencies"},
    {kGetFMUState, "fmi3GetFMUState", 0, Need::Never, "getting and setting the FMU state"},
    {kSetFMUState, "fmi3SetFMUState", 0, Need::Never, "getting and setting the FMU state"},
    {kFreeFMUState, "fmi3FreeFMUState", 0, Need::Never, "getting and setting the FMU state"},
    {kSerializedFMUStateSize, "fmi3SerializedFMUStateSize", 0, Need::Never,
     "serializing the FMU state"},
    {kSerializeFMUState, "fmi3SerializeFMUState", 0, Need::Never, "serializing the FMU state"},
    {kDeserializeFMUState, "fmi3DeserializeFMUState", 0, Need::Never, "serializing the FMU state"},
    {kGetAdjointDerivative, "fmi3GetAdjointDerivative", 0, Need::Never, "adjoint derivatives"},
    {kEnterConfigurationMode, "fmi3EnterConfigurationMode", 0, Need::Never,
     "a structural parameter"},
    {kExitConfigurationMode, "fmi3ExitConfigurationMode", 0, Need::Never, "a structural parameter"},
    {kGetIntervalDecimal, "fmi3GetIntervalDecimal", 0, Need::Never, "a clock"},
    {kGetIntervalFraction, "fmi3GetIntervalFraction", 0, Need::Never, "a clock"},
    {kGetShiftDecimal, "fmi3GetShiftDecimal", 0, Need::Never, "a clock"},
    {kGetShiftFraction, "fmi3GetShiftFraction", 0, Need::Never, "a clock"},
    {kSetIntervalDecimal, "fmi3SetIntervalDecimal", 0, Need::Never, "a clock"},
    {kSetIntervalFraction, "fmi3SetIntervalFraction", 0, Need::Never, "a clock"},
    {kSetShiftDecimal, "fmi3SetShiftDecimal", 0, Need::Never, "a clock"},
    {kSetShiftFraction, "fmi3SetShiftFraction", 0, Need::Never, "a clock"},
    {kEvaluateDiscreteStates, "fmi3EvaluateDiscreteStates", 0, Need::Never,
     "evaluating the discrete states"},
    {kGetOutputDerivatives, "fmi3GetOutputDerivatives", 0, Need::Never,
     "derivatives of the outputs"},
    {kActivateModelPartition, "fmi3ActivateModelPartition", 0, Need::Never, "Scheduled Execution"},
};

static_assert(fmu::inOrder(kRules, kCallCount), "one rule per call, in the order of Call");

Model* modelOf(fmi3Instance instance) { return static_cast<Model*>(instance); }

// The model, when the call may go on: the instance is there, its model offers what the function
// needs, and its mode allows the function. Otherwise null, after the model has logged why.
Model* enter(fmi3Instance instance, Call call) {
  return instance == nullptr ? nullptr : fmu::enter(*modelOf(instance), kRules[call]);
}

fmi3Status refused(fmi3Instance instance, Call call) {
  enter(instance, call);
  return fmi3Error;
}

// For the value types that have no variable: any reference is unknown.
fmi3Status noVariables(fmi3Instance instance, const char* function,
                       const fmi3ValueReference* references, size_t count) {
  if (instance == nullptr) return fmi3Error;
  if (count == 0) return fmi3OK;
  return toFmi3(modelOf(instance)->noVariable(function, "variable of this type",
                                              references == nullptr ? 0u : references[0]));
}

fmi3Instance instantiate(Instantiation::Interface interface, const char* function,
                         fmi3String instanceName, fmi3String instantiationToken,
                         fmi3String resourcePath, fmi3Boolean loggingOn, bool eventModeUsed,
                         fmi3InstanceEnvironment environment, fmi3LogMessageCallback logMessage) {
  Instantiation request;
  request.interface = interface;
  request.version = 3;
  request.function = function;
  request.name = instanceName == nullptr ? "" : instanceName;
  request.token = instantiationToken;
  request.resources = resourcePath;
  request.loggingOn = loggingOn;
  request.eventModeUsed = eventModeUsed;
  request.log = [environment, logMessage](Status status, const char* category,
                                          const std::string& text) {
    if (logMessage != nullptr) logMessage(environment, toFmi3(status), category, text.c_str());
  };
  return fmu::instantiate(request).release();
}

}  // namespace

extern "C" {

const char* fmi3GetVersion(void) { return fmi3Version; }

fmi3Status fmi3SetDebugLogging(fmi3Instance instance, fmi3Boolean loggingOn, size_t nCategories,
                               const fmi3String categories[]) {
  if (instance == nullptr) return fmi3Error;
  return toFmi3(modelOf(instance)->setDebugLogging(loggingOn, nCategories, categories));
}

fmi3Instance fmi3InstantiateModelExchange(fmi3String instanceName, fmi3String instantiationToken,
                                          fmi3String resourcePath, fmi3Boolean /*visible*/,
                                          fmi3Boolean loggingOn,
                                          fmi3InstanceEnvironment instanceEnvironment,
                                          fmi3LogMessageCallback logMessage) {
  return instantiate(Instantiation::Interface::ModelExchange, "fmi3InstantiateModelExchange",
                     instanceName, instantiationToken, resourcePath, loggingOn, false,
                     instanceEnvironment, logMessage);
}

fmi3Instance fmi3InstantiateCoSimulation(fmi3String instanceName, fmi3String instantiationToken,
                                         fmi3String resourcePath, fmi3Boolean /*visible*/,
                                         fmi3Boolean loggingOn, fmi3Boolean eventModeUsed,
                                         fmi3Boolean /*earlyReturnAllowed*/,
                                         const fmi3ValueReference[], size_t,
                                         fmi3InstanceEnvironment instanceEnvironment,
                                         fmi3LogMessageCallback logMessage,
                                         fmi3IntermediateUpdateCallback) {
  return instantiate(Instantiation::Interface::CoSimulation, "fmi3InstantiateCoSimulation",
                     instanceName, instantiationToken, resourcePath, loggingOn, eventModeUsed,
                     instanceEnvironment, logMessage);
}

fmi3Instance fmi3InstantiateScheduledExecution(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath, fmi3Boolean,
    fmi3Boolean loggingOn, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3ClockUpdateCallback, fmi3LockPreemptionCallback,
    fmi3UnlockPreemptionCallback) {
  return instantiate(Instantiation::Interface::ScheduledExecution,
                     "fmi3InstantiateScheduledExecution", instanceName, instantiationToken,
                     resourcePath, loggingOn, false, instanceEnvironment, logMessage);
}

void fmi3FreeInstance(fmi3Instance instance) { delete modelOf(instance); }

fmi3Status fmi3EnterInitializationMode(fmi3Instance instance, fmi3Boolean, fmi3Float64,
                                       fmi3Float64 startTime, fmi3Boolean, fmi3Float64) {
  Model* m = enter(instance, kEnterInitializationMode);
  return m == nullptr ? fmi3Error : toFmi3(m->enterInitialization(startTime));
}

fmi3Status fmi3ExitInitializationMode(fmi3Instance instance) {
  Model* m = enter(instance, kExitInitializationMode);
  return m == nullptr ? fmi3Error : toFmi3(m->exitInitialization());
}

fmi3Status fmi3EnterEventMode(fmi3Instance instance) {
  Model* m = enter(instance, kEnterEventMode);
  return m == nullptr ? fmi3Error : toFmi3(m->enterEventMode());
}

fmi3Status fmi3Terminate(fmi3Instance instance) {
  Model* m = enter(instance, kTerminate);
  return m == nullptr ? fmi3Error : toFmi3(m->terminate());
}

fmi3Status fmi3Reset(fmi3Instance instance) {
  if (instance == nullptr) return fmi3Error;
  return toFmi3(modelOf(instance)->reset());
}

fmi3Status fmi3GetFloat64(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, fmi3Float64 values[], size_t nValues) {
  Model* m = enter(instance, kGetFloat64);
  if (m == nullptr) return fmi3Error;
  return toFmi3(
      m->getFloat64(kRules[kGetFloat64].name, valueReferences, nValueReferences, values, nValues));
}

fmi3Status fmi3SetFloat64(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, const fmi3Float64 values[], size_t nValues) {
  Model* m = enter(instance, kSetFloat64);
  if (m == nullptr) return fmi3Error;
  return toFmi3(
      m->setFloat64(kRules[kSetFloat64].name, valueReferences, nValueReferences, values, nValues));
}

// A model without integer variables answers as for the types it has none of.
fmi3Status fmi3GetInt32(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                        size_t nValueReferences, fmi3Int32 values[], size_t nValues) {
  if (instance != nullptr && !modelOf(instance)->offers(Capability::IntegerVariables))
    return noVariables(instance, "fmi3GetInt32", valueReferences, nValueReferences);
  Model* m = enter(instance, kGetInt32);
  if (m == nullptr) return fmi3Error;
  return toFmi3(
      m->getInt32(kRules[kGetInt32].name, valueReferences, nValueReferences, values, nValues));
}

fmi3Status fmi3SetInt32(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                        size_t nValueReferences, const fmi3Int32 values[], size_t nValues) {
  if (instance != nullptr && !modelOf(instance)->offers(Capability::IntegerVariables))
    return noVariables(instance, "fmi3SetInt32", valueReferences, nValueReferences);
  Model* m = enter(instance, kSetInt32);
  if (m == nullptr) return fmi3Error;
  return toFmi3(
      m->setInt32(kRules[kSetInt32].name, valueReferences, nValueReferences, values, nValues));
}

#define TRELVO1_NO_VARIABLES(Type)                                                            \
  fmi3Status fmi3Get##Type(fmi3Instance instance, const fmi3ValueReference valueReferences[], \
                           size_t nValueReferences, fmi3##Type*, size_t) {                    \
    return noVariables(instance, "fmi3Get" #Type, valueReferences, nValueReferences);         \
  }                                                                                           \
  fmi3Status fmi3Set##Type(fmi3Instance instance, const fmi3ValueReference valueReferences[], \
                           size_t nValueReferences, const fmi3##Type*, size_t) {              \
    return noVariables(instance, "fmi3Set" #Type, valueReferences, nValueReferences);         \
  }
TRELVO1_NO_VARIABLES(Float32)
TRELVO1_NO_VARIABLES(Int8)
TRELVO1_NO_VARIABLES(UInt8)
TRELVO1_NO_VARIABLES(Int16)
TRELVO1_NO_VARIABLES(UInt16)
TRELVO1_NO_VARIABLES(UInt32)
TRELVO1_NO_VARIABLES(Int64)
TRELVO1_NO_VARIABLES(UInt64)
TRELVO1_NO_VARIABLES(Boolean)
TRELVO1_NO_VARIABLES(String)
#undef TRELVO1_NO_VARIABLES

fmi3Status fmi3GetBinary(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                         size_t nValueReferences, size_t[], fmi3Binary[], size_t) {
  return noVariables(instance, "fmi3GetBinary", valueReferences, nValueReferences);
}
fmi3Status fmi3SetBinary(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                         size_t nValueReferences, const size_t[], const fmi3Binary[], size_t) {
  return noVariables(instance, "fmi3SetBinary", valueReferences, nValueReferences);
}
fmi3Status fmi3GetClock(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                        size_t nValueReferences, fmi3Clock[]) {
  return noVariables(instance, "fmi3GetClock", valueReferences, nValueReferences);
}
fmi3Status fmi3SetClock(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                        size_t nValueReferences, const fmi3Clock[]) {
  return noVariables(instance, "fmi3SetClock", valueReferences, nValueReferences);
}

fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance instance, fmi3ValueReference, size_t*) {
  return refused(instance, kGetNumberOfVariableDependencies);
}
fmi3Status fmi3GetVariableDependencies(fmi3Instance instance, fmi3ValueReference, size_t[],
                                       fmi3ValueReference[], size_t[], fmi3DependencyKind[],
                                       size_t) {
  return refused(instance, kGetVariableDependencies);
}
fmi3Status fmi3GetFMUState(fmi3Instance instance, fmi3FMUState*) {
  return refused(instance, kGetFMUState);
}
fmi3Status fmi3SetFMUState(fmi3Instance instance, fmi3FMUState) {
  return refused(instance, kSetFMUState);
}
fmi3Status fmi3FreeFMUState(fmi3Instance instance, fmi3FMUState*) {
  return refused(instance, kFreeFMUState);
}
fmi3Status fmi3SerializedFMUStateSize(fmi3Instance instance, fmi3FMUState, size_t*) {
  return refused(instance, kSerializedFMUStateSize);
}
fmi3Status fmi3SerializeFMUState(fmi3Instance instance, fmi3FMUState, fmi3Byte[], size_t) {
  return refused(instance, kSerializeFMUState);
}
fmi3Status fmi3DeserializeFMUState(fmi3Instance instance, const fmi3Byte[], size_t, fmi3FMUState*) {
  return refused(instance, kDeserializeFMUState);
}

fmi3Status fmi3GetDirectionalDerivative(fmi3Instance instance, const fmi3ValueReference unknowns[],
                                        size_t nUnknowns, const fmi3ValueReference knowns[],
                                        size_t nKnowns, const fmi3Float64 seed[], size_t nSeed,
                                        fmi3Float64 sensitivity[], size_t nSensitivity) {
  Model* m = enter(instance, kGetDirectionalDerivative);
  if (m == nullptr) return fmi3Error;
  // Every variable involved is a scalar, so one seed per known and one sensitivity per unknown.
  if (nSeed != nKnowns || nSensitivity != nUnknowns)
    return toFmi3(m->fail(kRules[kGetDirectionalDerivative].name,
                          "nSeed must be nKnowns and nSensitivity nUnknowns"));
  return toFmi3(m->directionalDerivative(unknowns, nUnknowns, knowns, nKnowns, seed, sensitivity));
}
fmi3Status fmi3GetAdjointDerivative(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                    const fmi3ValueReference[], size_t, const fmi3Float64[], size_t,
                                    fmi3Float64[], size_t) {
  return refused(instance, kGetAdjointDerivative);
}

fmi3Status fmi3EnterConfigurationMode(fmi3Instance instance) {
  return refused(instance, kEnterConfigurationMode);
}
fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance) {
  return refused(instance, kExitConfigurationMode);
}
fmi3Status fmi3GetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                  fmi3Float64[], fmi3IntervalQualifier[]) {
  return refused(instance, kGetIntervalDecimal);
}
fmi3Status fmi3GetIntervalFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                   fmi3UInt64[], fmi3UInt64[], fmi3IntervalQualifier[]) {
  return refused(instance, kGetIntervalFraction);
}
fmi3Status fmi3GetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                               fmi3Float64[]) {
  return refused(instance, kGetShiftDecimal);
}
fmi3Status fmi3GetShiftFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                fmi3UInt64[], fmi3UInt64[]) {
  return refused(instance, kGetShiftFraction);
}
fmi3Status fmi3SetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                  const fmi3Float64[]) {
  return refused(instance, kSetIntervalDecimal);
}
fmi3Status fmi3SetIntervalFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                   const fmi3UInt64[], const fmi3UInt64[]) {
  return refused(instance, kSetIntervalFraction);
}
fmi3Status fmi3SetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                               const fmi3Float64[]) {
  return refused(instance, kSetShiftDecimal);
}
fmi3Status fmi3SetShiftFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                const fmi3UInt64[], const fmi3UInt64[]) {
  return refused(instance, kSetShiftFraction);
}
fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance instance) {
  return refused(instance, kEvaluateDiscreteStates);
}

fmi3Status fmi3UpdateDiscreteStates(fmi3Instance instance, fmi3Boolean* discreteStatesNeedUpdate,
                                    fmi3Boolean* terminateSimulation,
                                    fmi3Boolean* nominalsOfContinuousStatesChanged,
                                    fmi3Boolean* valuesOfContinuousStatesChanged,
                                    fmi3Boolean* nextEventTimeDefined, fmi3Float64* nextEventTime) {
  Model* m = enter(instance, kUpdateDiscreteStates);
  if (m == nullptr) return fmi3Error;
  if (discreteStatesNeedUpdate == nullptr || terminateSimulation == nullptr ||
      nominalsOfContinuousStatesChanged == nullptr || valuesOfContinuousStatesChanged == nullptr ||
      nextEventTimeDefined == nullptr || nextEventTime == nullptr)
    return toFmi3(m->fail(kRules[kUpdateDiscreteStates].name, "an output argument is null"));
  const Status status = m->updateDiscreteStates();
  *discreteStatesNeedUpdate = false;
  *terminateSimulation = false;
  *nominalsOfContinuousStatesChanged = false;
  *valuesOfContinuousStatesChanged = false;
  *nextEventTimeDefined = false;
  *nextEventTime = 0.0;
  return toFmi3(status);
}

fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance instance) {
  Model* m = enter(instance, kEnterContinuousTimeMode);
  return m == nullptr ? fmi3Error : toFmi3(m->enterContinuousTimeMode());
}

fmi3Status fmi3CompletedIntegratorStep(fmi3Instance instance, fmi3Boolean,
                                       fmi3Boolean* enterEventMode,
                                       fmi3Boolean* terminateSimulation) {
  Model* m = enter(instance, kCompletedIntegratorStep);
  if (m == nullptr) return fmi3Error;
  if (enterEventMode == nullptr || terminateSimulation == nullptr)
    return toFmi3(m->fail(kRules[kCompletedIntegratorStep].name, "an output argument is null"));
  bool eventNeeded = false;
  const Status status = m->completedIntegratorStep(eventNeeded);
  *enterEventMode = eventNeeded;
  *terminateSimulation = false;
  return toFmi3(status);
}

fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64 time) {
  Model* m = enter(instance, kSetTime);
  return m == nullptr ? fmi3Error : toFmi3(m->setTime(time));
}

fmi3Status fmi3SetContinuousStates(fmi3Instance instance, const fmi3Float64 continuousStates[],
                                   size_t nContinuousStates) {
  Model* m = enter(instance, kSetContinuousStates);
  if (m == nullptr ||
      !fmu::states(*m, kRules[kSetContinuousStates].name, continuousStates, nContinuousStates))
    return fmi3Error;
  return toFmi3(m->setState(continuousStates[0]));
}

fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance instance, fmi3Float64 derivatives[],
                                             size_t nContinuousStates) {
  Model* m = enter(instance, kGetContinuousStateDerivatives);
  if (m == nullptr ||
      !fmu::states(*m, kRules[kGetContinuousStateDerivatives].name, derivatives, nContinuousStates))
    return fmi3Error;
  return toFmi3(m->derivative(derivatives[0]));
}

fmi3Status fmi3GetEventIndicators(fmi3Instance instance, fmi3Float64 eventIndicators[],
                                  size_t nEventIndicators) {
  Model* m = enter(instance, kGetEventIndicators);
  if (m == nullptr) return fmi3Error;
  if (eventIndicators == nullptr && nEventIndicators > 0)
    return toFmi3(m->fail(kRules[kGetEventIndicators].name, "the array is null"));
  return toFmi3(m->eventIndicators(eventIndicators, nEventIndicators));
}

fmi3Status fmi3GetContinuousStates(fmi3Instance instance, fmi3Float64 continuousStates[],
                                   size_t nContinuousStates) {
  Model* m = enter(instance, kGetContinuousStates);
  if (m == nullptr ||
      !fmu::states(*m, kRules[kGetContinuousStates].name, continuousStates, nContinuousStates))
    return fmi3Error;
  return toFmi3(m->state(continuousStates[0]));
}

fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance instance, fmi3Float64 nominals[],
                                             size_t nContinuousStates) {
  Model* m = enter(instance, kGetNominalsOfContinuousStates);
  if (m == nullptr ||
      !fmu::states(*m, kRules[kGetNominalsOfContinuousStates].name, nominals, nContinuousStates))
    return fmi3Error;
  nominals[0] = 1.0;
  return fmi3OK;
}

fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance instance, size_t* nEventIndicators) {
  Model* m = enter(instance, kGetNumberOfEventIndicators);
  if (m == nullptr || nEventIndicators == nullptr) return fmi3Error;
  *nEventIndicators = m->eventIndicatorCount();
  return fmi3OK;
}

fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance, size_t* nContinuousStates) {
  Model* m = enter(instance, kGetNumberOfContinuousStates);
  if (m == nullptr || nContinuousStates == nullptr) return fmi3Error;
  *nContinuousStates = m->continuousStateCount();
  return fmi3OK;
}

fmi3Status fmi3EnterStepMode(fmi3Instance instance) {
  Model* m = enter(instance, kEnterStepMode);
  return m == nullptr ? fmi3Error : toFmi3(m->enterStepMode(kRules[kEnterStepMode].name));
}
fmi3Status fmi3GetOutputDerivatives(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                    const fmi3Int32[], fmi3Float64[], size_t) {
  return refused(instance, kGetOutputDerivatives);
}
fmi3Status fmi3DoStep(fmi3Instance instance, fmi3Float64 currentCommunicationPoint,
                      fmi3Float64 communicationStepSize, fmi3Boolean,
                      fmi3Boolean* eventHandlingNeeded, fmi3Boolean* terminateSimulation,
                      fmi3Boolean* earlyReturn, fmi3Float64* lastSuccessfulTime) {
  Model* m = enter(instance, kDoStep);
  if (m == nullptr) return fmi3Error;
  if ((eventHandlingNeeded == nullptr || terminateSimulation == nullptr || earlyReturn == nullptr ||
       lastSuccessfulTime == nullptr) &&
      m->needsStepResults())
    return toFmi3(m->fail(kRules[kDoStep].name, "an output argument is null"));
  const Status status = m->doStep(currentCommunicationPoint, communicationStepSize);
  if (eventHandlingNeeded != nullptr) *eventHandlingNeeded = false;
  if (terminateSimulation != nullptr) *terminateSimulation = false;
  if (earlyReturn != nullptr) *earlyReturn = false;
  if (lastSuccessfulTime != nullptr) *lastSuccessfulTime = m->time();
  return toFmi3(status);
}
fmi3Status fmi3ActivateModelPartition(fmi3Instance instance, fmi3ValueReference, fmi3Float64) {
  return refused(instance, kActivateModelPartition);
}

}  // extern "C"
