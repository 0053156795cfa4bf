// FMI 3.0 over the model this binary holds (the element or a scenario's network): each function
// checks the instance, what the model offers, the mode for the instance's interface type and its
// arrays once, from the table below, and hands the rest to the model. Scheduled Execution,
// clocks, FMU states and adjoint derivatives are offered by no model; their functions log and
// answer fmi3Error.
#include <memory>
#include <string>
#include <utility>

#include "common/calls.h"
#include "common/model.h"
#include "fmi3/fmi3_interface.h"

using trelvo1::fmu::Instantiation;
using trelvo1::fmu::Model;
using trelvo1::fmu::Need;
using trelvo1::fmu::Rule;
using trelvo1::fmu::Status;
using trelvo1::fmu::ValueType;
namespace fmu = trelvo1::fmu;

namespace {

// The cast goes by number, so Status has to keep the numbering of fmi3Status, from OK at 0 to
// Fatal at 4. A change to one enumeration alone would compile and hand out wrong results.
fmi3Status toFmi3(Status status) { return static_cast<fmi3Status>(status); }

// Every function that takes an instance, in the order of kRules.
enum Call {
  // The values count up from 0 and are indices into kRules: kGetFloat32 is 6 and selects the
  // seventh row. TRELVO1_GET_SET builds some of these names from the type, so kGet and kSet must
  // be followed by the exact name that ValueType uses.
  kSetDebugLogging,
  kEnterInitializationMode,
  kExitInitializationMode,
  kEnterEventMode,
  kTerminate,
  kReset,
  kGetFloat32,
  kGetFloat64,
  kGetInt8,
  kGetUInt8,
  kGetInt16,
  kGetUInt16,
  kGetInt32,
  kGetUInt32,
  kGetInt64,
  kGetUInt64,
  kGetBoolean,
  kGetString,
  kGetBinary,
  kGetClock,
  kSetFloat32,
  kSetFloat64,
  kSetInt8,
  kSetUInt8,
  kSetInt16,
  kSetUInt16,
  kSetInt32,
  kSetUInt32,
  kSetInt64,
  kSetUInt64,
  kSetBoolean,
  kSetString,
  kSetBinary,
  kSetClock,
  kGetNumberOfVariableDependencies,
  kGetVariableDependencies,
  kGetFMUState,
  kSetFMUState,
  kFreeFMUState,
  kSerializedFMUStateSize,
  kSerializeFMUState,
  kDeserializeFMUState,
  kGetDirectionalDerivative,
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
  kGetOutputDerivatives,
  kDoStep,
  kActivateModelPartition,
  // Has to stay last, as its value, 70, is the number of calls that the table is checked against.
  kCallCount
};

// The modes of the standard's state machines, as our models have them: a Co-Simulation instance
// of ours never enters Event Mode (it is refused at instantiation), and an error ends in
// Terminated (the network's Failed).
constexpr unsigned kAny = fmu::kAnyMode;
// A mask without a bit, which no mode can match. It closes a function to one interface type:
// fmi3DoStep in Model Exchange, fmi3SetTime in Co-Simulation.
constexpr unsigned kNone = 0;
// Masks that are combined with |, so that one rule can allow a function in several modes.
constexpr unsigned kInst = fmu::kInstantiated, kInit = fmu::kInitialization, kEvt = fmu::kEvent,
                   kCont = fmu::kContinuous, kStep = fmu::kStep, kEnd = fmu::kEnded;
// Values may be read from Instantiated on (the start values) and set until the end; the
// continuous state and what follows from it from the initialization on.
constexpr unsigned kGetME = kInst | kInit | kEvt | kCont | kEnd;
// Step Mode takes the place of Event and Continuous-Time Mode; the rest is as in kGetME.
constexpr unsigned kGetCS = kInst | kInit | kStep | kEnd;
// Both leave out kEnd: values can be read after the end but not set. One mask serves all types, so
// unlike in FMI 2.0 integers, booleans and strings pass this check in Continuous-Time Mode as
// well.
constexpr unsigned kSetME = kInst | kInit | kEvt | kCont, kSetCS = kInst | kInit | kStep;
// Differs from kGetME by kInst: a variable can be read straight after instantiation, but the
// state, its derivative, its nominal and the event indicators only once initialization has begun.
constexpr unsigned kStateME = kInit | kEvt | kCont | kEnd;

// Builds the row of a function that no model offers: TRELVO1_NEVER(GetShiftDecimal, "a clock")
// gives kGetShiftDecimal, the name "fmi3GetShiftDecimal", no mode for either interface type,
// Need::Never and the name of the lacking feature. It is undefined again after the table.
#define TRELVO1_NEVER(function, what) \
  { k##function, "fmi3" #function, kNone, kNone, Need::Never, what }

// Each row holds the call, its name in the standard, the modes that allow it in Model Exchange,
// those that allow it in Co-Simulation, what the model must offer, and the text for a feature
// never offered. The function bodies hold no mode checks of their own, so a permission is changed
// here and nowhere else.
constexpr Rule kRules[] = {
    {kSetDebugLogging, "fmi3SetDebugLogging", kAny, kAny, Need::Nothing, nullptr},
    {kEnterInitializationMode, "fmi3EnterInitializationMode", kInst, kInst, Need::Nothing, nullptr},
    {kExitInitializationMode, "fmi3ExitInitializationMode", kInit, kInit, Need::Nothing, nullptr},
    {kEnterEventMode, "fmi3EnterEventMode", kCont, kNone, Need::Nothing, nullptr},
    {kTerminate, "fmi3Terminate", kEvt | kCont, kStep, Need::Nothing, nullptr},
    {kReset, "fmi3Reset", kAny, kAny, Need::Nothing, nullptr},
    {kGetFloat32, "fmi3GetFloat32", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetFloat64, "fmi3GetFloat64", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetInt8, "fmi3GetInt8", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetUInt8, "fmi3GetUInt8", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetInt16, "fmi3GetInt16", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetUInt16, "fmi3GetUInt16", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetInt32, "fmi3GetInt32", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetUInt32, "fmi3GetUInt32", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetInt64, "fmi3GetInt64", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetUInt64, "fmi3GetUInt64", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetBoolean, "fmi3GetBoolean", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetString, "fmi3GetString", kGetME, kGetCS, Need::Nothing, nullptr},
    {kGetBinary, "fmi3GetBinary", kGetME, kGetCS, Need::Nothing, nullptr},
    // Clocks are read and set in Event Mode.
    {kGetClock, "fmi3GetClock", kEvt, kNone, Need::Nothing, nullptr},
    {kSetFloat32, "fmi3SetFloat32", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetFloat64, "fmi3SetFloat64", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetInt8, "fmi3SetInt8", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetUInt8, "fmi3SetUInt8", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetInt16, "fmi3SetInt16", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetUInt16, "fmi3SetUInt16", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetInt32, "fmi3SetInt32", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetUInt32, "fmi3SetUInt32", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetInt64, "fmi3SetInt64", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetUInt64, "fmi3SetUInt64", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetBoolean, "fmi3SetBoolean", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetString, "fmi3SetString", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetBinary, "fmi3SetBinary", kSetME, kSetCS, Need::Nothing, nullptr},
    {kSetClock, "fmi3SetClock", kEvt, kNone, Need::Nothing, nullptr},
    TRELVO1_NEVER(GetNumberOfVariableDependencies, "per-element dependencies"),
    TRELVO1_NEVER(GetVariableDependencies, "per-element dependencies"),
    TRELVO1_NEVER(GetFMUState, "getting and setting the FMU state"),
    TRELVO1_NEVER(SetFMUState, "getting and setting the FMU state"),
    TRELVO1_NEVER(FreeFMUState, "getting and setting the FMU state"),
    TRELVO1_NEVER(SerializedFMUStateSize, "serializing the FMU state"),
    TRELVO1_NEVER(SerializeFMUState, "serializing the FMU state"),
    TRELVO1_NEVER(DeserializeFMUState, "serializing the FMU state"),
    {kGetDirectionalDerivative, "fmi3GetDirectionalDerivative", kInit | kEvt | kCont | kEnd,
     kInit | kStep | kEnd, Need::DirectionalDerivatives, nullptr},
    TRELVO1_NEVER(GetAdjointDerivative, "adjoint derivatives"),
    TRELVO1_NEVER(EnterConfigurationMode, "a structural parameter"),
    TRELVO1_NEVER(ExitConfigurationMode, "a structural parameter"),
    TRELVO1_NEVER(GetIntervalDecimal, "a clock"),
    TRELVO1_NEVER(GetIntervalFraction, "a clock"),
    TRELVO1_NEVER(GetShiftDecimal, "a clock"),
    TRELVO1_NEVER(GetShiftFraction, "a clock"),
    TRELVO1_NEVER(SetIntervalDecimal, "a clock"),
    TRELVO1_NEVER(SetIntervalFraction, "a clock"),
    TRELVO1_NEVER(SetShiftDecimal, "a clock"),
    TRELVO1_NEVER(SetShiftFraction, "a clock"),
    TRELVO1_NEVER(EvaluateDiscreteStates, "evaluating the discrete states"),
    {kUpdateDiscreteStates, "fmi3UpdateDiscreteStates", kEvt, kNone, Need::Nothing, nullptr},
    {kEnterContinuousTimeMode, "fmi3EnterContinuousTimeMode", kEvt, kNone, Need::Nothing, nullptr},
    {kCompletedIntegratorStep, "fmi3CompletedIntegratorStep", kCont, kNone, Need::Nothing, nullptr},
    {kSetTime, "fmi3SetTime", kCont, kNone, Need::Nothing, nullptr},
    {kSetContinuousStates, "fmi3SetContinuousStates", kCont, kNone, Need::Nothing, nullptr},
    {kGetContinuousStateDerivatives, "fmi3GetContinuousStateDerivatives", kStateME, kNone,
     Need::Nothing, nullptr},
    {kGetEventIndicators, "fmi3GetEventIndicators", kStateME, kNone, Need::Nothing, nullptr},
    {kGetContinuousStates, "fmi3GetContinuousStates", kStateME, kNone, Need::Nothing, nullptr},
    {kGetNominalsOfContinuousStates, "fmi3GetNominalsOfContinuousStates", kStateME, kNone,
     Need::Nothing, nullptr},
    {kGetNumberOfEventIndicators, "fmi3GetNumberOfEventIndicators", kInst | kEvt, kNone,
     Need::Nothing, nullptr},
    {kGetNumberOfContinuousStates, "fmi3GetNumberOfContinuousStates", kInst | kEvt, kNone,
     Need::Nothing, nullptr},
    // Only from Event Mode, which a Co-Simulation instance of ours never enters.
    TRELVO1_NEVER(EnterStepMode, "Event Mode in Co-Simulation"),
    TRELVO1_NEVER(GetOutputDerivatives, "derivatives of the outputs"),
    {kDoStep, "fmi3DoStep", kNone, kStep, Need::Nothing, nullptr},
    TRELVO1_NEVER(ActivateModelPartition, "Scheduled Execution"),
};
#undef TRELVO1_NEVER

// The lookup is a plain index and does not compare the row's first field with the call. A row out
// of place would apply another function's modes and log the wrong name, so it has to stop the
// build.
static_assert(fmu::inOrder(kRules, kCallCount), "one rule per call, in the order of Call");

// The instance is the model itself, with nothing wrapped around it, since FMI 3.0 passes the start
// time along with the call that needs it. The cast from the untyped pointer is only right for a
// pointer that was a Model* when it was handed out, as in instantiate; a pointer to a derived
// class must be converted to Model* first. Null stays null.
Model* modelOf(fmi3Instance instance) { return static_cast<Model*>(instance); }

// The model, when the call may go on: the instance is there, its model offers what the function
// needs, and its mode allows the function. Otherwise null, after the model has logged why.
Model* enter(fmi3Instance instance, Call call) {
  // A null instance has no model and so no logger: the call ends in an error without a message.
  return instance == nullptr ? nullptr : fmu::enter(*modelOf(instance), kRules[call]);
}

// The body of a function that takes an instance: whatever it throws ends the call with the
// status and the log that fmu::thrown gives, never in the importer.
template <typename Body>
fmi3Status guarded(fmi3Instance instance, Call call, Body&& body) noexcept {
  // A null instance goes on as a null model. The rule identifies the function and toFmi3 turns the
  // outcome into this standard's type. As the function is noexcept, an exception that got past
  // fmu::guarded would end the process and not reach the importer's C code.
  return fmu::guarded(instance == nullptr ? nullptr : modelOf(instance), kRules[call], toFmi3,
                      std::forward<Body>(body));
}

// The whole body of a function whose row is TRELVO1_NEVER. enter is called for the message it logs
// and its result is dropped: the answer is fmi3Error either way. The outputs of such a function
// are not written.
fmi3Status refused(fmi3Instance instance, Call call) {
  return guarded(instance, call, [&] {
    enter(instance, call);
    return fmi3Error;
  });
}

template <ValueType type, typename T>
fmi3Status get(Model* m, const fmi3ValueReference* references, size_t count, T* values,
               size_t nValues) {
  // count and nValues are separate because a variable in FMI 3.0 may be an array: a scalar and an
  // array of three elements are two references but four values. Both go on, and the check that
  // they fit is left to fmu::getValues.
  return toFmi3(fmu::getValues<type>(m, references, count, values, nValues));
}

template <ValueType type, typename T>
fmi3Status set(Model* m, const fmi3ValueReference* references, size_t count, const T* values,
               size_t nValues) {
  // The counterpart of get with const values; here too both counts are passed on.
  return toFmi3(fmu::setValues<type>(m, references, count, values, nValues));
}

// The common way of the three instantiation functions, which differ in the interface, the function
// name for the log, and the last two settings. It fills a request, lets fmu::refusalOf judge it
// and only then builds the model. The importer owns the result until fmi3FreeInstance.
fmi3Instance instantiate(Instantiation::Interface interface, const char* function,
                         fmi3String instanceName, fmi3String instantiationToken,
                         fmi3String resourcePath, fmi3Boolean loggingOn, bool eventModeUsed,
                         size_t intermediateVariables, fmi3InstanceEnvironment environment,
                         fmi3LogMessageCallback logMessage) noexcept {
  // An instantiation that throws gives no instance, its reason logged where that still works.
  try {
    Instantiation request;
    request.interface = interface;
    request.version = 3;
    request.function = function;
    // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
    // The token and the resource path are passed on as they came, null included.
    request.name = instanceName == nullptr ? "" : instanceName;
    request.token = instantiationToken;
    request.resources = resourcePath;
    request.loggingOn = loggingOn;
    // This setting and the next are not acted on here; they are in the request so that
    // fmu::refusalOf can turn down what the models don't support.
    request.eventModeUsed = eventModeUsed;
    request.intermediateVariables = intermediateVariables;
    request.log = [environment, logMessage](Status status, const char* category,
                                            const std::string& text) {
      // The two captured values are copies of the arguments, so the function stays usable if it is
      // kept after this call. The callback of FMI 3.0 takes finished text and no format, and has
      // no argument for the instance's name, which is why none is captured as in FMI 2.0.
      if (logMessage != nullptr) logMessage(environment, toFmi3(status), category, text.c_str());
    };
    // Any reason ends the call here, before a model is built.
    if (const char* why = fmu::refusalOf(request)) return fmu::refused(request, why).release();
    // release hands the Model* over to the importer as an untyped pointer, the very type that
    // modelOf casts back to.
    return fmu::instantiate(request).release();
  } catch (...) {
    // Building the text allocates and the callback belongs to the importer, so either may throw
    // again. With the function noexcept, an exception leaving this handler would end the process;
    // it is swallowed and the importer gets null.
    try {
      // The request no longer exists here, so the message is put together from the arguments. The
      // temporary string lives until the callback has returned, which keeps its c_str() valid for
      // the call; a callback that needs the text longer has to copy it.
      if (loggingOn && logMessage != nullptr)
        logMessage(environment, fmi3Error, "logStatusError",
                   (std::string(instanceName == nullptr ? "" : instanceName) + ": " + function +
                    ": " + fmu::exceptionText() + "; no instance was made")
                       .c_str());
    } catch (...) {
    }
    return nullptr;
  }
}

}  // namespace

extern "C" {

// Takes no instance, so it has no rule and may be called before anything is instantiated. The
// string is a constant of the header and is not to be freed.
const char* fmi3GetVersion(void) { return fmi3Version; }

fmi3Status fmi3SetDebugLogging(fmi3Instance instance, fmi3Boolean loggingOn, size_t nCategories,
                               const fmi3String categories[]) {
  return guarded(instance, kSetDebugLogging, [&] {
    Model* m = enter(instance, kSetDebugLogging);
    // enter comes first because the check of the array needs a model to report to; the || keeps *m
    // from being evaluated when enter gave null.
    if (m == nullptr || !fmu::array(*m, "categories", categories, nCategories)) return fmi3Error;
    // fmi3Boolean is already a bool, so unlike in FMI 2.0 the flag needs no conversion.
    return toFmi3(m->setDebugLogging(loggingOn, nCategories, categories));
  });
}

fmi3Instance fmi3InstantiateModelExchange(fmi3String instanceName, fmi3String instantiationToken,
                                          fmi3String resourcePath, fmi3Boolean /*visible*/,
                                          fmi3Boolean loggingOn,
                                          fmi3InstanceEnvironment instanceEnvironment,
                                          fmi3LogMessageCallback logMessage) {
  // Event mode use and intermediate variables exist only in Co-Simulation, so fixed values that
  // ask for nothing, false and 0, stand in for them.
  return instantiate(Instantiation::Interface::ModelExchange, "fmi3InstantiateModelExchange",
                     instanceName, instantiationToken, resourcePath, loggingOn, false, 0,
                     instanceEnvironment, logMessage);
}

fmi3Instance fmi3InstantiateCoSimulation(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath,
    fmi3Boolean /*visible*/, fmi3Boolean loggingOn, fmi3Boolean eventModeUsed,
    fmi3Boolean /*earlyReturnAllowed*/, const fmi3ValueReference[],
    size_t nRequiredIntermediateVariables, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3IntermediateUpdateCallback) {
  // Of the intermediate variables only the number goes on, not the references or the callback: the
  // request can tell that some were asked for, but nothing here could serve them. The flag for
  // early return is ignored, and fmi3DoStep accordingly reports none.
  return instantiate(Instantiation::Interface::CoSimulation, "fmi3InstantiateCoSimulation",
                     instanceName, instantiationToken, resourcePath, loggingOn, eventModeUsed,
                     nRequiredIntermediateVariables, instanceEnvironment, logMessage);
}

fmi3Instance fmi3InstantiateScheduledExecution(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath, fmi3Boolean,
    fmi3Boolean loggingOn, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3ClockUpdateCallback, fmi3LockPreemptionCallback,
    fmi3UnlockPreemptionCallback) {
  // Goes the same way as the other two and does not return null at once, so that the decision
  // falls in fmu::refusalOf, with the importer's name and log callback at hand. The clock and
  // preemption callbacks are not kept.
  return instantiate(Instantiation::Interface::ScheduledExecution,
                     "fmi3InstantiateScheduledExecution", instanceName, instantiationToken,
                     resourcePath, loggingOn, false, 0, instanceEnvironment, logMessage);
}

// Deletes the model itself, as there is no wrapper. Null does nothing, since delete ignores it. No
// rule applies, so it is allowed in every mode, and the instance must not be used afterwards.
void fmi3FreeInstance(fmi3Instance instance) { delete modelOf(instance); }

// Only the start time is used; the tolerance and the stop time, with their flags, are ignored. As
// the time comes with this very call, nothing has to be kept between calls as in FMI 2.0.
fmi3Status fmi3EnterInitializationMode(fmi3Instance instance, fmi3Boolean, fmi3Float64,
                                       fmi3Float64 startTime, fmi3Boolean, fmi3Float64) {
  return guarded(instance, kEnterInitializationMode, [&] {
    Model* m = enter(instance, kEnterInitializationMode);
    return m == nullptr ? fmi3Error : toFmi3(m->enterInitialization(startTime));
  });
}

fmi3Status fmi3ExitInitializationMode(fmi3Instance instance) {
  return guarded(instance, kExitInitializationMode, [&] {
    // Allowed in Initialization Mode only, so a second call in a row is refused before it reaches
    // the model.
    Model* m = enter(instance, kExitInitializationMode);
    return m == nullptr ? fmi3Error : toFmi3(m->exitInitialization());
  });
}

// Its rule allows Continuous-Time Mode alone: a call from Event Mode is refused here, while the
// FMI 2.0 function lets it through.
fmi3Status fmi3EnterEventMode(fmi3Instance instance) {
  return guarded(instance, kEnterEventMode, [&] {
    Model* m = enter(instance, kEnterEventMode);
    return m == nullptr ? fmi3Error : toFmi3(m->enterEventMode());
  });
}

fmi3Status fmi3Terminate(fmi3Instance instance) {
  return guarded(instance, kTerminate, [&] {
    // Needs Event or Continuous-Time Mode in Model Exchange and Step Mode in Co-Simulation. An
    // instance that is still being initialized can't be terminated, but it can be reset or freed.
    Model* m = enter(instance, kTerminate);
    return m == nullptr ? fmi3Error : toFmi3(m->terminate());
  });
}

// Allowed in every mode, also after an error. All that is kept for an instance is inside the
// model, so its own reset is enough.
fmi3Status fmi3Reset(fmi3Instance instance) {
  return guarded(instance, kReset, [&] {
    Model* m = enter(instance, kReset);
    return m == nullptr ? fmi3Error : toFmi3(m->reset());
  });
}

// Writes the getter and the setter of one type. Type is pasted into the function name, the C type,
// the Call value and the ValueType: Float64 gives fmi3GetFloat64, fmi3Float64, kGetFloat64 and
// ValueType::Float64. A further type therefore needs those names, and two rows in kRules, before a
// line is added below. The result of enter goes on even if it is null, so a refused call is
// answered by fmu::getValues or fmu::setValues.
#define TRELVO1_GET_SET(Type)                                                                     \
  fmi3Status fmi3Get##Type(fmi3Instance instance, const fmi3ValueReference valueReferences[],     \
                           size_t nValueReferences, fmi3##Type values[], size_t nValues) {        \
    return guarded(instance, kGet##Type, [&] {                                                    \
      return get<ValueType::Type>(enter(instance, kGet##Type), valueReferences, nValueReferences, \
                                  values, nValues);                                               \
    });                                                                                           \
  }                                                                                               \
  fmi3Status fmi3Set##Type(fmi3Instance instance, const fmi3ValueReference valueReferences[],     \
                           size_t nValueReferences, const fmi3##Type values[], size_t nValues) {  \
    return guarded(instance, kSet##Type, [&] {                                                    \
      return set<ValueType::Type>(enter(instance, kSet##Type), valueReferences, nValueReferences, \
                                  values, nValues);                                               \
    });                                                                                           \
  }
