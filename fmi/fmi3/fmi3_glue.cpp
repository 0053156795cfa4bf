// FMI 3.0 Model Exchange over the shared core: argument checks, the calls each mode allows, and
// the array layout of the curve tables. Co-Simulation, Scheduled Execution, clocks, FMU states and
// derivatives are not offered; their functions log and answer fmi3Error.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "../core/element_model.h"
#include "../core/variables.h"
#include "fmi3_interface.h"

using trelvo1::fmu::ElementModel;
using trelvo1::fmu::Status;
using trelvo1::fmu::Variable;
namespace fmu = trelvo1::fmu;

namespace {

// Every mode from which values may be read.
constexpr unsigned kReadable =
    fmu::kInitialization | fmu::kInitialized | fmu::kTerminated | fmu::kInstantiated;

fmi3Status toFmi3(Status status) { return static_cast<fmi3Status>(status); }

ElementModel* model(fmi3Instance instance) { return static_cast<ElementModel*>(instance); }

struct Logger {
  fmi3InstanceEnvironment environment;
  fmi3LogMessageCallback callback;
  void operator()(Status status, const char* category, const std::string& text) const {
    if (callback != nullptr) callback(environment, toFmi3(status), category, text.c_str());
  }
};

fmi3Status unsupported(fmi3Instance instance, const char* function, const char* what) {
  if (instance == nullptr) return fmi3Error;
  return toFmi3(model(instance)->fail(function, std::string(what) + " is not offered"));
}

// For the value types that have no variable: any reference is unknown.
fmi3Status noVariables(fmi3Instance instance, const char* function,
                       const fmi3ValueReference* references, size_t count) {
  if (instance == nullptr) return fmi3Error;
  if (count == 0) return fmi3OK;
  if (!model(instance)->allowed(function, fmu::kAnyMode)) return fmi3Error;
  return toFmi3(model(instance)->fail(
      function, "no variable of this type has the value reference " +
                    std::to_string(references == nullptr ? 0u : references[0])));
}

// Walks the references of a Float64 access, elements of arrays in order, and checks that the
// values fill nValues exactly.
template <typename Each>
fmi3Status eachFloat64(ElementModel* m, const char* function, const fmi3ValueReference* references,
                       size_t count, size_t nValues, Each each) {
  if (count > 0 && references == nullptr) return toFmi3(m->fail(function, "no value references"));
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    const Variable* v = fmu::findVariable(references[i]);
    if (v == nullptr || v->integer)
      return toFmi3(m->fail(function, "no Float64 variable has the value reference " +
                                          std::to_string(references[i])));
    total += v->size;
  }
  if (total != nValues)
    return toFmi3(m->fail(function, "the references need " + std::to_string(total) +
                                        " values, nValues is " + std::to_string(nValues)));
  Status worst = Status::OK;
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    const Variable* v = fmu::findVariable(references[i]);
    for (size_t e = 0; e < v->size; ++e, ++at) {
      const Status s = each(*v, e, at);
      if (s >= Status::Error) return toFmi3(s);
      if (s > worst) worst = s;
    }
  }
  return toFmi3(worst);
}

}  // namespace

