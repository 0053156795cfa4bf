// FMI 2.0 over the model this binary holds (the element or a scenario's network): each function
// checks the instance, what the model offers and the mode once, from the table below, and hands
// the rest to the model. Every variable is a scalar here, one value reference a value; the modes
// are those of FMI 3.0 with the setup of the experiment in Instantiated. FMU states are offered
// by no model.
#include <memory>
#include <string>

#include "common/calls.h"
#include "common/model.h"
#include "common/resource_location.h"
#include "fmi2/fmi2_interface.h"

using trelvo1::fmu::Capability;
using trelvo1::fmu::Instantiation;
using trelvo1::fmu::Model;
using trelvo1::fmu::Need;
using trelvo1::fmu::Rule;
using trelvo1::fmu::Status;
namespace fmu = trelvo1::fmu;

namespace {

fmi2Status toFmi2(Status status) { return static_cast<fmi2Status>(status); }

// An instance with what FMI 2.0 asks to keep beside the model: the start time of the experiment.
struct Instance {
  std::unique_ptr<Model> model;
  double startTime = 0.0;
};

Instance* instanceOf(fmi2Component c) { return static_cast<Instance*>(c); }
Model* modelOf(fmi2Component c) { return instanceOf(c)->model.get(); }

// The functions that check what the model offers or their mode, in the order of kRules.
enum Call {
  kSetupExperiment,
  kEnterInitializationMode,
  kExitInitializationMode,
  kTerminate,
  kGetReal,
  kSetReal,
  kGetInteger,
  kSetInteger,
  kGetFMUstate,
  kSetFMUstate,
  kFreeFMUstate,
  kSerializedFMUstateSize,
  kSerializeFMUstate,
  kDeSerializeFMUstate,
  kGetDirectionalDerivative,
  kEnterEventMode,
  kNewDiscreteStates,
  kEnterContinuousTimeMode,
  kCompletedIntegratorStep,
  kSetTime,
  kSetContinuousStates,
  kGetDerivatives,
  kGetEventIndicators,
  kGetContinuousStates,
  kGetNominalsOfContinuousStates,
  kSetRealInputDerivatives,
  kGetRealOutputDerivatives,
  kDoStep,
  kCancelStep,
  kGetStatus,
  kGetRealStatus,
  kGetIntegerStatus,
  kGetBooleanStatus,
  kGetStringStatus,
  kCallCount
};

constexpr unsigned kReadable = fmu::kAnyMode;
constexpr unsigned kStateReadable = fmu::kInitialization | fmu::kModelExchange | fmu::kTerminated;

constexpr Rule kRules[] = {
    {kSetupExperiment, "fmi2SetupExperiment", fmu::kInstantiated, Need::Nothing, nullptr},
    {kEnterInitializationMode, "fmi2EnterInitializationMode", fmu::kInstantiated, Need::Nothing,
     nullptr},
    {kExitInitializationMode, "fmi2ExitInitializationMode", fmu::kInitialization, Need::Nothing,
     nullptr},
    {kTerminate, "fmi2Terminate", fmu::kInitialized, Need::Nothing, nullptr},
    {kGetReal, "fmi2GetReal", kReadable, Need::Nothing, nullptr},
    {kSetReal, "fmi2SetReal", fmu::kInstantiated | fmu::kInitialization | fmu::kInitialized,
     Need::Nothing, nullptr},
    {kGetInteger, "fmi2GetInteger", kReadable, Need::IntegerVariables, nullptr},
    {kSetInteger, "fmi2SetInteger", fmu::kInstantiated | fmu::kInitialization | fmu::kEvent,
     Need::IntegerVariables, nullptr},
    {kGetFMUstate, "fmi2GetFMUstate", 0, Need::Never, "getting and setting the FMU state"},
    {kSetFMUstate, "fmi2SetFMUstate", 0, Need::Never, "getting and setting the FMU state"},
    {kFreeFMUstate, "fmi2FreeFMUstate", 0, Need::Never, "getting and setting the FMU state"},
    {kSerializedFMUstateSize, "fmi2SerializedFMUstateSize", 0, Need::Never,
     "serializing the FMU state"},
    {kSerializeFMUstate, "fmi2SerializeFMUstate", 0, Need::Never, "serializing the FMU state"},
    {kDeSerializeFMUstate, "fmi2DeSerializeFMUstate", 0, Need::Never, "serializing the FMU state"},
    {kGetDirectionalDerivative, "fmi2GetDirectionalDerivative",
     fmu::kInitialization | fmu::kInitialized | fmu::kTerminated, Need::DirectionalDerivatives,
     nullptr},
    {kEnterEventMode, "fmi2EnterEventMode", fmu::kModelExchange, Need::ModelExchange, nullptr},
    {kNewDiscreteStates, "fmi2NewDiscreteStates", fmu::kEvent, Need::ModelExchange, nullptr},
    {kEnterContinuousTimeMode, "fmi2EnterContinuousTimeMode", fmu::kEvent, Need::ModelExchange,
     nullptr},
    {kCompletedIntegratorStep, "fmi2CompletedIntegratorStep", fmu::kContinuous, Need::ModelExchange,
     nullptr},
    {kSetTime, "fmi2SetTime", fmu::kContinuous, Need::ModelExchange, nullptr},
    {kSetContinuousStates, "fmi2SetContinuousStates", fmu::kContinuous, Need::ModelExchange,
     nullptr},
    {kGetDerivatives, "fmi2GetDerivatives", kStateReadable, Need::ModelExchange, nullptr},
    {kGetEventIndicators, "fmi2GetEventIndicators", kStateReadable, Need::ModelExchange, nullptr},
    {kGetContinuousStates, "fmi2GetContinuousStates", kStateReadable, Need::ModelExchange, nullptr},
    {kGetNominalsOfContinuousStates, "fmi2GetNominalsOfContinuousStates", fmu::kAnyMode,
     Need::ModelExchange, nullptr},
    {kSetRealInputDerivatives, "fmi2SetRealInputDerivatives", 0, Need::Never,
     "interpolating the inputs"},
    {kGetRealOutputDerivatives, "fmi2GetRealOutputDerivatives", 0, Need::Never,
     "derivatives of the outputs"},
    {kDoStep, "fmi2DoStep", fmu::kStep, Need::Nothing, nullptr},
    // Every step completes before fmi2DoStep returns: there is no pending step to ask about.
    {kCancelStep, "fmi2CancelStep", fmu::kAnyMode, Need::StepStatus, nullptr},
    {kGetStatus, "fmi2GetStatus", fmu::kAnyMode, Need::StepStatus, nullptr},
    {kGetRealStatus, "fmi2GetRealStatus", fmu::kAnyMode, Need::Nothing, nullptr},
    {kGetIntegerStatus, "fmi2GetIntegerStatus", 0, Need::Never, "an integer status"},
    {kGetBooleanStatus, "fmi2GetBooleanStatus", fmu::kAnyMode, Need::StepStatus, nullptr},
    {kGetStringStatus, "fmi2GetStringStatus", 0, Need::Never, "a text status"},
};

static_assert(fmu::inOrder(kRules, kCallCount), "one rule per call, in the order of Call");

// The model, when the call may go on: the instance is there, its model offers what the function
// needs, and its mode allows the function. Otherwise null, after the model has logged why.
Model* enter(fmi2Component c, Call call) {
  return c == nullptr ? nullptr : fmu::enter(*modelOf(c), kRules[call]);
}

fmi2Status refused(fmi2Component c, Call call) {
  enter(c, call);
  return fmi2Error;
}

const char* nameOf(Call call) { return kRules[call].name; }

// For the value types that have no variable: any reference is unknown. `what` names them.
fmi2Status noVariables(fmi2Component c, const char* function, const char* what,
                       const fmi2ValueReference vr[], size_t nvr) {
  if (c == nullptr) return fmi2Error;
  if (nvr == 0) return fmi2OK;
  return toFmi2(modelOf(c)->noVariable(function, what, vr == nullptr ? 0u : vr[0]));
}

bool arrays(Model* m, const char* function, const void* references, const void* values, size_t n) {
  if (n > 0 && (references == nullptr || values == nullptr)) {
    m->fail(function, "an array argument is null");
    return false;
  }
  return true;
}

Instantiation::Interface interfaceOf(fmi2Type type) {
  switch (type) {
    case fmi2ModelExchange:
      return Instantiation::Interface::ModelExchange;
    case fmi2CoSimulation:
      return Instantiation::Interface::CoSimulation;
  }
  return Instantiation::Interface::Unknown;
}

}  // namespace

