// FMI 2.0 over the model this binary holds (the element or a scenario's network): each function
// checks the instance, what the model offers, the mode for the instance's interface type and its
// arrays once, from the table below, and hands the rest to the model. Every variable is a scalar
// here, one value reference a value; the modes are those of FMI 3.0 with the setup of the
// experiment in Instantiated. FMU states are offered by no model.
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "common/calls.h"
#include "common/model.h"
#include "common/resource_location.h"
#include "fmi2/fmi2_interface.h"

using trelvo1::fmu::Instantiation;
using trelvo1::fmu::Model;
using trelvo1::fmu::Need;
using trelvo1::fmu::Rule;
using trelvo1::fmu::Status;
using trelvo1::fmu::ValueType;
namespace fmu = trelvo1::fmu;

// get and set hand the importer's own fmi2Integer array to the Int32 templates as a plain pointer,
// with no conversion in between. A header that defines the type differently has to stop the build
// here.
static_assert(std::is_same_v<fmi2Integer, int32_t>, "an Integer is the models' Int32");

namespace {

// The cast goes by number, so Status has to keep the numbering of fmi2Status: a Status of value 3
// reaches the importer as fmi2Error. A reordered enumeration would still compile and report wrong
// results.
fmi2Status toFmi2(Status status) { return static_cast<fmi2Status>(status); }

// An instance with what FMI 2.0 asks to keep beside the model: the start time of the experiment.
struct Instance {
  // The instance owns its model: deleting the Instance in fmi2FreeInstance deletes the model with
  // it.
  std::unique_ptr<Model> model;
  // Stays 0.0 when the importer skips fmi2SetupExperiment, and is what fmi2EnterInitializationMode
  // passes to the model.
  double startTime = 0.0;
};

// The component is an untyped pointer and the cast checks nothing: it must be one that
// fmi2Instantiate returned and fmi2FreeInstance has not yet deleted.
Instance* instanceOf(fmi2Component c) { return static_cast<Instance*>(c); }
// Reads through the pointer, so c must not be null; enter and guarded both test for that before
// they call it.
Model* modelOf(fmi2Component c) { return instanceOf(c)->model.get(); }

// Every function that takes an instance, in the order of kRules.
enum Call {
  // The values count up from 0 and serve as indices into kRules: kGetReal is 6 and selects the
  // seventh row. A call added here needs its row at the same place there.
  kSetDebugLogging,
  kSetupExperiment,
  kEnterInitializationMode,
  kExitInitializationMode,
  kTerminate,
  kReset,
  kGetReal,
  kGetInteger,
  kGetBoolean,
  kGetString,
  kSetReal,
  kSetInteger,
  kSetBoolean,
  kSetString,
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
  // Has to stay last: its value is then the number of calls, 40, which the check below kRules
  // compares with the table.
  kCallCount
};

// The states of the standard's tables as our models' modes: stepComplete is Step Mode (a step
// never stays in progress), terminated and error are Terminated (the network's Failed).
constexpr unsigned kAny = fmu::kAnyMode;
// A mask without a bit, so no mode can match it. It closes a function to one interface type, as
// kDoStep is closed to Model Exchange.
constexpr unsigned kNone = 0;
// Masks that are combined with |, so one rule can name several modes: kEvt | kCont lets
// fmi2Terminate through in either of the two.
constexpr unsigned kInst = fmu::kInstantiated, kInit = fmu::kInitialization, kEvt = fmu::kEvent,
                   kCont = fmu::kContinuous, kStep = fmu::kStep, kEnd = fmu::kEnded;
// Values are read from the initialization on; Real inputs are set in Continuous-Time Mode too.
constexpr unsigned kGetME = kInit | kEvt | kCont | kEnd, kGetCS = kInit | kStep | kEnd;
// Without kEnd: after the end of a Co-Simulation the values can still be read, by kGetCS, but no
// longer set.
constexpr unsigned kSetCS = kInst | kInit | kStep;
// The same modes as kGetME at present, under a name of its own because it governs the state, its
// derivative and the event indicators and not the variables.
constexpr unsigned kStateME = kInit | kEvt | kCont | kEnd;

// Builds the row of a function that no model offers: TRELVO1_NEVER(GetFMUstate, ...) gives
// kGetFMUstate, the name "fmi2GetFMUstate", no mode for either interface type and Need::Never. The
// text names the feature that is lacking; the other rows have nullptr there.
#define TRELVO1_NEVER(function, what) \
  { k##function, "fmi2" #function, kNone, kNone, Need::Never, what }

// Each row holds the call, its name in the standard, the modes that allow it in Model Exchange,
// those that allow it in Co-Simulation, what the model must offer, and the text for a feature
// never offered. To allow a function in another mode, change its row; the function bodies hold no
// mode checks of their own.
constexpr Rule kRules[] = {
    {kSetDebugLogging, "fmi2SetDebugLogging", kAny, kAny, Need::Nothing, nullptr},
    {kSetupExperiment, "fmi2SetupExperiment", kInst, kInst, Need::Nothing, nullptr},
    {kEnterInitializationMode, "fmi2EnterInitializationMode", kInst, kInst, Need::Nothing, nullptr},
    {kExitInitializationMode, "fmi2ExitInitializationMode", kInit, kInit, Need::Nothing, nullptr},
    {kTerminate, "fmi2Terminate", kEvt | kCont, kStep, Need::Nothing, nullptr},
    {kReset, "fmi2Reset", kAny, kAny, Need::Nothing, nullptr},
    {kGetReal, "fmi2GetReal", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetInteger, "fmi2GetInteger", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetBoolean, "fmi2GetBoolean", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetString, "fmi2GetString", kGetME, kGetCS, Need::Nothing, nullptr},
    {kSetReal, "fmi2SetReal", kInst | kInit | kEvt | kCont, kSetCS, Need::Nothing, nullptr},
    {kSetInteger, "fmi2SetInteger", kInst | kInit | kEvt, kSetCS, Need::Nothing, nullptr},
    {kSetBoolean, "fmi2SetBoolean", kInst | kInit | kEvt, kSetCS, Need::Nothing, nullptr},
    {kSetString, "fmi2SetString", kInst | kInit | kEvt, kSetCS, Need::Nothing, nullptr},
    TRELVO1_NEVER(GetFMUstate, "getting and setting the FMU state"),
    TRELVO1_NEVER(SetFMUstate, "getting and setting the FMU state"),
    TRELVO1_NEVER(FreeFMUstate, "getting and setting the FMU state"),
    TRELVO1_NEVER(SerializedFMUstateSize, "serializing the FMU state"),
    TRELVO1_NEVER(SerializeFMUstate, "serializing the FMU state"),
    TRELVO1_NEVER(DeSerializeFMUstate, "serializing the FMU state"),
    {kGetDirectionalDerivative, "fmi2GetDirectionalDerivative", kStateME, kInit | kStep | kEnd,
     Need::DirectionalDerivatives, nullptr},
    {kEnterEventMode, "fmi2EnterEventMode", kEvt | kCont, kNone, Need::Nothing, nullptr},
    {kNewDiscreteStates, "fmi2NewDiscreteStates", kEvt, kNone, Need::Nothing, nullptr},
    {kEnterContinuousTimeMode, "fmi2EnterContinuousTimeMode", kEvt, kNone, Need::Nothing, nullptr},
    {kCompletedIntegratorStep, "fmi2CompletedIntegratorStep", kCont, kNone, Need::Nothing, nullptr},
    // In Event Mode only for an FMU without continuous states.
    {kSetTime, "fmi2SetTime", kCont, kNone, Need::Nothing, nullptr},
    {kSetContinuousStates, "fmi2SetContinuousStates", kCont, kNone, Need::Nothing, nullptr},
    {kGetDerivatives, "fmi2GetDerivatives", kStateME, kNone, Need::Nothing, nullptr},
    {kGetEventIndicators, "fmi2GetEventIndicators", kStateME, kNone, Need::Nothing, nullptr},
    {kGetContinuousStates, "fmi2GetContinuousStates", kStateME, kNone, Need::Nothing, nullptr},
    {kGetNominalsOfContinuousStates, "fmi2GetNominalsOfContinuousStates", kAny, kNone,
     Need::Nothing, nullptr},
    TRELVO1_NEVER(SetRealInputDerivatives, "interpolating the inputs"),
    TRELVO1_NEVER(GetRealOutputDerivatives, "derivatives of the outputs"),
    {kDoStep, "fmi2DoStep", kNone, kStep, Need::Nothing, nullptr},
    // Every step completes before fmi2DoStep returns: there is no pending step to ask about.
    {kCancelStep, "fmi2CancelStep", kNone, kStep, Need::StepStatus, nullptr},
    {kGetStatus, "fmi2GetStatus", kNone, kStep | kEnd, Need::StepStatus, nullptr},
    {kGetRealStatus, "fmi2GetRealStatus", kNone, kStep | kEnd, Need::Nothing, nullptr},
    TRELVO1_NEVER(GetIntegerStatus, "an integer status"),
    {kGetBooleanStatus, "fmi2GetBooleanStatus", kNone, kStep | kEnd, Need::StepStatus, nullptr},
    TRELVO1_NEVER(GetStringStatus, "a text status"),
};
#undef TRELVO1_NEVER

// enter and guarded index the table with the call and don't look at the row's first field. Two
// swapped rows would check a function against another's modes and log it under the wrong name, so
// the order is checked at compile time.
static_assert(fmu::inOrder(kRules, kCallCount), "one rule per call, in the order of Call");

// The model, when the call may go on: the instance is there, its model offers what the function
// needs, and its mode allows the function. Otherwise null, after the model has logged why.
Model* enter(fmi2Component c, Call call) {
  // A null instance has no model to log with, so such a call ends in an error without a message.
  return c == nullptr ? nullptr : fmu::enter(*modelOf(c), kRules[call]);
}

// The body of a function that takes an instance: whatever it throws ends the call with the
// status and the log that fmu::thrown gives, never in the importer.
template <typename Body>
fmi2Status guarded(fmi2Component c, Call call, Body&& body) noexcept {
  // A null instance goes on as a null model, since modelOf could not be called for it. The rule
  // goes along to identify the function, and toFmi2 turns the outcome into this standard's type.
  // As the function is noexcept, an exception that got past fmu::guarded would end the process.
  return fmu::guarded(c == nullptr ? nullptr : modelOf(c), kRules[call], toFmi2,
                      std::forward<Body>(body));
}

// The whole body of a function whose row is TRELVO1_NEVER. enter is called only for the message it
// logs; its result is dropped and the answer is fmi2Error in every case, also for a null instance.
// It runs inside guarded because logging may throw too.
fmi2Status refused(fmi2Component c, Call call) {
  return guarded(c, call, [&] {
    enter(c, call);
    return fmi2Error;
  });
}

// A get or set of `type`, one value a reference.
template <ValueType type, typename T>
fmi2Status get(Model* m, const fmi2ValueReference* vr, size_t nvr, T* values) {
  // nvr is passed twice, as the number of references and as the number of values: three references
  // take exactly three values. FMI 2.0 has no separate count that could disagree.
  return toFmi2(fmu::getValues<type>(m, vr, nvr, values, nvr));
}

template <ValueType type, typename T>
fmi2Status set(Model* m, const fmi2ValueReference* vr, size_t nvr, const T* values) {
  // The counterpart of get, again with nvr as both counts; the values are const, as the importer
  // keeps its array.
  return toFmi2(fmu::setValues<type>(m, vr, nvr, values, nvr));
}

// The importer is C code and can pass any integer as the type, so a value outside the two cases is
// possible and has to lead somewhere.
Instantiation::Interface interfaceOf(fmi2Type type) {
  switch (type) {
    case fmi2ModelExchange:
      return Instantiation::Interface::ModelExchange;
    case fmi2CoSimulation:
      return Instantiation::Interface::CoSimulation;
  }
  // Reached for any other value. Unknown goes into the request like the other two, so
  // fmu::refusalOf gets to judge it with the logger at hand.
  return Instantiation::Interface::Unknown;
}

}  // namespace

extern "C" {

// Like fmi2GetVersion it takes no instance and so has no row in kRules: both may be called before
// anything is instantiated. The strings are constants of the header, which the importer must not
// free.
const char* fmi2GetTypesPlatform(void) { return fmi2TypesPlatform; }
const char* fmi2GetVersion(void) { return fmi2Version; }

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
  return guarded(c, kSetDebugLogging, [&] {
    Model* m = enter(c, kSetDebugLogging);
    // enter has to come first, because the check of the array needs a model to report to. The ||
    // keeps *m from being evaluated when enter gave null.
    if (m == nullptr || !fmu::array(*m, "categories", categories, nCategories)) return fmi2Error;
    // fmi2Boolean is an integer type; the comparison makes a bool of it, so that any value other
    // than fmi2False switches logging on.
    return toFmi2(m->setDebugLogging(loggingOn != fmi2False, nCategories, categories));
  });
}

// Fills a request from the arguments, lets fmu::refusalOf judge it, and only then builds the model
// and wraps it in an Instance. The result is owned by the importer until it calls
// fmi2FreeInstance. The unnamed argument, the visibility, has no effect.
fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation,
                              const fmi2CallbackFunctions* functions, fmi2Boolean,
                              fmi2Boolean loggingOn) {
  // An instantiation that throws gives no instance, its reason logged where that still works.
  try {
    // Comes before anything else because the logger is read from this structure below; without it
    // there is no way to tell the importer a reason.
    if (functions == nullptr) return nullptr;
    Instantiation request;
    request.interface = interfaceOf(fmuType);
    request.version = 2;
    request.function = "fmi2Instantiate";
    // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
    request.name = instanceName == nullptr ? "" : instanceName;
    request.token = fmuGUID;
    // Kept in a local of its own because request.resources below only points into it. The string
    // has to live until fmu::instantiate has returned; a temporary would be gone at the end of its
    // statement.
    const std::string folder =
        fmuResourceLocation == nullptr ? "" : fmu::resourceFolder(fmuResourceLocation);
    // A missing location stays null here and does not become the empty string of folder, so the
    // two cases can be told apart further on.
    request.resources = fmuResourceLocation == nullptr ? nullptr : folder.c_str();
    request.loggingOn = loggingOn != fmi2False;
    // The logger formats like printf: the text goes in as an argument, never as the format.
    request.log = [logger = functions->logger, environment = functions->componentEnvironment,
                   name = request.name](Status status, const char* category,
                                        const std::string& text) {
      // The logger, the environment and a copy of the name are captured by value, so the function
      // doesn't depend on the importer's strings or on request if it is kept after this call. An
      // importer may leave the logger null, and the message is then dropped.
      if (logger != nullptr)
        logger(environment, name.c_str(), toFmi2(status), category, "%s", text.c_str());
    };
    // Any reason ends the call here, before a model is built.
    if (const char* why = fmu::refusalOf(request)) return fmu::refused(request, why).release();
    std::unique_ptr<Model> model = fmu::instantiate(request);
    if (model == nullptr) return nullptr;
    // The model still belongs to its unique_ptr while this allocates, so it is freed if the
    // allocation throws.
    auto instance = std::make_unique<Instance>();
    instance->model = std::move(model);
    // Gives up ownership as the last step, when nothing can fail any more.
    return instance.release();
  } catch (...) {
    // The logger and the building of the text may throw as well. A second exception must not leave
    // a function with C linkage, so it is swallowed and the importer just gets null.
    try {
      // The request is out of scope here, so the message is made from the raw arguments, and
      // functions is tested again because the exception may come from anywhere in the block above.
      if (loggingOn != fmi2False && functions != nullptr && functions->logger != nullptr)
        functions->logger(functions->componentEnvironment, instanceName, fmi2Error,
                          "logStatusError", "%s: %s; no instance was made", "fmi2Instantiate",
                          fmu::exceptionText());
    } catch (...) {
    }
    return nullptr;
  }
}