extern "C" {

const char* fmi3GetVersion(void) { return fmi3Version; }

fmi3Status fmi3SetDebugLogging(fmi3Instance instance, fmi3Boolean loggingOn, size_t nCategories,
                               const fmi3String categories[]) {
  if (instance == nullptr) return fmi3Error;
  return toFmi3(model(instance)->setDebugLogging(loggingOn, nCategories, categories));
}

fmi3Instance fmi3InstantiateModelExchange(fmi3String instanceName, fmi3String instantiationToken,
                                          fmi3String resourcePath, fmi3Boolean /*visible*/,
                                          fmi3Boolean loggingOn,
                                          fmi3InstanceEnvironment instanceEnvironment,
                                          fmi3LogMessageCallback logMessage) {
  const Logger logger{instanceEnvironment, logMessage};
  if (instanceName == nullptr || instanceName[0] == '\0') {
    if (loggingOn)
      logger(Status::Error, "logStatusError",
             "fmi3InstantiateModelExchange: the instance name is empty");
    return nullptr;
  }
  if (instantiationToken == nullptr ||
      std::strcmp(instantiationToken, fmu::kInstantiationToken) != 0) {
    if (loggingOn)
      logger(Status::Error, "logStatusError",
             std::string(instanceName) +
                 ": fmi3InstantiateModelExchange: the instantiation token is not this FMU's");
    return nullptr;
  }
  auto* model = new (std::nothrow) ElementModel(instanceName, logger, loggingOn);
  if (model != nullptr && resourcePath != nullptr && !model->loadStartValues(resourcePath)) {
    delete model;
    return nullptr;
  }
  return model;
}

fmi3Instance fmi3InstantiateCoSimulation(fmi3String instanceName, fmi3String, fmi3String,
                                         fmi3Boolean, fmi3Boolean loggingOn, fmi3Boolean,
                                         fmi3Boolean, const fmi3ValueReference[], size_t,
                                         fmi3InstanceEnvironment instanceEnvironment,
                                         fmi3LogMessageCallback logMessage,
                                         fmi3IntermediateUpdateCallback) {
  if (loggingOn && logMessage != nullptr)
    logMessage(instanceEnvironment, fmi3Error, "logStatusError",
               (std::string(instanceName == nullptr ? "" : instanceName) +
                ": this FMU offers Model Exchange only")
                   .c_str());
  return nullptr;
}

fmi3Instance fmi3InstantiateScheduledExecution(fmi3String instanceName, fmi3String, fmi3String,
                                               fmi3Boolean, fmi3Boolean loggingOn,
                                               fmi3InstanceEnvironment instanceEnvironment,
                                               fmi3LogMessageCallback logMessage,
                                               fmi3ClockUpdateCallback, fmi3LockPreemptionCallback,
                                               fmi3UnlockPreemptionCallback) {
  return fmi3InstantiateCoSimulation(instanceName, nullptr, nullptr, false, loggingOn, false, false,
                                     nullptr, 0, instanceEnvironment, logMessage, nullptr);
}

void fmi3FreeInstance(fmi3Instance instance) { delete model(instance); }

fmi3Status fmi3EnterInitializationMode(fmi3Instance instance, fmi3Boolean, fmi3Float64,
                                       fmi3Float64 startTime, fmi3Boolean, fmi3Float64) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3EnterInitializationMode", fmu::kInstantiated)) return fmi3Error;
  return toFmi3(m->enterInitialization(startTime));
}

fmi3Status fmi3ExitInitializationMode(fmi3Instance instance) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3ExitInitializationMode", fmu::kInitialization)) return fmi3Error;
  return toFmi3(m->exitInitialization());
}

fmi3Status fmi3EnterEventMode(fmi3Instance instance) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3EnterEventMode", fmu::kContinuous)) return fmi3Error;
  return toFmi3(m->enterEventMode());
}

fmi3Status fmi3Terminate(fmi3Instance instance) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3Terminate", fmu::kInitialized)) return fmi3Error;
  return toFmi3(m->terminate());
}

fmi3Status fmi3Reset(fmi3Instance instance) {
  if (instance == nullptr) return fmi3Error;
  return toFmi3(model(instance)->reset());
}

fmi3Status fmi3GetFloat64(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, fmi3Float64 values[], size_t nValues) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3GetFloat64", kReadable)) return fmi3Error;
  if (nValues > 0 && values == nullptr) return toFmi3(m->fail("fmi3GetFloat64", "values is null"));
  return eachFloat64(
      m, "fmi3GetFloat64", valueReferences, nValueReferences, nValues,
      [&](const Variable& v, size_t e, size_t at) { return m->getReal(v, e, values[at]); });
}