extern "C" {

const char* fmi2GetTypesPlatform(void) { return fmi2TypesPlatform; }
const char* fmi2GetVersion(void) { return fmi2Version; }

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
  if (c == nullptr) return fmi2Error;
  return toFmi2(modelOf(c)->setDebugLogging(loggingOn != fmi2False, nCategories, categories));
}

fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation,
                              const fmi2CallbackFunctions* functions, fmi2Boolean,
                              fmi2Boolean loggingOn) {
  if (functions == nullptr) return nullptr;
  Instantiation request;
  request.interface = interfaceOf(fmuType);
  request.version = 2;
  request.function = "fmi2Instantiate";
  request.name = instanceName == nullptr ? "" : instanceName;
  request.token = fmuGUID;
  const std::string folder =
      fmuResourceLocation == nullptr ? "" : fmu::resourceFolder(fmuResourceLocation);
  request.resources = fmuResourceLocation == nullptr ? nullptr : folder.c_str();
  request.loggingOn = loggingOn != fmi2False;
  // The logger formats like printf: the text goes in as an argument, never as the format.
  request.log = [logger = functions->logger, environment = functions->componentEnvironment,
                 name = request.name](Status status, const char* category,
                                      const std::string& text) {
    if (logger != nullptr)
      logger(environment, name.c_str(), toFmi2(status), category, "%s", text.c_str());
  };
  std::unique_ptr<Model> model = fmu::instantiate(request);
  if (model == nullptr) return nullptr;
  auto* instance = new (std::nothrow) Instance;
  if (instance == nullptr) return nullptr;
  instance->model = std::move(model);
  return instance;
}