// Deletes the Instance and, through its unique_ptr, the model. A null component does nothing, as
// delete ignores null. There is no rule for it: it is allowed in every mode, and the component
// must not be used afterwards.
void fmi2FreeInstance(fmi2Component c) { delete instanceOf(c); }

// Of the experiment only the start time is used; the tolerance and the stop time, with their
// flags, are ignored.
fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean, fmi2Real, fmi2Real startTime,
                               fmi2Boolean, fmi2Real) {
  return guarded(c, kSetupExperiment, [&] {
    if (enter(c, kSetupExperiment) == nullptr) return fmi2Error;
    // Only stored: the model learns of it in fmi2EnterInitializationMode. After two calls with 1.0
    // and 2.5 the model starts at 2.5.
    instanceOf(c)->startTime = startTime;
    return fmi2OK;
  });
}

fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
  return guarded(c, kEnterInitializationMode, [&] {
    Model* m = enter(c, kEnterInitializationMode);
    // Passes the stored start time, 0.0 if none was set. A set-up therefore has to come before
    // this call, and its rule, Instantiated only, refuses it afterwards.
    return m == nullptr ? fmi2Error : toFmi2(m->enterInitialization(instanceOf(c)->startTime));
  });
}

fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
  return guarded(c, kExitInitializationMode, [&] {
    Model* m = enter(c, kExitInitializationMode);
    return m == nullptr ? fmi2Error : toFmi2(m->exitInitialization());
  });
}