fmi3Status fmi3SetFloat64(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, const fmi3Float64 values[], size_t nValues) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3SetFloat64", fmu::kInstantiated | fmu::kInitialization | fmu::kInitialized))
    return fmi3Error;
  if (nValues > 0 && values == nullptr) return toFmi3(m->fail("fmi3SetFloat64", "values is null"));
  return eachFloat64(
      m, "fmi3SetFloat64", valueReferences, nValueReferences, nValues,
      [&](const Variable& v, size_t e, size_t at) { return m->setReal(v, e, values[at]); });
}

fmi3Status fmi3GetInt32(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                        size_t nValueReferences, fmi3Int32 values[], size_t nValues) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3GetInt32", kReadable)) return fmi3Error;
  if (nValues != nValueReferences)
    return toFmi3(m->fail("fmi3GetInt32", "nValues differs from nValueReferences"));
  for (size_t i = 0; i < nValueReferences; ++i) {
    const Variable* v = fmu::findVariable(valueReferences[i]);
    if (v == nullptr || !v->integer)
      return toFmi3(m->fail("fmi3GetInt32", "no Int32 variable has the value reference " +
                                                std::to_string(valueReferences[i])));
    if (m->getInteger(*v, values[i]) != Status::OK) return fmi3Error;
  }
  return fmi3OK;
}

fmi3Status fmi3SetInt32(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                        size_t nValueReferences, const fmi3Int32 values[], size_t nValues) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3SetInt32", fmu::kInstantiated | fmu::kInitialization | fmu::kInitialized))
    return fmi3Error;
  if (nValues != nValueReferences)
    return toFmi3(m->fail("fmi3SetInt32", "nValues differs from nValueReferences"));
  for (size_t i = 0; i < nValueReferences; ++i) {
    const Variable* v = fmu::findVariable(valueReferences[i]);
    if (v == nullptr || !v->integer)
      return toFmi3(m->fail("fmi3SetInt32", "no Int32 variable has the value reference " +
                                                std::to_string(valueReferences[i])));
    if (m->setInteger(*v, values[i]) != Status::OK) return fmi3Error;
  }
  return fmi3OK;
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
  return unsupported(instance, "fmi3GetNumberOfVariableDependencies", "per-element dependencies");
}
fmi3Status fmi3GetVariableDependencies(fmi3Instance instance, fmi3ValueReference, size_t[],
                                       fmi3ValueReference[], size_t[], fmi3DependencyKind[],
                                       size_t) {
  return unsupported(instance, "fmi3GetVariableDependencies", "per-element dependencies");
}
fmi3Status fmi3GetFMUState(fmi3Instance instance, fmi3FMUState*) {
  return unsupported(instance, "fmi3GetFMUState", "getting and setting the FMU state");
}
fmi3Status fmi3SetFMUState(fmi3Instance instance, fmi3FMUState) {
  return unsupported(instance, "fmi3SetFMUState", "getting and setting the FMU state");
}
fmi3Status fmi3FreeFMUState(fmi3Instance instance, fmi3FMUState*) {
  return unsupported(instance, "fmi3FreeFMUState", "getting and setting the FMU state");
}
fmi3Status fmi3SerializedFMUStateSize(fmi3Instance instance, fmi3FMUState, size_t*) {
  return unsupported(instance, "fmi3SerializedFMUStateSize", "serializing the FMU state");
}
fmi3Status fmi3SerializeFMUState(fmi3Instance instance, fmi3FMUState, fmi3Byte[], size_t) {
  return unsupported(instance, "fmi3SerializeFMUState", "serializing the FMU state");
}
fmi3Status fmi3DeserializeFMUState(fmi3Instance instance, const fmi3Byte[], size_t, fmi3FMUState*) {
  return unsupported(instance, "fmi3DeserializeFMUState", "serializing the FMU state");
}
fmi3Status fmi3GetDirectionalDerivative(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                        const fmi3ValueReference[], size_t, const fmi3Float64[],
                                        size_t, fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetDirectionalDerivative", "directional derivatives");
}
fmi3Status fmi3GetAdjointDerivative(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                    const fmi3ValueReference[], size_t, const fmi3Float64[], size_t,
                                    fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetAdjointDerivative", "adjoint derivatives");
}