// Binary and Clock are not in this list because their signatures differ: a binary value has an
// array of sizes beside it, and a clock has no count of values. They are written out below.
TRELVO1_GET_SET(Float32)
TRELVO1_GET_SET(Float64)
TRELVO1_GET_SET(Int8)
TRELVO1_GET_SET(UInt8)
TRELVO1_GET_SET(Int16)
TRELVO1_GET_SET(UInt16)
TRELVO1_GET_SET(Int32)
TRELVO1_GET_SET(UInt32)
TRELVO1_GET_SET(Int64)
TRELVO1_GET_SET(UInt64)
TRELVO1_GET_SET(Boolean)
TRELVO1_GET_SET(String)
#undef TRELVO1_GET_SET

// A binary value comes with its size.
fmi3Status fmi3GetBinary(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                         size_t nValueReferences, size_t valueSizes[], fmi3Binary values[],
                         size_t nValues) {
  return guarded(instance, kGetBinary, [&] {
    Model* m = enter(instance, kGetBinary);
    if (m == nullptr || !fmu::array(*m, "valueSizes", valueSizes, nValues)) return fmi3Error;
    return get<ValueType::Binary>(m, valueReferences, nValueReferences, values, nValues);
  });
}
fmi3Status fmi3SetBinary(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                         size_t nValueReferences, const size_t valueSizes[],
                         const fmi3Binary values[], size_t nValues) {
  return guarded(instance, kSetBinary, [&] {
    Model* m = enter(instance, kSetBinary);
    if (m == nullptr || !fmu::array(*m, "valueSizes", valueSizes, nValues)) return fmi3Error;
    return set<ValueType::Binary>(m, valueReferences, nValueReferences, values, nValues);
  });
}
// A clock is a scalar: one value a reference.
fmi3Status fmi3GetClock(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                        size_t nValueReferences, fmi3Clock values[]) {
  // There is no argument for the number of values, so the number of references is passed for both.
  // By its rule the call gets through only in Event Mode of Model Exchange.
  return guarded(instance, kGetClock, [&] {
    return get<ValueType::Clock>(enter(instance, kGetClock), valueReferences, nValueReferences,
                                 values, nValueReferences);
  });
}
fmi3Status fmi3SetClock(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                        size_t nValueReferences, const fmi3Clock values[]) {
  // As in fmi3GetClock, one count serves for the references and the values.
  return guarded(instance, kSetClock, [&] {
    return set<ValueType::Clock>(enter(instance, kSetClock), valueReferences, nValueReferences,
                                 values, nValueReferences);
  });
}