fmi2Status fmi2Terminate(fmi2Component c) {
  return guarded(c, kTerminate, [&] {
    // The rule asks for Event or Continuous-Time Mode in Model Exchange and Step Mode in
    // Co-Simulation, so a second call after the end is refused.
    Model* m = enter(c, kTerminate);
    return m == nullptr ? fmi2Error : toFmi2(m->terminate());
  });
}

fmi2Status fmi2Reset(fmi2Component c) {
  return guarded(c, kReset, [&] {
    Model* m = enter(c, kReset);
    if (m == nullptr) return fmi2Error;
    // The start time lives beside the model, where m->reset() can't reach it. Without this line a
    // new run would begin at the old run's start unless the importer set up the experiment again.
    instanceOf(c)->startTime = 0.0;
    return toFmi2(m->reset());
  });
}

fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       fmi2Real value[]) {
  // The result of enter goes straight into get, null included, so a refused call is answered by
  // fmu::getValues and not by a test here. The other typed getters and setters work the same way.
  return guarded(c, kGetReal,
                 [&] { return get<ValueType::Float64>(enter(c, kGetReal), vr, nvr, value); });
}
fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          fmi2Integer value[]) {
  return guarded(c, kGetInteger,
                 [&] { return get<ValueType::Int32>(enter(c, kGetInteger), vr, nvr, value); });
}
fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          fmi2Boolean value[]) {
  return guarded(c, kGetBoolean,
                 [&] { return get<ValueType::Boolean>(enter(c, kGetBoolean), vr, nvr, value); });
}
fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                         fmi2String value[]) {
  return guarded(c, kGetString,
                 [&] { return get<ValueType::String>(enter(c, kGetString), vr, nvr, value); });
}
fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       const fmi2Real value[]) {
  // The one setter whose rule includes Continuous-Time Mode; the setters for the other types are
  // refused there.
  return guarded(c, kSetReal,
                 [&] { return set<ValueType::Float64>(enter(c, kSetReal), vr, nvr, value); });
}
fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          const fmi2Integer value[]) {
  return guarded(c, kSetInteger,
                 [&] { return set<ValueType::Int32>(enter(c, kSetInteger), vr, nvr, value); });
}
fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          const fmi2Boolean value[]) {
  return guarded(c, kSetBoolean,
                 [&] { return set<ValueType::Boolean>(enter(c, kSetBoolean), vr, nvr, value); });
}
fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                         const fmi2String value[]) {
  return guarded(c, kSetString,
                 [&] { return set<ValueType::String>(enter(c, kSetString), vr, nvr, value); });
}