fmi3Status fmi3EnterConfigurationMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3EnterConfigurationMode", "a structural parameter");
}
fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3ExitConfigurationMode", "a structural parameter");
}
fmi3Status fmi3GetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                  fmi3Float64[], fmi3IntervalQualifier[]) {
  return unsupported(instance, "fmi3GetIntervalDecimal", "a clock");
}
fmi3Status fmi3GetIntervalFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                   fmi3UInt64[], fmi3UInt64[], fmi3IntervalQualifier[]) {
  return unsupported(instance, "fmi3GetIntervalFraction", "a clock");
}
fmi3Status fmi3GetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                               fmi3Float64[]) {
  return unsupported(instance, "fmi3GetShiftDecimal", "a clock");
}
fmi3Status fmi3GetShiftFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                fmi3UInt64[], fmi3UInt64[]) {
  return unsupported(instance, "fmi3GetShiftFraction", "a clock");
}
fmi3Status fmi3SetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                  const fmi3Float64[]) {
  return unsupported(instance, "fmi3SetIntervalDecimal", "a clock");
}
fmi3Status fmi3SetIntervalFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                   const fmi3UInt64[], const fmi3UInt64[]) {
  return unsupported(instance, "fmi3SetIntervalFraction", "a clock");
}
fmi3Status fmi3SetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                               const fmi3Float64[]) {
  return unsupported(instance, "fmi3SetShiftDecimal", "a clock");
}
fmi3Status fmi3SetShiftFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                const fmi3UInt64[], const fmi3UInt64[]) {
  return unsupported(instance, "fmi3SetShiftFraction", "a clock");
}
fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance instance) {
  return unsupported(instance, "fmi3EvaluateDiscreteStates", "evaluating the discrete states");
}

fmi3Status fmi3UpdateDiscreteStates(fmi3Instance instance, fmi3Boolean* discreteStatesNeedUpdate,
                                    fmi3Boolean* terminateSimulation,
                                    fmi3Boolean* nominalsOfContinuousStatesChanged,
                                    fmi3Boolean* valuesOfContinuousStatesChanged,
                                    fmi3Boolean* nextEventTimeDefined, fmi3Float64* nextEventTime) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3UpdateDiscreteStates", fmu::kEvent)) return fmi3Error;
  if (discreteStatesNeedUpdate == nullptr || terminateSimulation == nullptr ||
      nominalsOfContinuousStatesChanged == nullptr || valuesOfContinuousStatesChanged == nullptr ||
      nextEventTimeDefined == nullptr || nextEventTime == nullptr)
    return toFmi3(m->fail("fmi3UpdateDiscreteStates", "an output argument is null"));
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
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3EnterContinuousTimeMode", fmu::kEvent)) return fmi3Error;
  return toFmi3(m->enterContinuousTimeMode());
}

fmi3Status fmi3CompletedIntegratorStep(fmi3Instance instance, fmi3Boolean,
                                       fmi3Boolean* enterEventMode,
                                       fmi3Boolean* terminateSimulation) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3CompletedIntegratorStep", fmu::kContinuous)) return fmi3Error;
  if (enterEventMode == nullptr || terminateSimulation == nullptr)
    return toFmi3(m->fail("fmi3CompletedIntegratorStep", "an output argument is null"));
  bool enter = false;
  const Status status = m->completedIntegratorStep(enter);
  *enterEventMode = enter;
  *terminateSimulation = false;
  return toFmi3(status);
}

fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64 time) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3SetTime", fmu::kContinuous)) return fmi3Error;
  return toFmi3(m->setTime(time));
}