void fmi2FreeInstance(fmi2Component c) { delete instanceOf(c); }

fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean, fmi2Real, fmi2Real startTime,
                               fmi2Boolean, fmi2Real) {
  if (enter(c, kSetupExperiment) == nullptr) return fmi2Error;
  instanceOf(c)->startTime = startTime;
  return fmi2OK;
}

fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
  Model* m = enter(c, kEnterInitializationMode);
  return m == nullptr ? fmi2Error : toFmi2(m->enterInitialization(instanceOf(c)->startTime));
}

fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
  Model* m = enter(c, kExitInitializationMode);
  return m == nullptr ? fmi2Error : toFmi2(m->exitInitialization());
}

fmi2Status fmi2Terminate(fmi2Component c) {
  Model* m = enter(c, kTerminate);
  return m == nullptr ? fmi2Error : toFmi2(m->terminate());
}

fmi2Status fmi2Reset(fmi2Component c) {
  if (c == nullptr) return fmi2Error;
  instanceOf(c)->startTime = 0.0;
  return toFmi2(modelOf(c)->reset());
}

fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       fmi2Real value[]) {
  Model* m = enter(c, kGetReal);
  if (m == nullptr || !arrays(m, nameOf(kGetReal), vr, value, nvr)) return fmi2Error;
  return toFmi2(m->getReal(nameOf(kGetReal), vr, nvr, value));
}

fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       const fmi2Real value[]) {
  Model* m = enter(c, kSetReal);
  if (m == nullptr || !arrays(m, nameOf(kSetReal), vr, value, nvr)) return fmi2Error;
  return toFmi2(m->setReal(nameOf(kSetReal), vr, nvr, value));
}

// A model without integer variables answers as for the types it has none of.
fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          fmi2Integer value[]) {
  if (c != nullptr && !modelOf(c)->offers(Capability::IntegerVariables))
    return noVariables(c, nameOf(kGetInteger), "Integer variable", vr, nvr);
  Model* m = enter(c, kGetInteger);
  if (m == nullptr || !arrays(m, nameOf(kGetInteger), vr, value, nvr)) return fmi2Error;
  return toFmi2(m->getInteger(nameOf(kGetInteger), vr, nvr, value));
}

fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          const fmi2Integer value[]) {
  if (c != nullptr && !modelOf(c)->offers(Capability::IntegerVariables))
    return noVariables(c, nameOf(kSetInteger), "Integer variable", vr, nvr);
  Model* m = enter(c, kSetInteger);
  if (m == nullptr || !arrays(m, nameOf(kSetInteger), vr, value, nvr)) return fmi2Error;
  return toFmi2(m->setInteger(nameOf(kSetInteger), vr, nvr, value));
}

fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          fmi2Boolean[]) {
  return noVariables(c, "fmi2GetBoolean", "Boolean variable", vr, nvr);
}
fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          const fmi2Boolean[]) {
  return noVariables(c, "fmi2SetBoolean", "Boolean variable", vr, nvr);
}
fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String[]) {
  return noVariables(c, "fmi2GetString", "String variable", vr, nvr);
}
fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                         const fmi2String[]) {
  return noVariables(c, "fmi2SetString", "String variable", vr, nvr);
}

fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate*) { return refused(c, kGetFMUstate); }
fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate) { return refused(c, kSetFMUstate); }
fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate*) { return refused(c, kFreeFMUstate); }
fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate, size_t*) {
  return refused(c, kSerializedFMUstateSize);
}
fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate, fmi2Byte[], size_t) {
  return refused(c, kSerializeFMUstate);
}
fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte[], size_t, fmi2FMUstate*) {
  return refused(c, kDeSerializeFMUstate);
}

fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference unknowns[],
                                        size_t nUnknown, const fmi2ValueReference knowns[],
                                        size_t nKnown, const fmi2Real dvKnown[],
                                        fmi2Real dvUnknown[]) {
  Model* m = enter(c, kGetDirectionalDerivative);
  if (m == nullptr) return fmi2Error;
  return toFmi2(m->directionalDerivative(unknowns, nUnknown, knowns, nKnown, dvKnown, dvUnknown));
}

fmi2Status fmi2EnterEventMode(fmi2Component c) {
  Model* m = enter(c, kEnterEventMode);
  return m == nullptr ? fmi2Error : toFmi2(m->enterEventMode());
}

fmi2Status fmi2NewDiscreteStates(fmi2Component c, fmi2EventInfo* eventInfo) {
  Model* m = enter(c, kNewDiscreteStates);
  if (m == nullptr) return fmi2Error;
  if (eventInfo == nullptr) return toFmi2(m->fail(nameOf(kNewDiscreteStates), "eventInfo is null"));
  const Status status = m->updateDiscreteStates();
  eventInfo->newDiscreteStatesNeeded = fmi2False;
  eventInfo->terminateSimulation = fmi2False;
  eventInfo->nominalsOfContinuousStatesChanged = fmi2False;
  eventInfo->valuesOfContinuousStatesChanged = fmi2False;
  eventInfo->nextEventTimeDefined = fmi2False;
  eventInfo->nextEventTime = 0.0;
  return toFmi2(status);
}

fmi2Status fmi2EnterContinuousTimeMode(fmi2Component c) {
  Model* m = enter(c, kEnterContinuousTimeMode);
  return m == nullptr ? fmi2Error : toFmi2(m->enterContinuousTimeMode());
}

fmi2Status fmi2CompletedIntegratorStep(fmi2Component c, fmi2Boolean, fmi2Boolean* enterEventMode,
                                       fmi2Boolean* terminateSimulation) {
  Model* m = enter(c, kCompletedIntegratorStep);
  if (m == nullptr) return fmi2Error;
  if (enterEventMode == nullptr || terminateSimulation == nullptr)
    return toFmi2(m->fail(nameOf(kCompletedIntegratorStep), "an output argument is null"));
  bool eventNeeded = false;
  const Status status = m->completedIntegratorStep(eventNeeded);
  *enterEventMode = eventNeeded ? fmi2True : fmi2False;
  *terminateSimulation = fmi2False;
  return toFmi2(status);
}

