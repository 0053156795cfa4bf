// FMI 2.0 Model Exchange and Co-Simulation over the shared core. The curve tables are scalars here,
// one value reference per element; the modes are those of FMI 3.0 with the setup of the experiment
// in Instantiated. FMU states are not offered.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "../core/element_model.h"
#include "../core/resource_location.h"
#include "../core/variables.h"
#include "fmi2_interface.h"

using trelvo1::fmu::ElementModel;
using trelvo1::fmu::Status;
using trelvo1::fmu::Variable;
namespace fmu = trelvo1::fmu;

namespace {

constexpr unsigned kReadable =
    fmu::kInstantiated | fmu::kInitialization | fmu::kInitialized | fmu::kTerminated;
constexpr unsigned kStateReadable = fmu::kInitialization | fmu::kModelExchange | fmu::kTerminated;

fmi2Status toFmi2(Status status) { return static_cast<fmi2Status>(status); }

// An instance with what FMI 2.0 asks to keep beside the core: the start time of the experiment.
struct Instance {
  std::unique_ptr<ElementModel> model;
  double startTime = 0.0;
};

Instance* instanceOf(fmi2Component c) { return static_cast<Instance*>(c); }
ElementModel* model(fmi2Component c) { return instanceOf(c)->model.get(); }

struct Logger {
  fmi2CallbackLogger logger;
  fmi2ComponentEnvironment environment;
  std::string name;
  void operator()(Status status, const char* category, const std::string& text) const {
    // The logger formats like printf: the text goes in as an argument, never as the format.
    if (logger != nullptr)
      logger(environment, name.c_str(), toFmi2(status), category, "%s", text.c_str());
  }
};

fmi2Status unsupported(fmi2Component c, const char* function, const char* what) {
  if (c == nullptr) return fmi2Error;
  return toFmi2(model(c)->fail(function, std::string(what) + " is not offered"));
}

bool resolve(ElementModel* m, const char* function, fmi2ValueReference reference, bool integer,
             const Variable*& v, std::size_t& element) {
  if (!fmu::resolveFmi2(reference, v, element) || v->integer != integer) {
    m->fail(function, std::string("no ") + (integer ? "Integer" : "Real") +
                          " variable has the value reference " + std::to_string(reference));
    return false;
  }
  return true;
}

bool arrays(ElementModel* m, const char* function, const void* references, const void* values,
            size_t n) {
  if (n > 0 && (references == nullptr || values == nullptr)) {
    m->fail(function, "an array argument is null");
    return false;
  }
  return true;
}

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

}  // namespace

extern "C" {

const char* fmi2GetTypesPlatform(void) { return fmi2TypesPlatform; }
const char* fmi2GetVersion(void) { return fmi2Version; }

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
  if (c == nullptr) return fmi2Error;
  return toFmi2(model(c)->setDebugLogging(loggingOn != fmi2False, nCategories, categories));
}

fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation,
                              const fmi2CallbackFunctions* functions, fmi2Boolean,
                              fmi2Boolean loggingOn) {
  if (functions == nullptr) return nullptr;
  const Logger logger{functions->logger, functions->componentEnvironment,
                      instanceName == nullptr ? "" : instanceName};
  auto refuse = [&](const std::string& why) -> fmi2Component {
    if (loggingOn != fmi2False) logger(Status::Error, "logStatusError", "fmi2Instantiate: " + why);
    return nullptr;
  };
  if (instanceName == nullptr || instanceName[0] == '\0')
    return refuse("the instance name is empty");
  if (fmuType != fmi2ModelExchange && fmuType != fmi2CoSimulation)
    return refuse("the FMU type is neither Model Exchange nor Co-Simulation");
  if (fmuGUID == nullptr || std::strcmp(fmuGUID, fmu::kInstantiationToken) != 0)
    return refuse("the GUID is not this FMU's");
  auto* instance = new (std::nothrow) Instance;
  if (instance == nullptr) return nullptr;
  instance->model.reset(new (std::nothrow) ElementModel(
      instanceName, logger, loggingOn != fmi2False, fmuType == fmi2CoSimulation));
  if (!instance->model ||
      (fmuResourceLocation != nullptr &&
       !instance->model->loadStartValues(fmu::resourceFolder(fmuResourceLocation)))) {
    delete instance;
    return nullptr;
  }
  return instance;
}