namespace {
bool oneState(ElementModel* m, const char* function, const void* array, size_t n) {
  if (n != 1) {
    m->fail(function, "the FMU has 1 continuous state, not " + std::to_string(n));
    return false;
  }
  if (array == nullptr) {
    m->fail(function, "the array is null");
    return false;
  }
  return true;
}
constexpr unsigned kStateReadable = fmu::kInitialization | fmu::kInitialized | fmu::kTerminated;
}  // namespace

fmi3Status fmi3SetContinuousStates(fmi3Instance instance, const fmi3Float64 continuousStates[],
                                   size_t nContinuousStates) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3SetContinuousStates", fmu::kContinuous)) return fmi3Error;
  if (!oneState(m, "fmi3SetContinuousStates", continuousStates, nContinuousStates))
    return fmi3Error;
  return toFmi3(m->setState(continuousStates[0]));
}

fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance instance, fmi3Float64 derivatives[],
                                             size_t nContinuousStates) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3GetContinuousStateDerivatives", kStateReadable)) return fmi3Error;
  if (!oneState(m, "fmi3GetContinuousStateDerivatives", derivatives, nContinuousStates))
    return fmi3Error;
  return toFmi3(m->derivative(derivatives[0]));
}

fmi3Status fmi3GetEventIndicators(fmi3Instance instance, fmi3Float64 eventIndicators[],
                                  size_t nEventIndicators) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3GetEventIndicators", kStateReadable)) return fmi3Error;
  if (eventIndicators == nullptr && nEventIndicators > 0)
    return toFmi3(m->fail("fmi3GetEventIndicators", "the array is null"));
  return toFmi3(m->eventIndicators(eventIndicators, nEventIndicators));
}

fmi3Status fmi3GetContinuousStates(fmi3Instance instance, fmi3Float64 continuousStates[],
                                   size_t nContinuousStates) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3GetContinuousStates", kStateReadable)) return fmi3Error;
  if (!oneState(m, "fmi3GetContinuousStates", continuousStates, nContinuousStates))
    return fmi3Error;
  return toFmi3(m->state(continuousStates[0]));
}

fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance instance, fmi3Float64 nominals[],
                                             size_t nContinuousStates) {
  if (instance == nullptr) return fmi3Error;
  ElementModel* m = model(instance);
  if (!m->allowed("fmi3GetNominalsOfContinuousStates", kStateReadable)) return fmi3Error;
  if (!oneState(m, "fmi3GetNominalsOfContinuousStates", nominals, nContinuousStates))
    return fmi3Error;
  nominals[0] = 1.0;
  return fmi3OK;
}

fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance instance, size_t* nEventIndicators) {
  if (instance == nullptr || nEventIndicators == nullptr) return fmi3Error;
  *nEventIndicators = fmu::kEventIndicatorCount;
  return fmi3OK;
}

fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance, size_t* nContinuousStates) {
  if (instance == nullptr || nContinuousStates == nullptr) return fmi3Error;
  *nContinuousStates = 1;
  return fmi3OK;
}

fmi3Status fmi3EnterStepMode(fmi3Instance instance) {
  return unsupported(instance, "fmi3EnterStepMode", "Co-Simulation");
}
fmi3Status fmi3GetOutputDerivatives(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                    const fmi3Int32[], fmi3Float64[], size_t) {
  return unsupported(instance, "fmi3GetOutputDerivatives", "Co-Simulation");
}
fmi3Status fmi3DoStep(fmi3Instance instance, fmi3Float64, fmi3Float64, fmi3Boolean, fmi3Boolean*,
                      fmi3Boolean*, fmi3Boolean*, fmi3Float64*) {
  return unsupported(instance, "fmi3DoStep", "Co-Simulation");
}
fmi3Status fmi3ActivateModelPartition(fmi3Instance instance, fmi3ValueReference, fmi3Float64) {
  return unsupported(instance, "fmi3ActivateModelPartition", "Scheduled Execution");
}

}  // extern "C"
