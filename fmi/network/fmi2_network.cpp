// FMI 2.0 Co-Simulation of a scenario's network over NetworkModel, with the setup of the
// experiment in Instantiated. Model Exchange, FMU states, derivatives and asynchronous steps are
// not offered; their functions log and answer fmi2Error.
#include <memory>
#include <new>
#include <string>

#include "../core/resource_location.h"
#include "../fmi2/fmi2_interface.h"
#include "network_model.h"

using trelvo1::network::NetworkModel;
using trelvo1::network::Status;
namespace net = trelvo1::network;

namespace {

// Model states, combined as bits, in which fmi2GetReal accepts a call. Failed and terminated are
// among them, so an importer can still read values after a step has gone wrong or the run has
// ended. fmi2SetReal uses a narrower mask without these two.
constexpr unsigned kReadable =
    net::kInitialization | net::kStep | net::kTerminated | net::kInstantiated | net::kFailed;

// A plain numeric cast, so it relies on Status having the same values as fmi2Status. Reordering
// Status or inserting a value would change what importers are told without a compile error.
fmi2Status toFmi2(Status status) { return static_cast<fmi2Status>(status); }

// An instance with what FMI 2.0 asks to keep beside the model: the start time of the experiment.
struct Instance {
  // Owned here, so deleting the Instance also destroys the model. fmi2Instantiate hands out an
  // Instance only once this is set, which is why the functions below use model(c) without a second
  // null check.
  std::unique_ptr<NetworkModel> model;
  // Kept because FMI 2.0 gives the start time in fmi2SetupExperiment, while the model takes it
  // later, in enterInitialization. It stays 0.0 if the importer skips the setup call.
  double startTime = 0.0;
};

// The component handle is the Instance pointer released by fmi2Instantiate, not the NetworkModel.
// Casting it straight to NetworkModel would read the wrong object.
Instance* instanceOf(fmi2Component c) { return static_cast<Instance*>(c); }
// Dereferences the handle, so callers test c for null first.
NetworkModel* model(fmi2Component c) { return instanceOf(c)->model.get(); }

// Shared answer of the functions this FMU does not offer. Their arguments are dropped and their
// output pointers are left unwritten, so an importer has to look at the status before using an
// output. A null handle has no model to log through and just returns the error.
fmi2Status unsupported(fmi2Component c, const char* function) {
  if (c == nullptr) return fmi2Error;
  return toFmi2(model(c)->fail(function, "not offered by this Co-Simulation FMU"));
}

// For value types without variables. Asking for zero values is a valid empty request and succeeds;
// with count 1 or more, whatever the references are, the call fails. The model's state is not
// consulted.
fmi2Status noVariables(fmi2Component c, const char* function, size_t count) {
  if (c == nullptr) return fmi2Error;
  if (count == 0) return fmi2OK;
  return toFmi2(model(c)->fail(function, "the FMU has no variable of this type"));
}

// Takes void pointers so that the getter and the setter can share it. Null arrays pass when n is
// 0, because the loops that follow then read nothing.
bool arrays(NetworkModel* m, const char* function, const void* references, const void* values,
            size_t n) {
  if (n > 0 && (references == nullptr || values == nullptr)) {
    m->fail(function, "an array argument is null");
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

// This and fmi2GetVersion take no component, so an importer can check compatibility before it
// creates an instance.
const char* fmi2GetTypesPlatform(void) { return fmi2TypesPlatform; }
const char* fmi2GetVersion(void) { return fmi2Version; }

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
  if (c == nullptr) return fmi2Error;
  // fmi2Boolean is an integer type, so any value other than fmi2False counts as on.
  return toFmi2(model(c)->setDebugLogging(loggingOn != fmi2False, nCategories, categories));
}

fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation,
                              const fmi2CallbackFunctions* functions, fmi2Boolean,
                              fmi2Boolean loggingOn) {
  // Without the callbacks there is no logger to explain the refusal, so this case returns
  // silently.
  if (functions == nullptr) return nullptr;
  // A null name becomes an empty one, so the single check on name.empty() below covers both.
  const std::string name = instanceName == nullptr ? "" : instanceName;
  // The logger and environment are copied out of the struct, so the sink does not depend on the
  // struct still existing after this call.
  const fmi2CallbackLogger logger = functions->logger;
  const fmi2ComponentEnvironment environment = functions->componentEnvironment;
  // The logger formats like printf: the text goes in as an argument, never as the format.
  auto sink = [logger, environment, name](Status status, const char* category,
                                          const std::string& text) {
    // A null logger turns messages into no-ops. The sink itself does not look at loggingOn; that
    // flag is passed to the model separately.
    if (logger != nullptr)
      logger(environment, name.c_str(), toFmi2(status), category, "%s", text.c_str());
  };
  // Reports a failure that happens before there is a model to log through, so it has to test
  // loggingOn itself. It captures by reference, which works because it is not kept beyond this
  // function.
  auto refuse = [&](const std::string& why) -> fmi2Component {
    if (loggingOn != fmi2False) sink(Status::Error, "logStatusError", "fmi2Instantiate: " + why);
    return nullptr;
  };
  if (name.empty()) return refuse("the instance name is empty");
  if (fmuType != fmi2CoSimulation) return refuse("this FMU is for Co-Simulation only");
  if (fmuGUID == nullptr) return refuse("the GUID is null");
  if (fmuResourceLocation == nullptr) return refuse("the FMU needs its resource location");
  // Allocated before the model and held by a unique_ptr, so every early return below frees it. The
  // nothrow form turns a failed allocation into a null result instead of an exception crossing the
  // C interface.
  auto instance = std::unique_ptr<Instance>(new (std::nothrow) Instance);
  if (instance == nullptr) return nullptr;
  std::string why;
  // FMI 2.0 passes the resource location as a URI, so it is turned into a folder before the model
  // sees it. The sink is copyable and holds the name by value, so it can outlive the importer's
  // string.
  instance->model = NetworkModel::create(name, trelvo1::fmu::resourceFolder(fmuResourceLocation),
                                         fmuGUID, sink, loggingOn != fmi2False, why);
  // The reason comes from create through its last argument and is logged with the function's name
  // in front.
  if (instance->model == nullptr) return refuse(why);
  // Ownership passes to the importer, which gives it back through fmi2FreeInstance.
  return instance.release();
}

// Needs no earlier fmi2Terminate and checks no state. A null handle is harmless, since deleting a
// null pointer does nothing.
void fmi2FreeInstance(fmi2Component c) { delete instanceOf(c); }

// Tolerance and stop time are ignored. The start time is only stored; it takes effect in
// fmi2EnterInitializationMode, so this call has to come first.
fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean, fmi2Real, fmi2Real startTime,
                               fmi2Boolean, fmi2Real) {
  if (c == nullptr) return fmi2Error;
  if (!model(c)->allowed("fmi2SetupExperiment", net::kInstantiated)) return fmi2Error;
  instanceOf(c)->startTime = startTime;
  return fmi2OK;
}

fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
  if (c == nullptr) return fmi2Error;
  if (!model(c)->allowed("fmi2EnterInitializationMode", net::kInstantiated)) return fmi2Error;
  // Uses the last start time stored. Two setup calls with 2.0 and then 5.0 start the model at 5.0.
  return toFmi2(model(c)->enterInitialization(instanceOf(c)->startTime));
}

fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
  if (c == nullptr) return fmi2Error;
  if (!model(c)->allowed("fmi2ExitInitializationMode", net::kInitialization)) return fmi2Error;
  return toFmi2(model(c)->exitInitialization());
}

fmi2Status fmi2Terminate(fmi2Component c) {
  if (c == nullptr) return fmi2Error;
  if (!model(c)->allowed("fmi2Terminate", net::kStep)) return fmi2Error;
  return toFmi2(model(c)->terminate());
}

fmi2Status fmi2Reset(fmi2Component c) {
  if (c == nullptr) return fmi2Error;
  // The start time goes back to its default along with the model. After a run set up at 5.0, a
  // reset followed by initialization without a new setup starts at 0.0.
  instanceOf(c)->startTime = 0.0;
  return toFmi2(model(c)->reset());
}

fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       fmi2Real value[]) {
  if (c == nullptr) return fmi2Error;
  NetworkModel* m = model(c);
  // The state is checked before the arrays, so a call in the wrong state is refused for that
  // reason even if its arrays are null too.
  if (!m->allowed("fmi2GetReal", kReadable) || !arrays(m, "fmi2GetReal", vr, value, nvr))
    return fmi2Error;
  // Stops at the first reference that fails. With nvr = 3 and a failure at i = 1, value[0] has
  // been written and value[2] is untouched.
  for (size_t i = 0; i < nvr; ++i)
    if (m->getFloat64(vr[i], value[i]) != Status::OK) return fmi2Error;
  return fmi2OK;
}

fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       const fmi2Real value[]) {
  if (c == nullptr) return fmi2Error;
  NetworkModel* m = model(c);
  // Values may be set before and during initialization and between steps, but not once the model
  // has terminated or failed.
  if (!m->allowed("fmi2SetReal", net::kInstantiated | net::kInitialization | net::kStep) ||
      !arrays(m, "fmi2SetReal", vr, value, nvr))
    return fmi2Error;
  // Values go to the model one by one with no rollback: if the second of three is refused, the
  // first has already been handed over.
  for (size_t i = 0; i < nvr; ++i)
    if (m->setFloat64(vr[i], value[i]) != Status::OK) return fmi2Error;
  return fmi2OK;
}

fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference[], size_t nvr, fmi2Integer[]) {
  return noVariables(c, "fmi2GetInteger", nvr);
}
fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference[], size_t nvr, fmi2Boolean[]) {
  return noVariables(c, "fmi2GetBoolean", nvr);
}
fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference[], size_t nvr, fmi2String[]) {
  return noVariables(c, "fmi2GetString", nvr);
}
fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference[], size_t nvr,
                          const fmi2Integer[]) {
  return noVariables(c, "fmi2SetInteger", nvr);
}
fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference[], size_t nvr,
                          const fmi2Boolean[]) {
  return noVariables(c, "fmi2SetBoolean", nvr);
}
fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference[], size_t nvr,
                         const fmi2String[]) {
  return noVariables(c, "fmi2SetString", nvr);
}

fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate*) {
  return unsupported(c, "fmi2GetFMUstate");
}
fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate) {
  return unsupported(c, "fmi2SetFMUstate");
}
fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate*) {
  return unsupported(c, "fmi2FreeFMUstate");
}
// The size is not written, so an importer must not allocate from it after the error.
fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate, size_t*) {
  return unsupported(c, "fmi2SerializedFMUstateSize");
}
fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate, fmi2Byte[], size_t) {
  return unsupported(c, "fmi2SerializeFMUstate");
}
fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte[], size_t, fmi2FMUstate*) {
  return unsupported(c, "fmi2DeSerializeFMUstate");
}
fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference[], size_t,
                                        const fmi2ValueReference[], size_t, const fmi2Real[],
                                        fmi2Real[]) {
  return unsupported(c, "fmi2GetDirectionalDerivative");
}

fmi2Status fmi2EnterEventMode(fmi2Component c) { return unsupported(c, "fmi2EnterEventMode"); }
fmi2Status fmi2NewDiscreteStates(fmi2Component c, fmi2EventInfo*) {
  return unsupported(c, "fmi2NewDiscreteStates");
}
fmi2Status fmi2EnterContinuousTimeMode(fmi2Component c) {
  return unsupported(c, "fmi2EnterContinuousTimeMode");
}
fmi2Status fmi2CompletedIntegratorStep(fmi2Component c, fmi2Boolean, fmi2Boolean*, fmi2Boolean*) {
  return unsupported(c, "fmi2CompletedIntegratorStep");
}
fmi2Status fmi2SetTime(fmi2Component c, fmi2Real) { return unsupported(c, "fmi2SetTime"); }
fmi2Status fmi2SetContinuousStates(fmi2Component c, const fmi2Real[], size_t) {
  return unsupported(c, "fmi2SetContinuousStates");
}
fmi2Status fmi2GetDerivatives(fmi2Component c, fmi2Real[], size_t) {
  return unsupported(c, "fmi2GetDerivatives");
}
fmi2Status fmi2GetEventIndicators(fmi2Component c, fmi2Real[], size_t) {
  return unsupported(c, "fmi2GetEventIndicators");
}
fmi2Status fmi2GetContinuousStates(fmi2Component c, fmi2Real[], size_t) {
  return unsupported(c, "fmi2GetContinuousStates");
}
fmi2Status fmi2GetNominalsOfContinuousStates(fmi2Component c, fmi2Real[], size_t) {
  return unsupported(c, "fmi2GetNominalsOfContinuousStates");
}

// Inputs reach the model as plain values through fmi2SetReal, without slopes.
fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t,
                                       const fmi2Integer[], const fmi2Real[]) {
  return unsupported(c, "fmi2SetRealInputDerivatives");
}
fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t,
                                        const fmi2Integer[], fmi2Real[]) {
  return unsupported(c, "fmi2GetRealOutputDerivatives");
}

fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                      fmi2Real communicationStepSize, fmi2Boolean) {
  if (c == nullptr) return fmi2Error;
  if (!model(c)->allowed("fmi2DoStep", net::kStep)) return fmi2Error;
  // The model receives the importer's communication point as well as the step size; this layer
  // keeps no clock of its own. The status goes back as the model gives it.
  return toFmi2(model(c)->doStep(currentCommunicationPoint, communicationStepSize));
}

// Steps never run asynchronously, so there is no pending step to cancel or ask about.
fmi2Status fmi2CancelStep(fmi2Component c) { return unsupported(c, "fmi2CancelStep"); }
fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind, fmi2Status*) {
  return unsupported(c, "fmi2GetStatus");
}
// The one status query with an answer. It asks the model for its time directly and has no state
// check, so it also works after a failed step. Another kind, or a null value pointer, is treated
// as an unsupported call.
fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Real* value) {
  if (c == nullptr) return fmi2Error;
  if (kind != fmi2LastSuccessfulTime || value == nullptr)
    return unsupported(c, "fmi2GetRealStatus");
  *value = model(c)->time();
  return fmi2OK;
}
fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind, fmi2Integer*) {
  return unsupported(c, "fmi2GetIntegerStatus");
}
fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind, fmi2Boolean*) {
  return unsupported(c, "fmi2GetBooleanStatus");
}
fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind, fmi2String*) {
  return unsupported(c, "fmi2GetStringStatus");
}

}  // extern "C"