fmi2Status fmi2SetTime(fmi2Component c, fmi2Real time) {
  Model* m = enter(c, kSetTime);
  return m == nullptr ? fmi2Error : toFmi2(m->setTime(time));
}

fmi2Status fmi2SetContinuousStates(fmi2Component c, const fmi2Real x[], size_t nx) {
  Model* m = enter(c, kSetContinuousStates);
  if (m == nullptr || !fmu::states(*m, nameOf(kSetContinuousStates), x, nx)) return fmi2Error;
  return toFmi2(m->setState(x[0]));
}

fmi2Status fmi2GetDerivatives(fmi2Component c, fmi2Real derivatives[], size_t nx) {
  Model* m = enter(c, kGetDerivatives);
  if (m == nullptr || !fmu::states(*m, nameOf(kGetDerivatives), derivatives, nx)) return fmi2Error;
  return toFmi2(m->derivative(derivatives[0]));
}

fmi2Status fmi2GetEventIndicators(fmi2Component c, fmi2Real eventIndicators[], size_t ni) {
  Model* m = enter(c, kGetEventIndicators);
  if (m == nullptr) return fmi2Error;
  if (eventIndicators == nullptr && ni > 0)
    return toFmi2(m->fail(nameOf(kGetEventIndicators), "the array is null"));
  return toFmi2(m->eventIndicators(eventIndicators, ni));
}

fmi2Status fmi2GetContinuousStates(fmi2Component c, fmi2Real x[], size_t nx) {
  Model* m = enter(c, kGetContinuousStates);
  if (m == nullptr || !fmu::states(*m, nameOf(kGetContinuousStates), x, nx)) return fmi2Error;
  return toFmi2(m->state(x[0]));
}

fmi2Status fmi2GetNominalsOfContinuousStates(fmi2Component c, fmi2Real x_nominal[], size_t nx) {
  Model* m = enter(c, kGetNominalsOfContinuousStates);
  if (m == nullptr || !fmu::states(*m, nameOf(kGetNominalsOfContinuousStates), x_nominal, nx))
    return fmi2Error;
  x_nominal[0] = 1.0;
  return fmi2OK;
}

// --- Co-Simulation ---

fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t,
                                       const fmi2Integer[], const fmi2Real[]) {
  return refused(c, kSetRealInputDerivatives);
}
fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t,
                                        const fmi2Integer[], fmi2Real[]) {
  return refused(c, kGetRealOutputDerivatives);
}
fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                      fmi2Real communicationStepSize, fmi2Boolean) {
  Model* m = enter(c, kDoStep);
  return m == nullptr ? fmi2Error
                      : toFmi2(m->doStep(currentCommunicationPoint, communicationStepSize));
}
fmi2Status fmi2CancelStep(fmi2Component c) {
  Model* m = enter(c, kCancelStep);
  return m == nullptr ? fmi2Error : toFmi2(m->fail(nameOf(kCancelStep), "no step is pending"));
}
fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Status* value) {
  Model* m = enter(c, kGetStatus);
  if (m == nullptr) return fmi2Error;
  if (kind != fmi2DoStepStatus || value == nullptr)
    return toFmi2(m->fail(nameOf(kGetStatus), "only the status of a step is known"));
  *value = fmi2OK;  // no step runs asynchronously
  return fmi2OK;
}
fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Real* value) {
  Model* m = enter(c, kGetRealStatus);
  if (m == nullptr) return fmi2Error;
  if (kind != fmi2LastSuccessfulTime || value == nullptr)
    return toFmi2(m->refuse(nameOf(kGetRealStatus), "only the last successful time is known"));
  *value = m->time();
  return fmi2OK;
}
fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind, fmi2Integer*) {
  return refused(c, kGetIntegerStatus);
}
fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Boolean* value) {
  Model* m = enter(c, kGetBooleanStatus);
  if (m == nullptr) return fmi2Error;
  if (kind != fmi2Terminated || value == nullptr)
    return toFmi2(m->fail(nameOf(kGetBooleanStatus), "only whether the slave terminated is known"));
  *value = fmi2False;
  return fmi2OK;
}
fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind, fmi2String*) {
  return refused(c, kGetStringStatus);
}

}  // extern "C"