// The count is not written, so an importer must look at the status before it sizes its arrays for
// fmi3GetVariableDependencies by it.
fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance instance, fmi3ValueReference, size_t*) {
  return refused(instance, kGetNumberOfVariableDependencies);
}
fmi3Status fmi3GetVariableDependencies(fmi3Instance instance, fmi3ValueReference, size_t[],
                                       fmi3ValueReference[], size_t[], fmi3DependencyKind[],
                                       size_t) {
  return refused(instance, kGetVariableDependencies);
}
// This and the five functions after it refuse as a group; no state is ever handed out, so there is
// none to set, serialize or free.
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

// Computes how the unknowns change when the knowns move along the seed, one sensitivity for each
// scalar unknown. It needs a model that offers directional derivatives, which enter checks from
// the rule.
fmi3Status fmi3GetDirectionalDerivative(fmi3Instance instance, const fmi3ValueReference unknowns[],
                                        size_t nUnknowns, const fmi3ValueReference knowns[],
                                        size_t nKnowns, const fmi3Float64 seed[], size_t nSeed,
                                        fmi3Float64 sensitivity[], size_t nSensitivity) {
  return guarded(instance, kGetDirectionalDerivative, [&] {
    Model* m = enter(instance, kGetDirectionalDerivative);
    // The only place where nSeed and nSensitivity are looked at: the model below gets the two
    // arrays without their lengths and relies on this check. It must stay ahead of the call.
    if (m == nullptr || !fmu::derivativeArrays(*m, unknowns, nUnknowns, knowns, nKnowns, seed,
                                               nSeed, sensitivity, nSensitivity))
      return fmi3Error;
    return toFmi3(
        m->directionalDerivative(unknowns, nUnknowns, knowns, nKnowns, seed, sensitivity));
  });
}
fmi3Status fmi3GetAdjointDerivative(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                    const fmi3ValueReference[], size_t, const fmi3Float64[], size_t,
                                    fmi3Float64[], size_t) {
  return refused(instance, kGetAdjointDerivative);
}