// This and the five functions after it leave their output arguments untouched, so the importer
// must go by the status and not by what the pointers hold.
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

// One seed a known and one derivative an unknown: every variable is a scalar.
fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference unknowns[],
                                        size_t nUnknown, const fmi2ValueReference knowns[],
                                        size_t nKnown, const fmi2Real dvKnown[],
                                        fmi2Real dvUnknown[]) {
  return guarded(c, kGetDirectionalDerivative, [&] {
    Model* m = enter(c, kGetDirectionalDerivative);
    // FMI 2.0 gives no lengths for the two value arrays, so the counts of the references stand in
    // for them: with two unknowns and one known, dvKnown has one element and dvUnknown two.
    if (m == nullptr || !fmu::derivativeArrays(*m, unknowns, nUnknown, knowns, nKnown, dvKnown,
                                               nKnown, dvUnknown, nUnknown))
      return fmi2Error;
    return toFmi2(m->directionalDerivative(unknowns, nUnknown, knowns, nKnown, dvKnown, dvUnknown));
  });
}

// Allowed in Event Mode too, so a call by an importer that is already there still reaches the
// model.
fmi2Status fmi2EnterEventMode(fmi2Component c) {
  return guarded(c, kEnterEventMode, [&] {
    Model* m = enter(c, kEnterEventMode);
    return m == nullptr ? fmi2Error : toFmi2(m->enterEventMode());
  });
}