void fmi2FreeInstance(fmi2Component c) { delete instanceOf(c); }

fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean, fmi2Real, fmi2Real startTime,
                               fmi2Boolean, fmi2Real) {
  if (c == nullptr) return fmi2Error;
  if (!model(c)->allowed("fmi2SetupExperiment", fmu::kInstantiated)) return fmi2Error;
  instanceOf(c)->startTime = startTime;
  return fmi2OK;
}

fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2EnterInitializationMode", fmu::kInstantiated)) return fmi2Error;
  return toFmi2(m->enterInitialization(instanceOf(c)->startTime));
}

fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2ExitInitializationMode", fmu::kInitialization)) return fmi2Error;
  return toFmi2(m->exitInitialization());
}

fmi2Status fmi2Terminate(fmi2Component c) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2Terminate", fmu::kInitialized)) return fmi2Error;
  return toFmi2(m->terminate());
}

fmi2Status fmi2Reset(fmi2Component c) {
  if (c == nullptr) return fmi2Error;
  instanceOf(c)->startTime = 0.0;
  return toFmi2(model(c)->reset());
}

fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       fmi2Real value[]) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2GetReal", kReadable) || !arrays(m, "fmi2GetReal", vr, value, nvr))
    return fmi2Error;
  Status worst = Status::OK;
  for (size_t i = 0; i < nvr; ++i) {
    const Variable* v = nullptr;
    std::size_t element = 0;
    if (!resolve(m, "fmi2GetReal", vr[i], false, v, element)) return fmi2Error;
    const Status s = m->getReal(*v, element, value[i]);
    if (s >= Status::Error) return toFmi2(s);
    if (s > worst) worst = s;
  }
  return toFmi2(worst);
}

fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       const fmi2Real value[]) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2SetReal", fmu::kInstantiated | fmu::kInitialization | fmu::kInitialized) ||
      !arrays(m, "fmi2SetReal", vr, value, nvr))
    return fmi2Error;
  for (size_t i = 0; i < nvr; ++i) {
    const Variable* v = nullptr;
    std::size_t element = 0;
    if (!resolve(m, "fmi2SetReal", vr[i], false, v, element)) return fmi2Error;
    if (m->setReal(*v, element, value[i]) != Status::OK) return fmi2Error;
  }
  return fmi2OK;
}

fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          fmi2Integer value[]) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2GetInteger", kReadable) || !arrays(m, "fmi2GetInteger", vr, value, nvr))
    return fmi2Error;
  for (size_t i = 0; i < nvr; ++i) {
    const Variable* v = nullptr;
    std::size_t element = 0;
    if (!resolve(m, "fmi2GetInteger", vr[i], true, v, element)) return fmi2Error;
    int32_t n = 0;
    if (m->getInteger(*v, n) != Status::OK) return fmi2Error;
    value[i] = n;
  }
  return fmi2OK;
}

fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          const fmi2Integer value[]) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2SetInteger", fmu::kInstantiated | fmu::kInitialization | fmu::kEvent) ||
      !arrays(m, "fmi2SetInteger", vr, value, nvr))
    return fmi2Error;
  for (size_t i = 0; i < nvr; ++i) {
    const Variable* v = nullptr;
    std::size_t element = 0;
    if (!resolve(m, "fmi2SetInteger", vr[i], true, v, element)) return fmi2Error;
    if (m->setInteger(*v, value[i]) != Status::OK) return fmi2Error;
  }
  return fmi2OK;
}