// There is no structural parameter to change, so this mode can't be entered and the exit below is
// refused as well.
fmi3Status fmi3EnterConfigurationMode(fmi3Instance instance) {
  return refused(instance, kEnterConfigurationMode);
}
fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance) {
  return refused(instance, kExitConfigurationMode);
}
// The eight functions for intervals and shifts need a clock, which no model has. Each still has a
// Call value of its own, so the log names the function that was called.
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
// Separate from fmi3UpdateDiscreteStates below, which is offered: an importer in Event Mode goes
// straight to the update.
fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance instance) {
  return refused(instance, kEvaluateDiscreteStates);
}

fmi3Status fmi3UpdateDiscreteStates(fmi3Instance instance, fmi3Boolean* discreteStatesNeedUpdate,
                                    fmi3Boolean* terminateSimulation,
                                    fmi3Boolean* nominalsOfContinuousStatesChanged,
                                    fmi3Boolean* valuesOfContinuousStatesChanged,
                                    fmi3Boolean* nextEventTimeDefined, fmi3Float64* nextEventTime) {
  return guarded(instance, kUpdateDiscreteStates, [&] {
    Model* m = enter(instance, kUpdateDiscreteStates);
    // All six results are required, even those the importer doesn't care about, because each is
    // written below without a test. The check comes before the update, so a refused call does not
    // change the model.
    if (m == nullptr ||
        !fmu::outputs(
            *m, {discreteStatesNeedUpdate, terminateSimulation, nominalsOfContinuousStatesChanged,
                 valuesOfContinuousStatesChanged, nextEventTimeDefined, nextEventTime}))
      return fmi3Error;
    // The status is kept so that the results are filled in whatever it is. The fixed answers say
    // that one update settles the event, that the state did not jump, and that no time event is
    // planned; nextEventTime means nothing while its flag is false. If the update throws, none of
    // them is written.
    const Status status = m->updateDiscreteStates();
    *discreteStatesNeedUpdate = false;
    *terminateSimulation = false;
    *nominalsOfContinuousStatesChanged = false;
    *valuesOfContinuousStatesChanged = false;
    *nextEventTimeDefined = false;
    *nextEventTime = 0.0;
    return toFmi3(status);
  });
}