fmi2Status fmi2NewDiscreteStates(fmi2Component c, fmi2EventInfo* eventInfo) {
  return guarded(c, kNewDiscreteStates, [&] {
    Model* m = enter(c, kNewDiscreteStates);
    // The pointer is checked before the update, so a refused call leaves the discrete states as
    // they were.
    if (m == nullptr || !fmu::outputs(*m, {eventInfo})) return fmi2Error;
    // The status is held back so that the event info is filled in whatever it is; if the update
    // throws, the structure stays as the importer passed it.
    const Status status = m->updateDiscreteStates();
    // One update settles everything: with this flag false the importer need not call again before
    // it enters Continuous-Time Mode.
    eventInfo->newDiscreteStatesNeeded = fmi2False;
    eventInfo->terminateSimulation = fmi2False;
    eventInfo->nominalsOfContinuousStatesChanged = fmi2False;
    eventInfo->valuesOfContinuousStatesChanged = fmi2False;
    // No time events are announced. nextEventTime below has no meaning while this is false and is
    // set only to leave no stale value.
    eventInfo->nextEventTimeDefined = fmi2False;
    eventInfo->nextEventTime = 0.0;
    return toFmi2(status);
  });
}

fmi2Status fmi2EnterContinuousTimeMode(fmi2Component c) {
  return guarded(c, kEnterContinuousTimeMode, [&] {
    Model* m = enter(c, kEnterContinuousTimeMode);
    return m == nullptr ? fmi2Error : toFmi2(m->enterContinuousTimeMode());
  });
}