#define TRELVO1_NO_VARIABLES(Type, Value)                                                         \
  fmi2Status fmi2Get##Type(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, Value[]) { \
    if (c == nullptr) return fmi2Error;                                                           \
    if (nvr == 0) return fmi2OK;                                                                  \
    return toFmi2(                                                                                \
        model(c)->fail("fmi2Get" #Type, "no " #Type " variable has the value reference " +        \
                                            std::to_string(vr == nullptr ? 0u : vr[0])));         \
  }                                                                                               \
  fmi2Status fmi2Set##Type(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,            \
                           const Value[]) {                                                       \
    if (c == nullptr) return fmi2Error;                                                           \
    if (nvr == 0) return fmi2OK;                                                                  \
    return toFmi2(                                                                                \
        model(c)->fail("fmi2Set" #Type, "no " #Type " variable has the value reference " +        \
                                            std::to_string(vr == nullptr ? 0u : vr[0])));         \
  }
TRELVO1_NO_VARIABLES(Boolean, fmi2Boolean)
TRELVO1_NO_VARIABLES(String, fmi2String)
#undef TRELVO1_NO_VARIABLES

fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate*) {
  return unsupported(c, "fmi2GetFMUstate", "getting and setting the FMU state");
}
fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate) {
  return unsupported(c, "fmi2SetFMUstate", "getting and setting the FMU state");
}
fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate*) {
  return unsupported(c, "fmi2FreeFMUstate", "getting and setting the FMU state");
}
fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate, size_t*) {
  return unsupported(c, "fmi2SerializedFMUstateSize", "serializing the FMU state");
}
fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate, fmi2Byte[], size_t) {
  return unsupported(c, "fmi2SerializeFMUstate", "serializing the FMU state");
}
fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte[], size_t, fmi2FMUstate*) {
  return unsupported(c, "fmi2DeSerializeFMUstate", "serializing the FMU state");
}
fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference unknowns[],
                                        size_t nUnknown, const fmi2ValueReference knowns[],
                                        size_t nKnown, const fmi2Real dvKnown[],
                                        fmi2Real dvUnknown[]) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2GetDirectionalDerivative",
                  fmu::kInitialization | fmu::kInitialized | fmu::kTerminated))
    return fmi2Error;
  return toFmi2(m->directionalDerivative(unknowns, nUnknown, knowns, nKnown, dvKnown, dvUnknown));
}

fmi2Status fmi2EnterEventMode(fmi2Component c) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2EnterEventMode", fmu::kModelExchange)) return fmi2Error;
  return toFmi2(m->enterEventMode());
}

fmi2Status fmi2NewDiscreteStates(fmi2Component c, fmi2EventInfo* eventInfo) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2NewDiscreteStates", fmu::kEvent)) return fmi2Error;
  if (eventInfo == nullptr) return toFmi2(m->fail("fmi2NewDiscreteStates", "eventInfo is null"));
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
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2EnterContinuousTimeMode", fmu::kEvent)) return fmi2Error;
  return toFmi2(m->enterContinuousTimeMode());
}

fmi2Status fmi2CompletedIntegratorStep(fmi2Component c, fmi2Boolean, fmi2Boolean* enterEventMode,
                                       fmi2Boolean* terminateSimulation) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2CompletedIntegratorStep", fmu::kContinuous)) return fmi2Error;
  if (enterEventMode == nullptr || terminateSimulation == nullptr)
    return toFmi2(m->fail("fmi2CompletedIntegratorStep", "an output argument is null"));
  bool enter = false;
  const Status status = m->completedIntegratorStep(enter);
  *enterEventMode = enter ? fmi2True : fmi2False;
  *terminateSimulation = fmi2False;
  return toFmi2(status);
}

fmi2Status fmi2SetTime(fmi2Component c, fmi2Real time) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2SetTime", fmu::kContinuous)) return fmi2Error;
  return toFmi2(m->setTime(time));
}