// Allowed in Event Mode only, so after a step that asked for an event the importer goes through
// Event Mode and back by this call.
fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance instance) {
  return guarded(instance, kEnterContinuousTimeMode, [&] {
    Model* m = enter(instance, kEnterContinuousTimeMode);
    return m == nullptr ? fmi3Error : toFmi3(m->enterContinuousTimeMode());
  });
}

// The unnamed argument, which concerns going back to an earlier FMU state, is ignored: such states
// are never handed out.
fmi3Status fmi3CompletedIntegratorStep(fmi3Instance instance, fmi3Boolean,
                                       fmi3Boolean* enterEventMode,
                                       fmi3Boolean* terminateSimulation) {
  return guarded(instance, kCompletedIntegratorStep, [&] {
    Model* m = enter(instance, kCompletedIntegratorStep);
    if (m == nullptr || !fmu::outputs(*m, {enterEventMode, terminateSimulation})) return fmi3Error;
    // Starts as false, so no event is asked for if the model leaves it alone. The importer's flag
    // is written only after the model has returned, and stays untouched if it throws.
    bool eventNeeded = false;
    const Status status = m->completedIntegratorStep(eventNeeded);
    *enterEventMode = eventNeeded;
    *terminateSimulation = false;
    return toFmi3(status);
  });
}