fmi2Status fmi2CompletedIntegratorStep(fmi2Component c, fmi2Boolean, fmi2Boolean* enterEventMode,
                                       fmi2Boolean* terminateSimulation) {
  return guarded(c, kCompletedIntegratorStep, [&] {
    Model* m = enter(c, kCompletedIntegratorStep);
    if (m == nullptr || !fmu::outputs(*m, {enterEventMode, terminateSimulation})) return fmi2Error;
    // The model reports through a bool, while fmi2Boolean is an integer type, so the answer passes
    // through a local and is converted below. The initial false holds if the model leaves it
    // alone.
    bool eventNeeded = false;
    const Status status = m->completedIntegratorStep(eventNeeded);
    *enterEventMode = eventNeeded ? fmi2True : fmi2False;
    *terminateSimulation = fmi2False;
    return toFmi2(status);
  });
}

// Only in Continuous-Time Mode; in Co-Simulation the model's time moves with fmi2DoStep.
fmi2Status fmi2SetTime(fmi2Component c, fmi2Real time) {
  return guarded(c, kSetTime, [&] {
    Model* m = enter(c, kSetTime);
    return m == nullptr ? fmi2Error : toFmi2(m->setTime(time));
  });
}

fmi2Status fmi2SetContinuousStates(fmi2Component c, const fmi2Real x[], size_t nx) {
  return guarded(c, kSetContinuousStates, [&] {
    Model* m = enter(c, kSetContinuousStates);
    // Has to come before x[0] is touched: with a null array or a length of 0 there would be no
    // such element.
    if (m == nullptr || !fmu::states(*m, x, nx)) return fmi2Error;
    // A single continuous state is handed to the model, so only the first element is read.
    return toFmi2(m->setState(x[0]));
  });
}