fmi2Status fmi2SetContinuousStates(fmi2Component c, const fmi2Real x[], size_t nx) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2SetContinuousStates", fmu::kContinuous) ||
      !oneState(m, "fmi2SetContinuousStates", x, nx))
    return fmi2Error;
  return toFmi2(m->setState(x[0]));
}

fmi2Status fmi2GetDerivatives(fmi2Component c, fmi2Real derivatives[], size_t nx) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2GetDerivatives", kStateReadable) ||
      !oneState(m, "fmi2GetDerivatives", derivatives, nx))
    return fmi2Error;
  return toFmi2(m->derivative(derivatives[0]));
}

fmi2Status fmi2GetEventIndicators(fmi2Component c, fmi2Real eventIndicators[], size_t ni) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2GetEventIndicators", kStateReadable)) return fmi2Error;
  if (eventIndicators == nullptr && ni > 0)
    return toFmi2(m->fail("fmi2GetEventIndicators", "the array is null"));
  return toFmi2(m->eventIndicators(eventIndicators, ni));
}

fmi2Status fmi2GetContinuousStates(fmi2Component c, fmi2Real x[], size_t nx) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2GetContinuousStates", kStateReadable) ||
      !oneState(m, "fmi2GetContinuousStates", x, nx))
    return fmi2Error;
  return toFmi2(m->state(x[0]));
}

fmi2Status fmi2GetNominalsOfContinuousStates(fmi2Component c, fmi2Real x_nominal[], size_t nx) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2GetNominalsOfContinuousStates", fmu::kAnyMode) ||
      !oneState(m, "fmi2GetNominalsOfContinuousStates", x_nominal, nx))
    return fmi2Error;
  x_nominal[0] = 1.0;
  return fmi2OK;
}

// --- Co-Simulation ---

fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t,
                                       const fmi2Integer[], const fmi2Real[]) {
  return unsupported(c, "fmi2SetRealInputDerivatives", "interpolating the inputs");
}
fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t,
                                        const fmi2Integer[], fmi2Real[]) {
  return unsupported(c, "fmi2GetRealOutputDerivatives", "derivatives of the outputs");
}
fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                      fmi2Real communicationStepSize, fmi2Boolean) {
  if (c == nullptr) return fmi2Error;
  ElementModel* m = model(c);
  if (!m->allowed("fmi2DoStep", fmu::kStep)) return fmi2Error;
  return toFmi2(m->doStep(currentCommunicationPoint, communicationStepSize));
}
fmi2Status fmi2CancelStep(fmi2Component c) {
  // Every step completes before fmi2DoStep returns.
  if (c == nullptr) return fmi2Error;
  return toFmi2(model(c)->fail("fmi2CancelStep", "no step is pending"));
}
fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Status* value) {
  if (c == nullptr) return fmi2Error;
  if (kind != fmi2DoStepStatus || value == nullptr)
    return toFmi2(model(c)->fail("fmi2GetStatus", "only the status of a step is known"));
  *value = fmi2OK;  // no step runs asynchronously
  return fmi2OK;
}
fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Real* value) {
  if (c == nullptr) return fmi2Error;
  if (kind != fmi2LastSuccessfulTime || value == nullptr)
    return toFmi2(model(c)->fail("fmi2GetRealStatus", "only the last successful time is known"));
  *value = model(c)->time();
  return fmi2OK;
}
fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind, fmi2Integer*) {
  return unsupported(c, "fmi2GetIntegerStatus", "an integer status");
}
fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Boolean* value) {
  if (c == nullptr) return fmi2Error;
  if (kind != fmi2Terminated || value == nullptr)
    return toFmi2(
        model(c)->fail("fmi2GetBooleanStatus", "only whether the slave terminated is known"));
  *value = fmi2False;
  return fmi2OK;
}
fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind, fmi2String*) {
  return unsupported(c, "fmi2GetStringStatus", "a text status");
}

}  // extern "C"