// For Model Exchange in Continuous-Time Mode only, where the importer's solver governs the time;
// in Co-Simulation the model's time moves with fmi3DoStep.
fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64 time) {
  return guarded(instance, kSetTime, [&] {
    Model* m = enter(instance, kSetTime);
    return m == nullptr ? fmi3Error : toFmi3(m->setTime(time));
  });
}

fmi3Status fmi3SetContinuousStates(fmi3Instance instance, const fmi3Float64 continuousStates[],
                                   size_t nContinuousStates) {
  return guarded(instance, kSetContinuousStates, [&] {
    Model* m = enter(instance, kSetContinuousStates);
    // Must come before element 0 is read, which a null array or a length of 0 would not have.
    if (m == nullptr || !fmu::states(*m, continuousStates, nContinuousStates)) return fmi3Error;
    // A single continuous state is handed over, so a model with more would need another call than
    // this one.
    return toFmi3(m->setState(continuousStates[0]));
  });
}

fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance instance, fmi3Float64 derivatives[],
                                             size_t nContinuousStates) {
  return guarded(instance, kGetContinuousStateDerivatives, [&] {
    Model* m = enter(instance, kGetContinuousStateDerivatives);
    if (m == nullptr || !fmu::states(*m, derivatives, nContinuousStates)) return fmi3Error;
    // The model writes into the importer's first element; what it returns is the status.
    return toFmi3(m->derivative(derivatives[0]));
  });
}