fmi2Status fmi2GetDerivatives(fmi2Component c, fmi2Real derivatives[], size_t nx) {
  return guarded(c, kGetDerivatives, [&] {
    Model* m = enter(c, kGetDerivatives);
    if (m == nullptr || !fmu::states(*m, derivatives, nx)) return fmi2Error;
    // The model writes the derivative into the importer's first element, and its return value is
    // the status.
    return toFmi2(m->derivative(derivatives[0]));
  });
}

fmi2Status fmi2GetEventIndicators(fmi2Component c, fmi2Real eventIndicators[], size_t ni) {
  return guarded(c, kGetEventIndicators, [&] {
    Model* m = enter(c, kGetEventIndicators);
    // Unlike the state, the indicators may be several, so the array is checked as such and the
    // length goes on to the model.
    if (m == nullptr || !fmu::array(*m, "eventIndicators", eventIndicators, ni)) return fmi2Error;
    return toFmi2(m->eventIndicators(eventIndicators, ni));
  });
}

fmi2Status fmi2GetContinuousStates(fmi2Component c, fmi2Real x[], size_t nx) {
  return guarded(c, kGetContinuousStates, [&] {
    Model* m = enter(c, kGetContinuousStates);
    if (m == nullptr || !fmu::states(*m, x, nx)) return fmi2Error;
    return toFmi2(m->state(x[0]));
  });
}

fmi2Status fmi2GetNominalsOfContinuousStates(fmi2Component c, fmi2Real x_nominal[], size_t nx) {
  return guarded(c, kGetNominalsOfContinuousStates, [&] {
    Model* m = enter(c, kGetNominalsOfContinuousStates);
    if (m == nullptr || !fmu::states(*m, x_nominal, nx)) return fmi2Error;
    // A constant: no model is asked for its nominal value, which fits the flag
    // fmi2NewDiscreteStates reports, that the nominals never change.
    x_nominal[0] = 1.0;
    return fmi2OK;
  });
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
// The step runs to its end inside this call, and the model's status is the result. The last
// argument, which concerns going back to an earlier FMU state, is ignored.
fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                      fmi2Real communicationStepSize, fmi2Boolean) {
  return guarded(c, kDoStep, [&] {
    Model* m = enter(c, kDoStep);
    return m == nullptr ? fmi2Error
                        : toFmi2(m->doStep(currentCommunicationPoint, communicationStepSize));
  });
}
fmi2Status fmi2CancelStep(fmi2Component c) {
  return guarded(c, kCancelStep, [&] {
    Model* m = enter(c, kCancelStep);
    // Reached only if the model offers a step status; even then there is nothing to cancel, so the
    // call fails with a message.
    return m == nullptr ? fmi2Error : toFmi2(m->fail("no step is pending"));
  });
}
fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Status* value) {
  return guarded(c, kGetStatus, [&] {
    Model* m = enter(c, kGetStatus);
    if (m == nullptr || !fmu::outputs(*m, {value})) return fmi2Error;
    // Any other kind is an error and leaves value unwritten.
    if (kind != fmi2DoStepStatus) return toFmi2(m->fail("only the status of a step is known"));
    *value = fmi2OK;  // no step runs asynchronously
    return fmi2OK;
  });
}
// The only status function that asks nothing of the model in its rule: the model's time is known
// in any case.
fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Real* value) {
  return guarded(c, kGetRealStatus, [&] {
    Model* m = enter(c, kGetRealStatus);
    if (m == nullptr || !fmu::outputs(*m, {value})) return fmi2Error;
    if (kind != fmi2LastSuccessfulTime)
      return toFmi2(m->refuse("only the last successful time is known"));
    *value = m->time();
    return fmi2OK;
  });
}
fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind, fmi2Integer*) {
  return refused(c, kGetIntegerStatus);
}
// Answers false for every model, as no function here ever asks the importer to terminate the
// simulation.
fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind kind, fmi2Boolean* value) {
  return guarded(c, kGetBooleanStatus, [&] {
    Model* m = enter(c, kGetBooleanStatus);
    if (m == nullptr || !fmu::outputs(*m, {value})) return fmi2Error;
    if (kind != fmi2Terminated)
      return toFmi2(m->fail("only whether the slave terminated is known"));
    *value = fmi2False;
    return fmi2OK;
  });
}
fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind, fmi2String*) {
  return refused(c, kGetStringStatus);
}

}  // extern "C"