fmi3Status fmi3GetEventIndicators(fmi3Instance instance, fmi3Float64 eventIndicators[],
                                  size_t nEventIndicators) {
  return guarded(instance, kGetEventIndicators, [&] {
    Model* m = enter(instance, kGetEventIndicators);
    if (m == nullptr || !fmu::array(*m, "eventIndicators", eventIndicators, nEventIndicators))
      return fmi3Error;
    // The number of indicators differs between models, so the length goes along.
    // fmi3GetNumberOfEventIndicators tells the importer how many to provide.
    return toFmi3(m->eventIndicators(eventIndicators, nEventIndicators));
  });
}

fmi3Status fmi3GetContinuousStates(fmi3Instance instance, fmi3Float64 continuousStates[],
                                   size_t nContinuousStates) {
  return guarded(instance, kGetContinuousStates, [&] {
    Model* m = enter(instance, kGetContinuousStates);
    if (m == nullptr || !fmu::states(*m, continuousStates, nContinuousStates)) return fmi3Error;
    // Reads the state back through the first element, the same one that fmi3SetContinuousStates
    // passes in.
    return toFmi3(m->state(continuousStates[0]));
  });
}

fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance instance, fmi3Float64 nominals[],
                                             size_t nContinuousStates) {
  return guarded(instance, kGetNominalsOfContinuousStates, [&] {
    Model* m = enter(instance, kGetNominalsOfContinuousStates);
    if (m == nullptr || !fmu::states(*m, nominals, nContinuousStates)) return fmi3Error;
    // The same constant for every model, in line with fmi3UpdateDiscreteStates, which always
    // reports the nominals as unchanged. No model is asked, so the call can't fail once the checks
    // have passed.
    nominals[0] = 1.0;
    return fmi3OK;
  });
}

// Allowed in Instantiated and Event Mode only, so the importer has to fetch the number there and
// keep it for the later modes.
fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance instance, size_t* nEventIndicators) {
  return guarded(instance, kGetNumberOfEventIndicators, [&] {
    Model* m = enter(instance, kGetNumberOfEventIndicators);
    if (m == nullptr || !fmu::outputs(*m, {nEventIndicators})) return fmi3Error;
    *nEventIndicators = m->eventIndicatorCount();
    return fmi3OK;
  });
}

// The same rule as for the number of event indicators. The functions for the state take their
// length from the importer and check it with fmu::states, so this number is what it should pass to
// them.
fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance, size_t* nContinuousStates) {
  return guarded(instance, kGetNumberOfContinuousStates, [&] {
    Model* m = enter(instance, kGetNumberOfContinuousStates);
    if (m == nullptr || !fmu::outputs(*m, {nContinuousStates})) return fmi3Error;
    *nContinuousStates = m->continuousStateCount();
    return fmi3OK;
  });
}

fmi3Status fmi3EnterStepMode(fmi3Instance instance) { return refused(instance, kEnterStepMode); }
// Refused like the other functions no model offers; the values are not written, so an importer
// can't extrapolate outputs from them.
fmi3Status fmi3GetOutputDerivatives(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                    const fmi3Int32[], fmi3Float64[], size_t) {
  return refused(instance, kGetOutputDerivatives);
}
fmi3Status fmi3DoStep(fmi3Instance instance, fmi3Float64 currentCommunicationPoint,
                      fmi3Float64 communicationStepSize, fmi3Boolean,
                      fmi3Boolean* eventHandlingNeeded, fmi3Boolean* terminateSimulation,
                      fmi3Boolean* earlyReturn, fmi3Float64* lastSuccessfulTime) {
  return guarded(instance, kDoStep, [&] {
    Model* m = enter(instance, kDoStep);
    // Only a model for which needsStepResults() is true insists on all four result pointers. For
    // the others an importer may pass null for some or all, which is why each is tested again
    // below. Both checks come before the step, so a refused call does not advance the model.
    if (m == nullptr ||
        (m->needsStepResults() && !fmu::outputs(*m, {eventHandlingNeeded, terminateSimulation,
                                                     earlyReturn, lastSuccessfulTime})))
      return fmi3Error;
    // The status is kept so that the results are written for a failed step as well. If the step
    // throws, they stay as they were.
    const Status status = m->doStep(currentCommunicationPoint, communicationStepSize);
    // The next three answers are fixed: a step never stops early, needs no event handling and does
    // not ask for the end of the simulation. An error shows in the status alone.
    if (eventHandlingNeeded != nullptr) *eventHandlingNeeded = false;
    if (terminateSimulation != nullptr) *terminateSimulation = false;
    if (earlyReturn != nullptr) *earlyReturn = false;
    // Taken from the model after the step and not computed as the communication point plus the
    // step size: for a step from 1.0 by 0.5 that failed, the sum 1.5 would claim progress that was
    // not made.
    if (lastSuccessfulTime != nullptr) *lastSuccessfulTime = m->time();
    return toFmi3(status);
  });
}
// Belongs to the interface type that fmi3InstantiateScheduledExecution asks for, and is refused
// for the instances of the other two.
fmi3Status fmi3ActivateModelPartition(fmi3Instance instance, fmi3ValueReference, fmi3Float64) {
  return refused(instance, kActivateModelPartition);
}

}  // extern "C"
