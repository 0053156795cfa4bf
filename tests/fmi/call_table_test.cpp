// Every entry point of both FMUs, both FMI versions and both interface types, called as an
// importer that does not follow the rules would call it: each function in each state of the
// standard's state machines (answering Error with a logged reason wherever the state machine does
// not allow it, and never crashing on a null instance), and each array argument null, too short,
// too long or of another type (answering Error with a logged reason, the importer's arrays left
// untouched). The tables of allowed states are written here from the standard, apart from the
// FMUs' own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fmi_declarations.h"
#include "fmu_driver.h"
#include "fmu_library.h"

namespace fmutest {
namespace {

// The states an instance is brought to before the call under test.
enum State : unsigned {
  // Each state is a bit of its own, so a table row can name a set of states with | and the test
  // can ask for membership with &. For example kInit | kStep is 2 + 16 = 18, and 18 & kCont (8) is
  // 0, so that row is refused in Continuous-Time Mode.
  kInst = 1u << 0,  // Instantiated
  kInit = 1u << 1,  // Initialization Mode
  kEvt = 1u << 2,   // Event Mode (Model Exchange)
  kCont = 1u << 3,  // Continuous-Time Mode (Model Exchange)
  kStep = 1u << 4,  // Step Mode (Co-Simulation)
  kTerm = 1u << 5,  // Terminated
  kErr = 1u << 6    // after a call that answered Error
};
// Takes one state, not a set: a mask such as kInit | kStep matches no case and falls to the
// default, which is also where kErr gets its text.
const char* stateName(unsigned s) {
  switch (s) {
    case kInst:
      return "Instantiated";
    case kInit:
      return "Initialization Mode";
    case kEvt:
      return "Event Mode";
    case kCont:
      return "Continuous-Time Mode";
    case kStep:
      return "Step Mode";
    case kTerm:
      return "Terminated";
    default:
      return "after an error";
  }
}
// An error ends in Terminated in FMI 3.0; our FMI 2.0 FMUs keep the same state for it.
constexpr unsigned kEnded = kTerm | kErr;
// All seven bits, 127. It mixes the states of both interface types, which does no harm in a row:
// Fmu::states() decides which bits are tried for a subject, so kStep in a Model Exchange mask is
// not looked at.
constexpr unsigned kAll = kInst | kInit | kEvt | kCont | kStep | kEnded;

// --- the FMUs under test, loaded by path, and one instance of them with its log ---

struct Subject {
  // Becomes the suffix of the GoogleTest test name, so it has to be unique in kSubjects and made
  // of letters, digits and underscores.
  const char* name;
  // More than a label: fmi3() compares its text and folder() puts it into the path, so another
  // spelling would change both the functions called and the FMU loaded.
  const char* version;  // "fmi3" or "fmi2"
  // Chooses the folder, the name of the binary, whether resources are passed at instantiation, and
  // which rows of the two tables are expected to succeed.
  bool network;
  // Chooses the way an instance is created, the states it is brought to, and which of the two
  // masks of a StateRow counts.
  bool coSimulation;
  // Compares the characters rather than the pointers. Whatever is not "fmi3" is handled as FMI 2.0
  // throughout.
  bool fmi3() const { return std::strcmp(version, "fmi3") == 0; }
  std::string folder() const {
    // The macro is wrapped in a std::string first so that + joins text; version is a plain
    // pointer. For version "fmi2" the folder ends in "/network-fmi2".
    return network ? std::string(TRELVO1_FMU_UNPACKED_DIR) + "/network-" + version
                   : unpackedFmu(version);
  }
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Subject. Without it a failure would show the raw bytes of the struct.
void PrintTo(const Subject& subject, std::ostream* out) { *out << subject.name; }

// One line of an instance's log. The status is an int so that fmi2Status and fmi3Status fit the
// same type, and the message is a copy, because onLog2 formats it into a local buffer that is gone
// when the callback returns.
struct Logged {
  int status;
  std::string message;
};

// The environment is the pointer handed over in Fmu::instantiate, the address of the test's log
// vector. The cast back has to match that type, and the vector has to outlive the instance, since
// the FMU may log through it until it is freed.
void onLog3(void* environment, fmi3Status status, const char*, const char* message) {
  static_cast<std::vector<Logged>*>(environment)->push_back({status, message});
}
// FMI 2.0 hands its logger a printf format with arguments, where FMI 3.0 hands over a finished
// message. The text is put together here so that both versions leave the same kind of line in the
// log.
void onLog2(void* environment, const char*, fmi2Status status, const char*, const char* format,
            ...) {
  // vsnprintf keeps at most 1023 characters and the closing zero, so a longer message is cut, not
  // overrun. The function's name has to come before the cut for expectReasonLogged to find it.
  char text[1024];
  va_list args;
  // va_start takes the last named parameter, and va_end has to follow in the same function before
  // it returns.
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  static_cast<std::vector<Logged>*>(environment)->push_back({status, text});
}

// The last line logged is an Error that names the function the importer called.
void expectReasonLogged(const std::vector<Logged>& log, const char* function) {
  // Checked first because back() on an empty vector is undefined. ADD_FAILURE records the failure
  // without ending the test, so the remaining states or cases still run.
  if (log.empty()) {
    ADD_FAILURE() << "no reason logged";
    return;
  }
  // Other lines may come before it, but the reason has to be the last thing logged. The callers
  // clear the log just before the call under test, so what is found here was logged by that call.
  EXPECT_EQ(kError, log.back().status);
  EXPECT_NE(std::string::npos, log.back().message.find(function)) << log.back().message;
}

using I = void*;
using F3Plain = fmi3Status (*)(I);
using F3EnterInit = fmi3Status (*)(I, bool, double, double, bool, double);
using F3Update = fmi3Status (*)(I, bool*, bool*, bool*, bool*, bool*, double*);
using F3GetF64 = fmi3Status (*)(I, const uint32_t*, size_t, double*, size_t);
using F2Plain = fmi2Status (*)(I);
using F2Setup = fmi2Status (*)(I, int, double, double, int, double);
using F2NewDiscrete = fmi2Status (*)(I, fmi2EventInfo*);
using F2GetReal = fmi2Status (*)(I, const unsigned*, size_t, double*);

// Holds one loaded FMU and makes any number of instances of it. The methods are const and an
// instance is a bare handle that the class does not keep: a caller goes through instantiate,
// bring, its own call, then free. The log given to instantiate must live until free.
class Fmu {
 public:
  // The members are initialised in the order of their declaration, from the parameter and not from
  // each other. The tests ask loaded() before they call into the library, as function() is of no
  // use without it.
  explicit Fmu(const Subject& subject)
      : subject_(subject),
        library_(binaryIn(subject.folder(), subject.fmi3(),
                          subject.network ? "trelvo1_network" : "trelvo1")),
        description_(readModelDescription(subject.folder() + "/modelDescription.xml")),
        resources_(subject.folder() + "/resources/") {}

  bool loaded() const { return library_.loaded(); }
  const FmuLibrary& library() const { return library_; }
  const ModelDescription& description() const { return description_; }
  const Subject& subject() const { return subject_; }
  template <typename F>
  F function(const char* name) const {
    // Nothing compares F with what the binary exports: the name is text and F is the caller's
    // word. A signature that differs from the real function compiles all the same and makes the
    // call undefined, so the aliases above have to follow the standard's headers exactly.
    return library_.function<F>(name);
  }

  // A fresh instance with logging on; null if the FMU refuses it.
  I instantiate(std::vector<Logged>& log) const {
    // Only the network FMU is given its resources; the element is instantiated with a null path in
    // both versions.
    const char* resources = subject_.network ? resources_.c_str() : nullptr;
    if (subject_.fmi3()) {
      if (subject_.coSimulation) {
        using F =
            I (*)(const char*, const char*, const char*, bool, bool, bool, bool, const uint32_t*,
                  size_t, void*, fmi3LogMessageCallback, fmi3IntermediateUpdateCallback);
        // The four flags are visible = false, loggingOn = true, eventModeUsed = false and
        // earlyReturnAllowed = false. Logging has to be on, or no reason would reach the log. With
        // eventModeUsed false the instance goes from initialization straight to Step Mode, which
        // states() and the Co-Simulation masks rely on.
        return function<F>("fmi3InstantiateCoSimulation")("table", description_.token.c_str(),
                                                          resources, false, true, false, false,
                                                          nullptr, 0, &log, onLog3, nullptr);
      }
      using F =
          I (*)(const char*, const char*, const char*, bool, bool, void*, fmi3LogMessageCallback);
      // The flags are visible = false and loggingOn = true; the address of the log travels as the
      // instance environment and comes back as the first argument of onLog3.
      return function<F>("fmi3InstantiateModelExchange")("table", description_.token.c_str(),
                                                         resources, false, true, &log, onLog3);
    }
    // Kept in a member because FMI 2.0 passes the callbacks by pointer, and a local would be gone
    // when this method returns. Each call overwrites it, with its log, so an FMI 2.0 instance
    // should be freed before the next one is made from the same Fmu, as both tests do.
    callbacks_ = fmi2CallbackFunctions{onLog2, nullptr, nullptr, nullptr, &log};
    const std::string location = "file://" + resources_;
    using F = I (*)(const char*, fmi2Type, const char*, const char*, const fmi2CallbackFunctions*,
                    int, int);
    // The last two arguments are visible = 0 and loggingOn = 1. One function serves both interface
    // types in FMI 2.0, chosen by the second argument, whereas FMI 3.0 has a function for each.
    return function<F>("fmi2Instantiate")(
        "table", subject_.coSimulation ? fmi2CoSimulation : fmi2ModelExchange,
        description_.token.c_str(), subject_.network ? location.c_str() : nullptr, &callbacks_, 0,
        1);
  }

  void free(I instance) const {
    // Both versions return nothing here, so one function type serves them. The instance is freed
    // while its log still exists, because the tests declare the log before the instance in the
    // same loop body.
    function<void (*)(I)>(subject_.fmi3() ? "fmi3FreeInstance" : "fmi2FreeInstance")(instance);
  }

  // Brings a fresh instance to `state` by the calls the standard allows; false if one fails.
  bool bring(I instance, unsigned state) const {
    // A fresh instance is already there, so no call is made. The later states build on each other:
    // every one of them passes through Initialization Mode and leaves it again, and the method
    // returns as soon as the wanted state is reached.
    if (state == kInst) return true;
    const bool v3 = subject_.fmi3();
    // For the functions that take nothing but the instance. The name has to fit the version; the
    // result becomes an int so that the comparisons below are the same for both.
    auto plain = [&](const char* name) {
      return v3 ? static_cast<int>(function<F3Plain>(name)(instance))
                : static_cast<int>(function<F2Plain>(name)(instance));
    };
    // Time starts at 0.0, with neither a tolerance nor a stop time defined. FMI 2.0 needs
    // fmi2SetupExperiment first; if that does not answer OK, Initialization Mode is not entered
    // and the result is set to fmi2Error, which makes bring fail.
    const int entered =
        v3 ? static_cast<int>(function<F3EnterInit>("fmi3EnterInitializationMode")(
                 instance, false, 0.0, 0.0, false, 0.0))
           : (function<F2Setup>("fmi2SetupExperiment")(instance, 0, 0.0, 0.0, 0, 0.0) == fmi2OK
                  ? static_cast<int>(function<F2Plain>("fmi2EnterInitializationMode")(instance))
                  : static_cast<int>(fmi2Error));
    if (entered != kOK) return false;
    if (state == kInit) return true;
    // A Warning is accepted here, while entering has to answer OK. The statuses are ordered OK,
    // Warning, Discard, Error, Fatal, so > kWarning catches the last three.
    if (plain(v3 ? "fmi3ExitInitializationMode" : "fmi2ExitInitializationMode") > kWarning)
      return false;
    // Event Mode (Model Exchange) or Step Mode (Co-Simulation).
    if (state == kCont) {
      // The functions want somewhere to write, but nothing written here is read: just the status
      // counts. The same variable can therefore stand for four of the outputs.
      bool again = false, other = false;
      double next = 0.0;
      fmi2EventInfo info{};
      const int updated =
          v3 ? static_cast<int>(function<F3Update>("fmi3UpdateDiscreteStates")(
                   instance, &again, &other, &other, &other, &other, &next))
             : static_cast<int>(function<F2NewDiscrete>("fmi2NewDiscreteStates")(instance, &info));
      // The update comes first, since Continuous-Time Mode is entered from Event Mode; && leaves
      // the second call out when the first one failed.
      return updated <= kWarning &&
             plain(v3 ? "fmi3EnterContinuousTimeMode" : "fmi2EnterContinuousTimeMode") == kOK;
    }
    // Reached from Event Mode or Step Mode, the states in which the tables below allow the call.
    if (state == kTerm) return plain(v3 ? "fmi3Terminate" : "fmi2Terminate") == kOK;
    if (state == kErr) {
      // A value reference that names no variable.
      const uint32_t unknown = 99999;
      // The call is made from Event Mode or Step Mode, where reading is allowed, and with a valid
      // place for one value. The unknown reference is then the single thing wrong with it.
      double value = 0.0;
      const int status =
          v3 ? static_cast<int>(
                   function<F3GetF64>("fmi3GetFloat64")(instance, &unknown, 1, &value, 1))
             : static_cast<int>(function<F2GetReal>("fmi2GetReal")(instance, &unknown, 1, &value));
      // Here Error is the success: any other status means the instance did not get into the wanted
      // state. The refused call also logs its reason, so the tests clear the log after bring.
      return status == kError;
    }
    // kEvt and kStep end here, because leaving Initialization Mode has already led to the one that
    // fits the interface type. The method does not check that fit: kStep asked of a Model Exchange
    // instance would also return true, with the instance in Event Mode. Take the states from
    // states().
    return true;
  }

  // The states an instance of this subject can be in.
  std::vector<unsigned> states() const {
    // No kEvt and no kCont: instantiate asks for Co-Simulation without Event Mode, and
    // Continuous-Time Mode belongs to Model Exchange.
    if (subject_.coSimulation) return {kInst, kInit, kStep, kTerm, kErr};
    return {kInst, kInit, kEvt, kCont, kTerm, kErr};
  }

 private:
  // A copy, so the object does not depend on the lifetime of the parameter it was made from.
  Subject subject_;
  FmuLibrary library_;
  ModelDescription description_;
  std::string resources_;
  // Mutable because instantiate is const and still has to fill it. FMI 3.0 instances leave it
  // unused, as their callbacks are passed one by one.
  mutable fmi2CallbackFunctions callbacks_{};
};

// The fields are name, version, network, coSimulation. Both test suites run once for each entry.
// The network FMU appears for Co-Simulation alone, so its rows are judged by the Co-Simulation
// masks.
const Subject kSubjects[] = {{"ElementFmi3ModelExchange", "fmi3", false, false},
                             {"ElementFmi3CoSimulation", "fmi3", false, true},
                             {"NetworkFmi3", "fmi3", true, true},
                             {"ElementFmi2ModelExchange", "fmi2", false, false},
                             {"ElementFmi2CoSimulation", "fmi2", false, true},
                             {"NetworkFmi2", "fmi2", true, true}};

// --- every function in every state ---

// A call that the state machine alone decides: its arguments are valid wherever it is allowed.
struct StateRow {
  // Serves twice: as the symbol the call looks up and as the text the logged reason has to
  // contain.
  const char* function;
  unsigned modelExchange;  // where the standard allows it in Model Exchange
  unsigned coSimulation;   // and in Co-Simulation
  bool network;            // whether the network FMU offers it (the element offers all it can)
  // Returns the status as an int. It is also run with a null instance, so it must not use the
  // handle for anything but passing it on.
  std::function<int(const Fmu&, I)> call;
};

// Get and set of a type with no references: nothing to do where the state allows it.
template <typename T>
StateRow get3(const char* function) {
  // Null arrays with both counts 0 are valid, so T matters for the function's type alone. Reading
  // stays allowed in Terminated and after an error, hence kEnded in both masks. The lambda copies
  // the pointer in `function`, which points to a string literal and so stays valid for as long as
  // the row.
  return {function, kInst | kInit | kEvt | kCont | kEnded, kInst | kInit | kStep | kEnded, true,
          [function](const Fmu& f, I i) -> int {
            using F = fmi3Status (*)(I, const uint32_t*, size_t, T*, size_t);
            return f.function<F>(function)(i, nullptr, 0, nullptr, 0);
          }};
}
template <typename T>
StateRow set3(const char* function) {
  // The masks of get3 without kEnded: after termination or an error, values may be read but no
  // longer set. In kTerm the same empty call therefore answers OK for fmi3GetFloat64 and Error for
  // fmi3SetFloat64.
  return {function, kInst | kInit | kEvt | kCont, kInst | kInit | kStep, true,
          [function](const Fmu& f, I i) -> int {
            using F = fmi3Status (*)(I, const uint32_t*, size_t, const T*, size_t);
            return f.function<F>(function)(i, nullptr, 0, nullptr, 0);
          }};
}
// Takes the masks in the order of StateRow, Model Exchange first. Both are plain unsigned, so
// swapping them compiles and tests the wrong expectation.
StateRow plain3(const char* function, unsigned me, unsigned cs, bool network = true) {
  return {function, me, cs, network,
          [function](const Fmu& f, I i) -> int { return f.function<F3Plain>(function)(i); }};
}
// Functions that no FMU of ours offers: whatever their arguments, Error in every state.
StateRow never(const char* function, std::function<int(const Fmu&, I)> call) {
  // Both masks are 0, so mask & state is 0 for every state and the test expects Error each time.
  // The network flag makes no difference then.
  return {function, 0, 0, false, std::move(call)};
}

// One row for each function, with arguments that are valid where the call is allowed. A refusal
// can then come from the state alone, and an allowed state has no excuse for an Error. The faulty
// arguments are in fmi3ArrayRows.
std::vector<StateRow> fmi3Rows() {
  const unsigned any = kAll;
  // Leaves out kInst: before initialization the state, its derivative, its nominal value and the
  // event indicators are not to be read.
  const unsigned state = kInit | kEvt | kCont | kEnded;  // of the continuous state (ME)
  using Size = fmi3Status (*)(I, size_t*);
  using Array = fmi3Status (*)(I, double*, size_t);
  std::vector<StateRow> rows = {
      {"fmi3SetDebugLogging", any, any, true,
       [](const Fmu& f, I i) -> int {
         // With 0 categories the null array is valid; with 1 it is a fault, the case
         // SetDebugLoggingNullCategories. Logging is switched on and not off, so the call does not
         // silence the instance.
         return f.function<fmi3Status (*)(I, bool, size_t, const char* const*)>(
             "fmi3SetDebugLogging")(i, true, 0, nullptr);
       }},
      {"fmi3EnterInitializationMode", kInst, kInst, true,
       [](const Fmu& f, I i) -> int {
         return f.function<F3EnterInit>("fmi3EnterInitializationMode")(i, false, 0, 0, false, 0);
       }},
      plain3("fmi3ExitInitializationMode", kInit, kInit),
      plain3("fmi3EnterEventMode", kCont, 0),
      plain3("fmi3Terminate", kEvt | kCont, kStep),
      plain3("fmi3Reset", any, any),
      get3<float>("fmi3GetFloat32"),
      get3<double>("fmi3GetFloat64"),
      get3<int8_t>("fmi3GetInt8"),
      get3<uint8_t>("fmi3GetUInt8"),
      get3<int16_t>("fmi3GetInt16"),
      get3<uint16_t>("fmi3GetUInt16"),
      get3<int32_t>("fmi3GetInt32"),
      get3<uint32_t>("fmi3GetUInt32"),
      get3<int64_t>("fmi3GetInt64"),
      get3<uint64_t>("fmi3GetUInt64"),
      get3<bool>("fmi3GetBoolean"),
      get3<const char*>("fmi3GetString"),
      {"fmi3GetBinary", kInst | kInit | kEvt | kCont | kEnded, kInst | kInit | kStep | kEnded,
       true,
       [](const Fmu& f, I i) -> int {
         using F = fmi3Status (*)(I, const uint32_t*, size_t, size_t*, const uint8_t**, size_t);
         // Binary values carry a third array, the sizes, so get3 does not fit. All arrays are null
         // and both counts 0.
         return f.function<F>("fmi3GetBinary")(i, nullptr, 0, nullptr, nullptr, 0);
       }},
      // Clocks are read and set in Event Mode, which a Co-Simulation instance of ours never has.
      {"fmi3GetClock", kEvt, 0, true,
       [](const Fmu& f, I i) -> int {
         using F = fmi3Status (*)(I, const uint32_t*, size_t, bool*);
         return f.function<F>("fmi3GetClock")(i, nullptr, 0, nullptr);
       }},
      set3<float>("fmi3SetFloat32"),
      set3<double>("fmi3SetFloat64"),
      set3<int8_t>("fmi3SetInt8"),
      set3<uint8_t>("fmi3SetUInt8"),
      set3<int16_t>("fmi3SetInt16"),
      set3<uint16_t>("fmi3SetUInt16"),
      set3<int32_t>("fmi3SetInt32"),
      set3<uint32_t>("fmi3SetUInt32"),
      set3<int64_t>("fmi3SetInt64"),
      set3<uint64_t>("fmi3SetUInt64"),
      set3<bool>("fmi3SetBoolean"),
      set3<const char*>("fmi3SetString"),
      {"fmi3SetBinary", kInst | kInit | kEvt | kCont, kInst | kInit | kStep, true,
       [](const Fmu& f, I i) -> int {
         using F = fmi3Status (*)(I, const uint32_t*, size_t, const size_t*, const uint8_t* const*,
                                  size_t);
         return f.function<F>("fmi3SetBinary")(i, nullptr, 0, nullptr, nullptr, 0);
       }},
      {"fmi3SetClock", kEvt, 0, true,
       [](const Fmu& f, I i) -> int {
         using F = fmi3Status (*)(I, const uint32_t*, size_t, const bool*);
         return f.function<F>("fmi3SetClock")(i, nullptr, 0, nullptr);
       }},
      never("fmi3GetNumberOfVariableDependencies",
            [](const Fmu& f, I i) -> int {
              size_t n = 0;
              return f.function<fmi3Status (*)(I, uint32_t, size_t*)>(
                  "fmi3GetNumberOfVariableDependencies")(i, 0, &n);
            }),
      never("fmi3GetFMUState",
            [](const Fmu& f, I i) -> int {
              void* state = nullptr;
              return f.function<fmi3Status (*)(I, void**)>("fmi3GetFMUState")(i, &state);
            }),
      never("fmi3SerializedFMUStateSize",
            [](const Fmu& f, I i) -> int {
              size_t size = 0;
              return f.function<fmi3Status (*)(I, void*, size_t*)>("fmi3SerializedFMUStateSize")(
                  i, nullptr, &size);
            }),
      {"fmi3GetDirectionalDerivative", kInit | kEvt | kCont | kEnded, kInit | kStep | kEnded, false,
       [](const Fmu& f, I i) -> int {
         using F = fmi3Status (*)(I, const uint32_t*, size_t, const uint32_t*, size_t,
                                  const double*, size_t, double*, size_t);
         // An example of the network flag: the masks hold for the element, but the network FMU
         // does not offer the function and has to answer Error even in Step Mode. Empty references
         // with empty seed and sensitivity are a valid request for nothing.
         return f.function<F>("fmi3GetDirectionalDerivative")(i, nullptr, 0, nullptr, 0, nullptr,
                                                              0, nullptr, 0);
       }},
      never("fmi3GetAdjointDerivative",
            [](const Fmu& f, I i) -> int {
              using F = fmi3Status (*)(I, const uint32_t*, size_t, const uint32_t*, size_t,
                                       const double*, size_t, double*, size_t);
              return f.function<F>("fmi3GetAdjointDerivative")(i, nullptr, 0, nullptr, 0,
                                                               nullptr, 0, nullptr, 0);
            }),
      never("fmi3EnterConfigurationMode",
            [](const Fmu& f, I i) -> int {
              return f.function<F3Plain>("fmi3EnterConfigurationMode")(i);
            }),
      never("fmi3GetIntervalDecimal",
            [](const Fmu& f, I i) -> int {
              using F = fmi3Status (*)(I, const uint32_t*, size_t, double*, fmi3IntervalQualifier*);
              return f.function<F>("fmi3GetIntervalDecimal")(i, nullptr, 0, nullptr, nullptr);
            }),
      never("fmi3SetShiftDecimal",
            [](const Fmu& f, I i) -> int {
              using F = fmi3Status (*)(I, const uint32_t*, size_t, const double*);
              return f.function<F>("fmi3SetShiftDecimal")(i, nullptr, 0, nullptr);
            }),
      never("fmi3EvaluateDiscreteStates",
            [](const Fmu& f, I i) -> int {
              return f.function<F3Plain>("fmi3EvaluateDiscreteStates")(i);
            }),
      {"fmi3UpdateDiscreteStates", kEvt, 0, true,
       [](const Fmu& f, I i) -> int {
         // Every output gets a real address, because a null one is an Error of its own, as
         // UpdateDiscreteStatesNullOutput checks.
         bool a = false, b = false, c = false, d = false, e = false;
         double next = 0.0;
         return f.function<F3Update>("fmi3UpdateDiscreteStates")(i, &a, &b, &c, &d, &e, &next);
       }},
      plain3("fmi3EnterContinuousTimeMode", kEvt, 0),
      {"fmi3CompletedIntegratorStep", kCont, 0, true,
       [](const Fmu& f, I i) -> int {
         // The true passed below says that the importer will not go back to a state before this
         // point.
         bool enter = false, stop = false;
         return f.function<fmi3Status (*)(I, bool, bool*, bool*)>("fmi3CompletedIntegratorStep")(
             i, true, &enter, &stop);
       }},
      {"fmi3SetTime", kCont, 0, true,
       [](const Fmu& f, I i) -> int {
         // 0.0 is the start time bring gave the instance, so the time set is the one it already
         // has.
         return f.function<fmi3Status (*)(I, double)>("fmi3SetTime")(i, 0.0);
       }},
      {"fmi3SetContinuousStates", kCont, 0, true,
       [](const Fmu& f, I i) -> int {
         // The element has one continuous state, so the count has to be exactly 1; the array cases
         // check that 0 and 2 are refused.
         const double x = 0.0;
         return f.function<fmi3Status (*)(I, const double*, size_t)>("fmi3SetContinuousStates")(
             i, &x, 1);
       }},
      {"fmi3GetContinuousStateDerivatives", state, 0, true,
       [](const Fmu& f, I i) -> int {
         double dx = 0.0;
         return f.function<Array>("fmi3GetContinuousStateDerivatives")(i, &dx, 1);
       }},
      {"fmi3GetEventIndicators", state, 0, true,
       [](const Fmu& f, I i) -> int {
         // Room for the four event indicators of the element. It is left uninitialised because the
         // FMU writes it and nothing here reads it. The count has to be 4: the array cases have 3
         // and 5 refused.
         double z[4];
         return f.function<Array>("fmi3GetEventIndicators")(i, z, 4);
       }},
      {"fmi3GetContinuousStates", state, 0, true,
       [](const Fmu& f, I i) -> int {
         double x = 0.0;
         return f.function<Array>("fmi3GetContinuousStates")(i, &x, 1);
       }},
      {"fmi3GetNominalsOfContinuousStates", state, 0, true,
       [](const Fmu& f, I i) -> int {
         double x = 0.0;
         return f.function<Array>("fmi3GetNominalsOfContinuousStates")(i, &x, 1);
       }},
      {"fmi3GetNumberOfEventIndicators", kInst | kEvt, 0, true,
       [](const Fmu& f, I i) -> int {
         // Counts may be asked for in Instantiated and Event Mode, not in Initialization or
         // Continuous-Time Mode, unlike the values themselves.
         size_t n = 0;
         return f.function<Size>("fmi3GetNumberOfEventIndicators")(i, &n);
       }},
      // A Model Exchange function: Error in Step Mode, as everywhere in Co-Simulation.
      {"fmi3GetNumberOfContinuousStates", kInst | kEvt, 0, true,
       [](const Fmu& f, I i) -> int {
         size_t n = 0;
         return f.function<Size>("fmi3GetNumberOfContinuousStates")(i, &n);
       }},
      // Only from Event Mode, which a Co-Simulation instance of ours never enters.
      never("fmi3EnterStepMode",
            [](const Fmu& f, I i) -> int { return f.function<F3Plain>("fmi3EnterStepMode")(i); }),
      never("fmi3GetOutputDerivatives",
            [](const Fmu& f, I i) -> int {
              using F = fmi3Status (*)(I, const uint32_t*, size_t, const int32_t*, double*, size_t);
              return f.function<F>("fmi3GetOutputDerivatives")(i, nullptr, 0, nullptr, nullptr, 0);
            }),
      {"fmi3DoStep", 0, kStep, true,
       [](const Fmu& f, I i) -> int {
         bool event = false, stop = false, early = false;
         double last = 0.0;
         using F = fmi3Status (*)(I, double, double, bool, bool*, bool*, bool*, double*);
         // The step starts at 0.0, where bring left a fresh instance, and is 1e-3 long. The true
         // after it says that the importer will not return to an earlier state.
         return f.function<F>("fmi3DoStep")(i, 0.0, 1e-3, true, &event, &stop, &early, &last);
       }},
      never("fmi3ActivateModelPartition", [](const Fmu& f, I i) -> int {
        return f.function<fmi3Status (*)(I, uint32_t, double)>("fmi3ActivateModelPartition")(i, 0,
                                                                                            0.0);
      })};
  return rows;
}

template <typename T>
StateRow get2(const char* function) {
  // Unlike get3 the masks leave out kInst. The signature has no count of values, because every FMI
  // 2.0 variable is a scalar: one value belongs to each reference.
  return {function, kInit | kEvt | kCont | kEnded, kInit | kStep | kEnded, true,
          [function](const Fmu& f, I i) -> int {
            return f.function<fmi2Status (*)(I, const unsigned*, size_t, T*)>(function)(i, nullptr,
                                                                                        0, nullptr);
          }};
}
template <typename T>
StateRow set2(const char* function, unsigned me) {
  // The Model Exchange mask is a parameter because it depends on the type: Real may also be set in
  // Continuous-Time Mode. kInst | kInit | kEvt is 7 and 7 & kCont (8) is 0, so fmi2SetInteger is
  // refused there, while fmi2SetReal with mask 15 is allowed.
  return {function, me, kInst | kInit | kStep, true, [function](const Fmu& f, I i) -> int {
            return f.function<fmi2Status (*)(I, const unsigned*, size_t, const T*)>(function)(
                i, nullptr, 0, nullptr);
          }};
}
// Has no network parameter as plain3 has: every FMI 2.0 function listed through it is expected of
// the network FMU too.
StateRow plain2(const char* function, unsigned me, unsigned cs) {
  return {function, me, cs, true,
          [function](const Fmu& f, I i) -> int { return f.function<F2Plain>(function)(i); }};
}

// The FMI 2.0 counterpart of fmi3Rows, on the same principle of valid arguments. The masks are not
// copies of the FMI 3.0 ones; the standards differ, for example on reading before initialization.
std::vector<StateRow> fmi2Rows() {
  const unsigned any = kAll;
  const unsigned state = kInit | kEvt | kCont | kEnded;
  using Array = fmi2Status (*)(I, double*, size_t);
  return {
      {"fmi2SetDebugLogging", any, any, true,
       [](const Fmu& f, I i) -> int {
         return f.function<fmi2Status (*)(I, int, size_t, const char* const*)>(
             "fmi2SetDebugLogging")(i, 1, 0, nullptr);
       }},
      {"fmi2SetupExperiment", kInst, kInst, true,
       [](const Fmu& f, I i) -> int {
         return f.function<F2Setup>("fmi2SetupExperiment")(i, 0, 0.0, 0.0, 0, 0.0);
       }},
      plain2("fmi2EnterInitializationMode", kInst, kInst),
      plain2("fmi2ExitInitializationMode", kInit, kInit),
      plain2("fmi2Terminate", kEvt | kCont, kStep),
      plain2("fmi2Reset", any, any),
      // Values are read from the initialization on (FMI 2.0 has no start values to read before).
      get2<double>("fmi2GetReal"),
      get2<int>("fmi2GetInteger"),
      get2<int>("fmi2GetBoolean"),
      get2<const char*>("fmi2GetString"),
      set2<double>("fmi2SetReal", kInst | kInit | kEvt | kCont),
      set2<int>("fmi2SetInteger", kInst | kInit | kEvt),
      set2<int>("fmi2SetBoolean", kInst | kInit | kEvt),
      set2<const char*>("fmi2SetString", kInst | kInit | kEvt),
      never("fmi2GetFMUstate",
            [](const Fmu& f, I i) -> int {
              void* state = nullptr;
              return f.function<fmi2Status (*)(I, void**)>("fmi2GetFMUstate")(i, &state);
            }),
      never("fmi2SerializedFMUstateSize",
            [](const Fmu& f, I i) -> int {
              size_t size = 0;
              return f.function<fmi2Status (*)(I, void*, size_t*)>("fmi2SerializedFMUstateSize")(
                  i, nullptr, &size);
            }),
      {"fmi2GetDirectionalDerivative", state, kInit | kStep | kEnded, false,
       [](const Fmu& f, I i) -> int {
         using F = fmi2Status (*)(I, const unsigned*, size_t, const unsigned*, size_t,
                                  const double*, double*);
         return f.function<F>("fmi2GetDirectionalDerivative")(i, nullptr, 0, nullptr, 0, nullptr,
                                                              nullptr);
       }},
      plain2("fmi2EnterEventMode", kEvt | kCont, 0),
      {"fmi2NewDiscreteStates", kEvt, 0, true,
       [](const Fmu& f, I i) -> int {
         // The outputs that FMI 3.0 returns through six pointers come back in one struct here. Its
         // address must not be null, which NewDiscreteStatesNullInfo checks.
         fmi2EventInfo info{};
         return f.function<F2NewDiscrete>("fmi2NewDiscreteStates")(i, &info);
       }},
      plain2("fmi2EnterContinuousTimeMode", kEvt, 0),
      {"fmi2CompletedIntegratorStep", kCont, 0, true,
       [](const Fmu& f, I i) -> int {
         int enter = 0, stop = 0;
         return f.function<fmi2Status (*)(I, int, int*, int*)>("fmi2CompletedIntegratorStep")(
             i, 1, &enter, &stop);
       }},
      // In Event Mode only for an FMU without continuous states.
      {"fmi2SetTime", kCont, 0, true,
       [](const Fmu& f, I i) -> int {
         // Again the start time given by bring.
         return f.function<fmi2Status (*)(I, double)>("fmi2SetTime")(i, 0.0);
       }},
      {"fmi2SetContinuousStates", kCont, 0, true,
       [](const Fmu& f, I i) -> int {
         const double x = 0.0;
         return f.function<fmi2Status (*)(I, const double*, size_t)>("fmi2SetContinuousStates")(
             i, &x, 1);
       }},
      {"fmi2GetDerivatives", state, 0, true,
       [](const Fmu& f, I i) -> int {
         double dx = 0.0;
         return f.function<Array>("fmi2GetDerivatives")(i, &dx, 1);
       }},
      {"fmi2GetEventIndicators", state, 0, true,
       [](const Fmu& f, I i) -> int {
         double z[4];
         return f.function<Array>("fmi2GetEventIndicators")(i, z, 4);
       }},
      {"fmi2GetContinuousStates", state, 0, true,
       [](const Fmu& f, I i) -> int {
         double x = 0.0;
         return f.function<Array>("fmi2GetContinuousStates")(i, &x, 1);
       }},
      {"fmi2GetNominalsOfContinuousStates", any, 0, true,
       [](const Fmu& f, I i) -> int {
         // Allowed in Instantiated as well, through kAll, while the FMI 3.0 row for the nominal
         // values starts at Initialization Mode.
         double x = 0.0;
         return f.function<Array>("fmi2GetNominalsOfContinuousStates")(i, &x, 1);
       }},
      never("fmi2SetRealInputDerivatives",
            [](const Fmu& f, I i) -> int {
              using F = fmi2Status (*)(I, const unsigned*, size_t, const int*, const double*);
              return f.function<F>("fmi2SetRealInputDerivatives")(i, nullptr, 0, nullptr, nullptr);
            }),
      {"fmi2DoStep", 0, kStep, true,
       [](const Fmu& f, I i) -> int {
         // The same step as in the FMI 3.0 table, from 0.0 over 1e-3. The flags are ints in FMI
         // 2.0, and this version has no outputs besides the status.
         return f.function<fmi2Status (*)(I, double, double, int)>("fmi2DoStep")(i, 0.0, 1e-3, 1);
       }},
      // Every step completes before fmi2DoStep returns: none is ever pending.
      never("fmi2CancelStep",
            [](const Fmu& f, I i) -> int { return f.function<F2Plain>("fmi2CancelStep")(i); }),
      {"fmi2GetStatus", 0, kStep | kEnded, false,
       [](const Fmu& f, I i) -> int {
         // The kind asked for has to fit the type of the getter, so the four status rows do not
         // share one helper. This one and fmi2GetBooleanStatus are expected of the element only,
         // fmi2GetRealStatus of both FMUs.
         fmi2Status value = fmi2OK;
         return f.function<fmi2Status (*)(I, fmi2StatusKind, fmi2Status*)>("fmi2GetStatus")(
             i, fmi2DoStepStatus, &value);
       }},
      {"fmi2GetRealStatus", 0, kStep | kEnded, true,
       [](const Fmu& f, I i) -> int {
         double value = 0.0;
         return f.function<fmi2Status (*)(I, fmi2StatusKind, double*)>("fmi2GetRealStatus")(
             i, fmi2LastSuccessfulTime, &value);
       }},
      never("fmi2GetIntegerStatus",
            [](const Fmu& f, I i) -> int {
              // No kind is accepted here in any state: the row has no allowed states, so even Step
              // Mode has to answer Error with a reason.
              int value = 0;
              return f.function<fmi2Status (*)(I, fmi2StatusKind, int*)>("fmi2GetIntegerStatus")(
                  i, fmi2DoStepStatus, &value);
            }),
      {"fmi2GetBooleanStatus", 0, kStep | kEnded, false, [](const Fmu& f, I i) -> int {
         int value = 0;
         return f.function<fmi2Status (*)(I, fmi2StatusKind, int*)>("fmi2GetBooleanStatus")(
             i, fmi2Terminated, &value);
       }}};
}

// Adds nothing to the GoogleTest base class but a name of its own, which lets
// INSTANTIATE_TEST_SUITE_P below run it for each Subject.
class EveryFunctionInEveryState : public ::testing::TestWithParam<Subject> {};

// Each function in each state of a fresh instance: allowed, it answers OK (or Warning); not
// allowed, Error and a logged Error that names the function; with no instance, Error.
TEST_P(EveryFunctionInEveryState, AnswersAsTheStateMachineAllows) {
  // Comes before the Fmu is built, because its constructor already reads the binary and the model
  // description of the network folder.
  if (GetParam().network && std::string(TRELVO1_FMU_REFERENCE_DIR).empty())
    GTEST_SKIP() << "the network FMU comes with trelvo-sim";
  // Loaded once and shared by all rows; what is fresh for each state is the instance, not the
  // library.
  const Fmu fmu(GetParam());
  // ASSERT ends the test here, since every later call looks up a function in this library.
  ASSERT_TRUE(fmu.loaded()) << fmu.library().error();
  const std::vector<StateRow> rows = GetParam().fmi3() ? fmi3Rows() : fmi2Rows();
  int allowed = 0, refused = 0;
  for (const StateRow& row : rows) {
    // Run once for each row, outside the loop over states, as no instance means no state. Just the
    // status is checked: without an instance there is no log to write the reason to.
    EXPECT_EQ(kError, row.call(fmu, nullptr)) << row.function << " without an instance";
    for (const unsigned state : fmu.states()) {
      SCOPED_TRACE(std::string(row.function) + " in " + stateName(state));
      // Declared before the instance and freed after it, so the pointer the FMU holds stays valid
      // for the instance's whole life.
      std::vector<Logged> log;
      I instance = fmu.instantiate(log);
      // ASSERT and not EXPECT: with a null handle, bring and the call would fail for a reason that
      // has nothing to do with the row.
      ASSERT_NE(nullptr, instance);
      ASSERT_TRUE(fmu.bring(instance, state));
      // bring may have logged lines of its own, and for kErr it logs an Error on purpose. Left in,
      // that line would fail the allowed branch below, or be taken for the reason of a refusal
      // that logged nothing.
      log.clear();
      const unsigned modes = GetParam().coSimulation ? row.coSimulation : row.modelExchange;
      // Both conditions have to hold. fmi3SetTime in kCont gives 8 & 8 for Model Exchange, so
      // success is expected; fmi2GetStatus in Step Mode is allowed by its mask, yet expected to
      // fail on the network FMU, as the row's network flag is false.
      const bool expected = (modes & state) != 0 && (row.network || !GetParam().network);
      const int status = row.call(fmu, instance);
      if (expected) {
        ++allowed;
        EXPECT_LE(status, kWarning);
        // An allowed call must not complain in the log either, even when its status is fine.
        for (const Logged& line : log) EXPECT_LE(line.status, kWarning) << line.message;
      } else {
        ++refused;
        // Exactly Error: Discard or Fatal would fail the test, as would a silent OK.
        EXPECT_EQ(kError, status);
        expectReasonLogged(log, row.function);
      }
      // Each state gets an instance of its own because the call may change the state; after
      // fmi3Terminate, for instance, the next row could not start from where this one did.
      fmu.free(instance);
    }
  }
  // Guards against a test that passes because it checked nothing, or checked one side alone, for
  // example after a mistake in the masks or in states().
  EXPECT_GT(allowed, 0);
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Fmus, EveryFunctionInEveryState, ::testing::ValuesIn(kSubjects),
                         [](const ::testing::TestParamInfo<Subject>& info) {
                           // Gives names such as NetworkFmi2 in place of an index, so a failing
                           // test tells which FMU it belongs to.
                           return info.param.name;
                         });

// --- every array argument null, too short, too long, or of another type ---

// A call with the arrays of one case, into the importer's `scratch`, in a state where the
// function is allowed (Event Mode, or Step Mode in Co-Simulation).
struct ArrayRow {
  // Shown in the trace of a failure; it has no influence on the call.
  const char* name;
  // Just the text expected in the logged reason: unlike in StateRow, the call names its function
  // itself. The two have to be kept in step when a row is changed.
  const char* function;
  int expected;  // kOK for the control of a group, kError for its faults
  // The subjects it applies to: all, the element's, Model Exchange's (in Continuous-Time Mode
  // for the functions allowed there only), or the element's in FMI 3.0, which has arrays.
  enum Scope { All, Element, ModelExchange, ContinuousTime, Fmi3Array } scope;
  // The scratch is where a getter is told to write. Setters ignore it and bring their own values,
  // so the check that it is untouched says something about getters only.
  std::function<int(const Fmu&, I, double* scratch)> call;
};

// Larger than the longest count passed, 65 for GetFloat64OfAnArrayTooLong. An FMU that wrongly
// wrote all 65 values would stay inside the buffer and be reported by the test instead of
// corrupting memory.
constexpr std::size_t kScratch = 70;
// Compared with ==, which works because 123.25 is 493/4 and so has an exact binary form.
constexpr double kUntouched = -123.25;

uint32_t reference(const Fmu& f, const char* name) { return f.description()[name]; }
// A scalar Float64 that every state reads, and an input that Event and Step Mode set.
const char* readable(const Fmu& f) { return f.subject().network ? "pull" : "C"; }
// Setting needs a variable other than the one read: an input, which may be changed after
// initialization.
const char* input(const Fmu& f) { return f.subject().network ? "hand_speed" : "V1"; }

// The highest value reference of the model description, and how many values it holds in this
// version (the element's last curve column is an array of 64 in FMI 3.0).
uint32_t highest(const Fmu& f) {
  // No reference in the description is larger than the result, so the result + 1 is certain to
  // name no variable. This tests the very edge of the FMU's range, where the 99999 in bring lies
  // far beyond it.
  uint32_t top = 0;
  for (const auto& [name, vr] : f.description().references) top = std::max(top, vr);
  return top;
}
size_t valuesOfHighest(const Fmu& f) { return f.subject().fmi3() && !f.subject().network ? 64 : 1; }

// fmi3SetContinuousStates or fmi2SetContinuousStates with `n` states of the importer's (null if
// `null`).
std::function<int(const Fmu&, I, double*)> setStates(const char* function, bool null, size_t n) {
  // Everything is captured by value, because the row outlives the call of setStates that made it.
  // The scratch parameter is unnamed: the states come from the importer, so nothing is to be
  // written.
  return [=](const Fmu& f, I i, double*) -> int {
    // One element more than n, so that data() points to something even for n = 0. An empty vector
    // may give a null pointer, and the case with no states would then test a null array instead of
    // a wrong count.
    const std::vector<double> x(n + 1, 0.0);
    const double* states = null ? nullptr : x.data();
    // The name and the version have to agree: fmi3ArrayRows passes fmi3SetContinuousStates and
    // fmi2ArrayRows the FMI 2.0 one. The arguments are the same, but the returned enum differs.
    if (f.subject().fmi3())
      return f.function<fmi3Status (*)(I, const double*, size_t)>(function)(i, states, n);
    return f.function<fmi2Status (*)(I, const double*, size_t)>(function)(i, states, n);
  };
}

// Most groups start with a control that answers OK, and the faults then change one argument of it.
// The control shows that the refusals come from that argument and not from the state or the
// variable. The lambdas below build such families from the few values that vary.
std::vector<ArrayRow> fmi3ArrayRows() {
  using GetF64 = fmi3Status (*)(I, const uint32_t*, size_t, double*, size_t);
  using SetF64 = fmi3Status (*)(I, const uint32_t*, size_t, const double*, size_t);
  using GetI32 = fmi3Status (*)(I, const uint32_t*, size_t, int32_t*, size_t);
  using SetI32 = fmi3Status (*)(I, const uint32_t*, size_t, const int32_t*, size_t);
  using GetBool = fmi3Status (*)(I, const uint32_t*, size_t, bool*, size_t);
  using Array = fmi3Status (*)(I, double*, size_t);
  using Directional = fmi3Status (*)(I, const uint32_t*, size_t, const uint32_t*, size_t,
                                     const double*, size_t, double*, size_t);
  // Takes a function that gives the name, not the name itself, because the variable depends on the
  // subject and that is known only when the row is called.
  auto getF64 = [](const char* (*name)(const Fmu&), size_t nValues, bool nullValues = false) {
    return [=](const Fmu& f, I i, double* s) -> int {
      const uint32_t vr = reference(f, name(f));
      return f.function<GetF64>("fmi3GetFloat64")(i, &vr, 1, nullValues ? nullptr : s, nValues);
    };
  };
  auto setF64 = [](size_t nValues, bool nullValues = false) {
    return [=](const Fmu& f, I i, double*) -> int {
      const uint32_t vr = reference(f, input(f));
      // One spare element, as in setStates: with nValues = 0 the pointer is still valid and the
      // count is the only fault.
      std::vector<double> values(nValues + 1, 0.5);
      return f.function<SetF64>("fmi3SetFloat64")(i, &vr, 1, nullValues ? nullptr : values.data(),
                                                  nValues);
    };
  };
  // One builder for getting and setting; `set` chooses. The variable exists in the element alone,
  // so the rows made with it have the scope Element.
  auto int32 = [](const char* variable, size_t nValues, bool nullValues, bool set) {
    return [=](const Fmu& f, I i, double* s) -> int {
      const uint32_t vr = reference(f, variable);
      int32_t* values = nullValues ? nullptr : reinterpret_cast<int32_t*>(s);
      if (set) {
        // Two elements, because the longest count passed with `set` is 2.
        const int32_t points[2] = {0, 0};
        return f.function<SetI32>("fmi3SetInt32")(i, &vr, 1, nullValues ? nullptr : points,
                                                  nValues);
      }
      return f.function<GetI32>("fmi3GetInt32")(i, &vr, 1, values, nValues);
    };
  };
  // `where` maps the scratch to the pointer to be passed: `there` leaves it as it is, `none` turns
  // it into null. The count n stays independent of it.
  auto states = [](const char* function, double* (*where)(double*), size_t n) {
    return [=](const Fmu& f, I i, double* s) -> int {
      return f.function<Array>(function)(i, where(s), n);
    };
  };
  auto directional = [](size_t nSeed, size_t nSensitivity, bool nullSeed, bool nullSensitivity,
                        bool nullKnowns) {
    return [=](const Fmu& f, I i, double* s) -> int {
      // One scalar unknown and one scalar known, so the call needs exactly one seed and one
      // sensitivity. That makes directional(1, 1, ...) the control and any other count a fault.
      const uint32_t unknown = reference(f, "DF"), known = reference(f, "V1");
      // Two elements, so that the case with nSeed = 2 does not point past the end. With nSeed = 0
      // the pointer stays valid too, leaving the count as the fault.
      const double seed[2] = {1.0, 1.0};
      return f.function<Directional>("fmi3GetDirectionalDerivative")(
          i, &unknown, 1, nullKnowns ? nullptr : &known, 1, nullSeed ? nullptr : seed, nSeed,
          nullSensitivity ? nullptr : s, nSensitivity);
    };
  };
  double* (*there)(double*) = [](double* s) { return s; };
  // The return type is written out because a lambda that returns nullptr would otherwise have the
  // type std::nullptr_t, and it would not convert to this function pointer.
  double* (*none)(double*) = [](double*) -> double* { return nullptr; };
  const char* (*scalar)(const Fmu&) = readable;
  return {
      {"GetFloat64", "fmi3GetFloat64", kOK, ArrayRow::All, getF64(scalar, 1)},
      {"GetFloat64NullValues", "fmi3GetFloat64", kError, ArrayRow::All, getF64(scalar, 1, true)},
      {"GetFloat64NoValues", "fmi3GetFloat64", kError, ArrayRow::All, getF64(scalar, 0)},
      // One scalar and nValues = 2: a check that refuses only too few values passes this.
      {"GetFloat64TwoValuesForAScalar", "fmi3GetFloat64", kError, ArrayRow::All, getF64(scalar, 2)},
      {"GetFloat64NullReferences", "fmi3GetFloat64", kError, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         return f.function<GetF64>("fmi3GetFloat64")(i, nullptr, 1, s, 1);
       }},
      {"GetFloat64OfAnArray", "fmi3GetFloat64", kOK, ArrayRow::Fmi3Array,
       [](const Fmu& f, I i, double* s) -> int {
         const uint32_t vr = reference(f, "FSTFCH_DS");
         // One reference and 64 values: in FMI 3.0 nValues counts the elements of all the
         // variables together, not the references. The next two rows miss it by one on either
         // side, with 63 and 65.
         return f.function<GetF64>("fmi3GetFloat64")(i, &vr, 1, s, 64);
       }},
      {"GetFloat64OfAnArrayTooShort", "fmi3GetFloat64", kError, ArrayRow::Fmi3Array,
       [](const Fmu& f, I i, double* s) -> int {
         const uint32_t vr = reference(f, "FSTFCH_DS");
         return f.function<GetF64>("fmi3GetFloat64")(i, &vr, 1, s, 63);
       }},
      {"GetFloat64OfAnArrayTooLong", "fmi3GetFloat64", kError, ArrayRow::Fmi3Array,
       [](const Fmu& f, I i, double* s) -> int {
         const uint32_t vr = reference(f, "FSTFCH_DS");
         return f.function<GetF64>("fmi3GetFloat64")(i, &vr, 1, s, 65);
       }},
      {"GetFloat64OfAnInt32", "fmi3GetFloat64", kError, ArrayRow::Element,
       [](const Fmu& f, I i, double* s) -> int {
         const uint32_t vr = reference(f, "FSTFCH_POINTS");
         return f.function<GetF64>("fmi3GetFloat64")(i, &vr, 1, s, 1);
       }},
      // The last reference the model description names, and the one past it, which names none.
      {"GetFloat64OfTheHighestReference", "fmi3GetFloat64", kOK, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         const uint32_t vr = highest(f);
         return f.function<GetF64>("fmi3GetFloat64")(i, &vr, 1, s, valuesOfHighest(f));
       }},
      {"GetFloat64OnePastTheHighestReference", "fmi3GetFloat64", kError, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         const uint32_t vr = highest(f) + 1;
         return f.function<GetF64>("fmi3GetFloat64")(i, &vr, 1, s, 1);
       }},
      {"SetFloat64OnePastTheHighestReference", "fmi3SetFloat64", kError, ArrayRow::All,
       [](const Fmu& f, I i, double*) -> int {
         // The value itself is valid, so the reference is what has to be refused.
         const uint32_t vr = highest(f) + 1;
         const double value = 0.5;
         return f.function<SetF64>("fmi3SetFloat64")(i, &vr, 1, &value, 1);
       }},
      {"GetInt32OnePastTheHighestReference", "fmi3GetInt32", kError, ArrayRow::Element,
       [](const Fmu& f, I i, double* s) -> int {
         const uint32_t vr = highest(f) + 1;
         return f.function<GetI32>("fmi3GetInt32")(i, &vr, 1, reinterpret_cast<int32_t*>(s), 1);
       }},
      {"SetFloat64", "fmi3SetFloat64", kOK, ArrayRow::All, setF64(1)},
      {"SetFloat64NullValues", "fmi3SetFloat64", kError, ArrayRow::All, setF64(1, true)},
      {"SetFloat64NoValues", "fmi3SetFloat64", kError, ArrayRow::All, setF64(0)},
      {"SetFloat64TwoValuesForAScalar", "fmi3SetFloat64", kError, ArrayRow::All, setF64(2)},
      {"GetInt32", "fmi3GetInt32", kOK, ArrayRow::Element, int32("FSTFCH_POINTS", 1, false, false)},
      // One reference, nValues = 1, values null: once a write to address 0.
      {"GetInt32NullValues", "fmi3GetInt32", kError, ArrayRow::Element,
       int32("FSTFCH_POINTS", 1, true, false)},
      {"GetInt32NoValues", "fmi3GetInt32", kError, ArrayRow::Element,
       int32("FSTFCH_POINTS", 0, false, false)},
      {"GetInt32TwoValues", "fmi3GetInt32", kError, ArrayRow::Element,
       int32("FSTFCH_POINTS", 2, false, false)},
      {"GetInt32OfAFloat64", "fmi3GetInt32", kError, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         const uint32_t vr = reference(f, readable(f));
         return f.function<GetI32>("fmi3GetInt32")(i, &vr, 1, reinterpret_cast<int32_t*>(s), 1);
       }},
      {"SetInt32NullValues", "fmi3SetInt32", kError, ArrayRow::Element,
       int32("FSTFCH_POINTS", 1, true, true)},
      {"SetInt32TwoValues", "fmi3SetInt32", kError, ArrayRow::Element,
       int32("FSTFCH_POINTS", 2, false, true)},
      {"GetBooleanOfAFloat64", "fmi3GetBoolean", kError, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         const uint32_t vr = reference(f, readable(f));
         return f.function<GetBool>("fmi3GetBoolean")(i, &vr, 1, reinterpret_cast<bool*>(s), 1);
       }},
      {"GetBooleanValuesWithoutReferences", "fmi3GetBoolean", kError, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         // No references need no values, so nValues = 1 is one too many. With both counts 0 the
         // same call is valid, as the rows of get3 expect.
         return f.function<GetBool>("fmi3GetBoolean")(i, nullptr, 0, reinterpret_cast<bool*>(s), 1);
       }},
      {"GetBooleanNullReferences", "fmi3GetBoolean", kError, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         return f.function<GetBool>("fmi3GetBoolean")(i, nullptr, 1, reinterpret_cast<bool*>(s), 1);
       }},
      {"GetStringNullValues", "fmi3GetString", kError, ArrayRow::All,
       [](const Fmu& f, I i, double*) -> int {
         const uint32_t vr = reference(f, readable(f));
         using F = fmi3Status (*)(I, const uint32_t*, size_t, const char**, size_t);
         return f.function<F>("fmi3GetString")(i, &vr, 1, nullptr, 1);
       }},
      {"GetBinaryNullSizes", "fmi3GetBinary", kError, ArrayRow::All,
       [](const Fmu& f, I i, double*) -> int {
         const uint32_t vr = reference(f, readable(f));
         const uint8_t* values[1] = {nullptr};
         using F = fmi3Status (*)(I, const uint32_t*, size_t, size_t*, const uint8_t**, size_t);
         return f.function<F>("fmi3GetBinary")(i, &vr, 1, nullptr, values, 1);
       }},
      {"SetClockOfAFloat64", "fmi3SetClock", kError, ArrayRow::ModelExchange,
       [](const Fmu& f, I i, double*) -> int {
         // Limited to Model Exchange because the state table allows fmi3SetClock in Event Mode
         // alone. In Step Mode the Error would come from the state and say nothing about the type
         // of the variable.
         const uint32_t vr = reference(f, readable(f));
         const bool active = true;
         using F = fmi3Status (*)(I, const uint32_t*, size_t, const bool*);
         return f.function<F>("fmi3SetClock")(i, &vr, 1, &active);
       }},
      {"GetContinuousStates", "fmi3GetContinuousStates", kOK, ArrayRow::ModelExchange,
       states("fmi3GetContinuousStates", there, 1)},
      {"GetContinuousStatesNull", "fmi3GetContinuousStates", kError, ArrayRow::ModelExchange,
       states("fmi3GetContinuousStates", none, 1)},
      {"GetContinuousStatesNone", "fmi3GetContinuousStates", kError, ArrayRow::ModelExchange,
       states("fmi3GetContinuousStates", there, 0)},
      {"GetContinuousStatesTwo", "fmi3GetContinuousStates", kError, ArrayRow::ModelExchange,
       states("fmi3GetContinuousStates", there, 2)},
      {"GetDerivativesNone", "fmi3GetContinuousStateDerivatives", kError, ArrayRow::ModelExchange,
       states("fmi3GetContinuousStateDerivatives", there, 0)},
      {"GetDerivativesTwo", "fmi3GetContinuousStateDerivatives", kError, ArrayRow::ModelExchange,
       states("fmi3GetContinuousStateDerivatives", there, 2)},
      {"GetNominalsNull", "fmi3GetNominalsOfContinuousStates", kError, ArrayRow::ModelExchange,
       states("fmi3GetNominalsOfContinuousStates", none, 1)},
      {"GetNominalsTwo", "fmi3GetNominalsOfContinuousStates", kError, ArrayRow::ModelExchange,
       states("fmi3GetNominalsOfContinuousStates", there, 2)},
      {"SetContinuousStates", "fmi3SetContinuousStates", kOK, ArrayRow::ContinuousTime,
       setStates("fmi3SetContinuousStates", false, 1)},
      {"SetContinuousStatesNull", "fmi3SetContinuousStates", kError, ArrayRow::ContinuousTime,
       setStates("fmi3SetContinuousStates", true, 1)},
      {"SetContinuousStatesNone", "fmi3SetContinuousStates", kError, ArrayRow::ContinuousTime,
       setStates("fmi3SetContinuousStates", false, 0)},
      {"SetContinuousStatesTwo", "fmi3SetContinuousStates", kError, ArrayRow::ContinuousTime,
       setStates("fmi3SetContinuousStates", false, 2)},
      {"GetEventIndicators", "fmi3GetEventIndicators", kOK, ArrayRow::ModelExchange,
       states("fmi3GetEventIndicators", there, 4)},
      {"GetEventIndicatorsNull", "fmi3GetEventIndicators", kError, ArrayRow::ModelExchange,
       states("fmi3GetEventIndicators", none, 4)},
      {"GetEventIndicatorsThree", "fmi3GetEventIndicators", kError, ArrayRow::ModelExchange,
       states("fmi3GetEventIndicators", there, 3)},
      {"GetEventIndicatorsFive", "fmi3GetEventIndicators", kError, ArrayRow::ModelExchange,
       states("fmi3GetEventIndicators", there, 5)},
      {"GetNumberOfEventIndicatorsNull", "fmi3GetNumberOfEventIndicators", kError,
       ArrayRow::ModelExchange,
       [](const Fmu& f, I i, double*) -> int {
         return f.function<fmi3Status (*)(I, size_t*)>("fmi3GetNumberOfEventIndicators")(i,
                                                                                         nullptr);
       }},
      {"UpdateDiscreteStatesNullOutput", "fmi3UpdateDiscreteStates", kError,
       ArrayRow::ModelExchange,
       [](const Fmu& f, I i, double*) -> int {
         // The first four outputs share one variable, as nothing reads them. The fifth, the flag
         // that says whether a next event time is defined, is the null one.
         bool a = false;
         double next = 0.0;
         return f.function<F3Update>("fmi3UpdateDiscreteStates")(i, &a, &a, &a, &a, nullptr, &next);
       }},
      {"DirectionalDerivative", "fmi3GetDirectionalDerivative", kOK, ArrayRow::Element,
       directional(1, 1, false, false, false)},
      {"DirectionalDerivativeSeedTooShort", "fmi3GetDirectionalDerivative", kError,
       ArrayRow::Element, directional(0, 1, false, false, false)},
      {"DirectionalDerivativeSeedTooLong", "fmi3GetDirectionalDerivative", kError,
       ArrayRow::Element, directional(2, 1, false, false, false)},
      {"DirectionalDerivativeSensitivityTooLong", "fmi3GetDirectionalDerivative", kError,
       ArrayRow::Element, directional(1, 2, false, false, false)},
      {"DirectionalDerivativeNullSeed", "fmi3GetDirectionalDerivative", kError, ArrayRow::Element,
       directional(1, 1, true, false, false)},
      {"DirectionalDerivativeNullSensitivity", "fmi3GetDirectionalDerivative", kError,
       ArrayRow::Element, directional(1, 1, false, true, false)},
      {"DirectionalDerivativeNullKnowns", "fmi3GetDirectionalDerivative", kError, ArrayRow::Element,
       directional(1, 1, false, false, true)},
      {"SetDebugLoggingNullCategories", "fmi3SetDebugLogging", kError, ArrayRow::All,
       [](const Fmu& f, I i, double*) -> int {
         // One category is announced but the array is null. The row in fmi3Rows passes the same
         // null with 0 categories and expects success.
         return f.function<fmi3Status (*)(I, bool, size_t, const char* const*)>(
             "fmi3SetDebugLogging")(i, true, 1, nullptr);
       }}};
}

// The getters and setters of FMI 2.0 take no count of values, so for them the faults are null
// arrays, wrong types and unknown references. Too short and too long remain for the functions with
// a count of states or event indicators.
std::vector<ArrayRow> fmi2ArrayRows() {
  using GetReal = fmi2Status (*)(I, const unsigned*, size_t, double*);
  using SetReal = fmi2Status (*)(I, const unsigned*, size_t, const double*);
  using GetInteger = fmi2Status (*)(I, const unsigned*, size_t, int*);
  using Array = fmi2Status (*)(I, double*, size_t);
  using Directional =
      fmi2Status (*)(I, const unsigned*, size_t, const unsigned*, size_t, const double*, double*);
  // Simpler than its FMI 3.0 namesake: a flag chooses between null and the scratch.
  auto states = [](const char* function, bool null, size_t n) {
    return [=](const Fmu& f, I i, double* s) -> int {
      return f.function<Array>(function)(i, null ? nullptr : s, n);
    };
  };
  return {
      {"GetReal", "fmi2GetReal", kOK, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         const unsigned vr = reference(f, readable(f));
         return f.function<GetReal>("fmi2GetReal")(i, &vr, 1, s);
       }},
      {"GetRealOfTheHighestReference", "fmi2GetReal", kOK, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         const unsigned vr = highest(f);
         return f.function<GetReal>("fmi2GetReal")(i, &vr, 1, s);
       }},
      {"GetRealOnePastTheHighestReference", "fmi2GetReal", kError, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         const unsigned vr = highest(f) + 1;
         return f.function<GetReal>("fmi2GetReal")(i, &vr, 1, s);
       }},
      {"SetRealOnePastTheHighestReference", "fmi2SetReal", kError, ArrayRow::All,
       [](const Fmu& f, I i, double*) -> int {
         const unsigned vr = highest(f) + 1;
         const double value = 0.5;
         return f.function<SetReal>("fmi2SetReal")(i, &vr, 1, &value);
       }},
      {"GetIntegerOnePastTheHighestReference", "fmi2GetInteger", kError, ArrayRow::Element,
       [](const Fmu& f, I i, double* s) -> int {
         // An int is written through the same scratch. The reference is unknown, so nothing should
         // arrive there.
         const unsigned vr = highest(f) + 1;
         return f.function<GetInteger>("fmi2GetInteger")(i, &vr, 1, reinterpret_cast<int*>(s));
       }},
      {"GetRealNullValues", "fmi2GetReal", kError, ArrayRow::All,
       [](const Fmu& f, I i, double*) -> int {
         const unsigned vr = reference(f, readable(f));
         return f.function<GetReal>("fmi2GetReal")(i, &vr, 1, nullptr);
       }},
      {"GetRealNullReferences", "fmi2GetReal", kError, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         // The count is 1, so the null array would have to be read; with a count of 0 the state
         // table expects the same null to be accepted.
         return f.function<GetReal>("fmi2GetReal")(i, nullptr, 1, s);
       }},
      {"GetRealOfAnInteger", "fmi2GetReal", kError, ArrayRow::Element,
       [](const Fmu& f, I i, double* s) -> int {
         const unsigned vr = reference(f, "FSTFCH_POINTS");
         return f.function<GetReal>("fmi2GetReal")(i, &vr, 1, s);
       }},
      {"SetRealNullValues", "fmi2SetReal", kError, ArrayRow::All,
       [](const Fmu& f, I i, double*) -> int {
         const unsigned vr = reference(f, input(f));
         return f.function<SetReal>("fmi2SetReal")(i, &vr, 1, nullptr);
       }},
      {"GetInteger", "fmi2GetInteger", kOK, ArrayRow::Element,
       [](const Fmu& f, I i, double* s) -> int {
         const unsigned vr = reference(f, "FSTFCH_POINTS");
         return f.function<GetInteger>("fmi2GetInteger")(i, &vr, 1, reinterpret_cast<int*>(s));
       }},
      {"GetIntegerNullValues", "fmi2GetInteger", kError, ArrayRow::Element,
       [](const Fmu& f, I i, double*) -> int {
         const unsigned vr = reference(f, "FSTFCH_POINTS");
         return f.function<GetInteger>("fmi2GetInteger")(i, &vr, 1, nullptr);
       }},
      {"GetIntegerOfAReal", "fmi2GetInteger", kError, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         const unsigned vr = reference(f, readable(f));
         return f.function<GetInteger>("fmi2GetInteger")(i, &vr, 1, reinterpret_cast<int*>(s));
       }},
      {"GetBooleanOfAReal", "fmi2GetBoolean", kError, ArrayRow::All,
       [](const Fmu& f, I i, double* s) -> int {
         const unsigned vr = reference(f, readable(f));
         // The type of fmi2GetInteger is used for fmi2GetBoolean too, because fmi2Boolean is an
         // int.
         return f.function<GetInteger>("fmi2GetBoolean")(i, &vr, 1, reinterpret_cast<int*>(s));
       }},
      {"SetStringNullValues", "fmi2SetString", kError, ArrayRow::All,
       [](const Fmu& f, I i, double*) -> int {
         const unsigned vr = reference(f, readable(f));
         using F = fmi2Status (*)(I, const unsigned*, size_t, const char* const*);
         return f.function<F>("fmi2SetString")(i, &vr, 1, nullptr);
       }},
      {"GetDerivatives", "fmi2GetDerivatives", kOK, ArrayRow::ModelExchange,
       states("fmi2GetDerivatives", false, 1)},
      // nx = 0 and an array of the importer's: refused without a write to it.
      {"GetDerivativesNone", "fmi2GetDerivatives", kError, ArrayRow::ModelExchange,
       states("fmi2GetDerivatives", false, 0)},
      {"GetDerivativesTwo", "fmi2GetDerivatives", kError, ArrayRow::ModelExchange,
       states("fmi2GetDerivatives", false, 2)},
      {"GetDerivativesNull", "fmi2GetDerivatives", kError, ArrayRow::ModelExchange,
       states("fmi2GetDerivatives", true, 1)},
      {"GetContinuousStatesNone", "fmi2GetContinuousStates", kError, ArrayRow::ModelExchange,
       states("fmi2GetContinuousStates", false, 0)},
      {"GetNominalsTwo", "fmi2GetNominalsOfContinuousStates", kError, ArrayRow::ModelExchange,
       states("fmi2GetNominalsOfContinuousStates", false, 2)},
      {"SetContinuousStates", "fmi2SetContinuousStates", kOK, ArrayRow::ContinuousTime,
       setStates("fmi2SetContinuousStates", false, 1)},
      // nx = 0: refused.
      {"SetContinuousStatesNone", "fmi2SetContinuousStates", kError, ArrayRow::ContinuousTime,
       setStates("fmi2SetContinuousStates", false, 0)},
      {"SetContinuousStatesTwo", "fmi2SetContinuousStates", kError, ArrayRow::ContinuousTime,
       setStates("fmi2SetContinuousStates", false, 2)},
      {"SetContinuousStatesNull", "fmi2SetContinuousStates", kError, ArrayRow::ContinuousTime,
       setStates("fmi2SetContinuousStates", true, 1)},
      {"GetEventIndicatorsThree", "fmi2GetEventIndicators", kError, ArrayRow::ModelExchange,
       states("fmi2GetEventIndicators", false, 3)},
      {"GetEventIndicatorsNull", "fmi2GetEventIndicators", kError, ArrayRow::ModelExchange,
       states("fmi2GetEventIndicators", true, 4)},
      {"NewDiscreteStatesNullInfo", "fmi2NewDiscreteStates", kError, ArrayRow::ModelExchange,
       [](const Fmu& f, I i, double*) -> int {
         return f.function<F2NewDiscrete>("fmi2NewDiscreteStates")(i, nullptr);
       }},
      {"DirectionalDerivative", "fmi2GetDirectionalDerivative", kOK, ArrayRow::Element,
       [](const Fmu& f, I i, double* s) -> int {
         const unsigned unknown = reference(f, "DF"), known = reference(f, "V1");
         const double seed = 1.0;
         // FMI 2.0 passes no lengths for seed and result: they follow from the counts of knowns
         // and unknowns, one each here. The too short and too long cases of FMI 3.0 therefore have
         // no counterpart.
         return f.function<Directional>("fmi2GetDirectionalDerivative")(i, &unknown, 1, &known, 1,
                                                                        &seed, s);
       }},
      {"DirectionalDerivativeNullSeed", "fmi2GetDirectionalDerivative", kError, ArrayRow::Element,
       [](const Fmu& f, I i, double* s) -> int {
         const unsigned unknown = reference(f, "DF"), known = reference(f, "V1");
         return f.function<Directional>("fmi2GetDirectionalDerivative")(i, &unknown, 1, &known, 1,
                                                                        nullptr, s);
       }},
      {"DirectionalDerivativeNullUnknowns", "fmi2GetDirectionalDerivative", kError,
       ArrayRow::Element, [](const Fmu& f, I i, double* s) -> int {
         const unsigned known = reference(f, "V1");
         const double seed = 1.0;
         return f.function<Directional>("fmi2GetDirectionalDerivative")(i, nullptr, 1, &known, 1,
                                                                        &seed, s);
       }}};
}

// Keeps a row away from subjects that lack its variable or its function. There the control would
// fail, and a fault would be refused for another reason than the one being tested.
bool applies(const ArrayRow& row, const Subject& subject) {
  switch (row.scope) {
    case ArrayRow::All:
      return true;
    case ArrayRow::Element:
      return !subject.network;
    case ArrayRow::ModelExchange:
    // Both need a Model Exchange instance; they differ in the state the test brings it to, not in
    // the subjects they apply to.
    case ArrayRow::ContinuousTime:
      return !subject.coSimulation;
    case ArrayRow::Fmi3Array:
      return !subject.network && subject.fmi3();
  }
  // Every Scope returns above, so this serves a value outside the enumeration. A new Scope without
  // a case would end here and have its rows skipped.
  return false;
}

class EveryArrayArgument : public ::testing::TestWithParam<Subject> {};

// Each case in a fresh instance in Event Mode (Step Mode in Co-Simulation): the faults answer
// Error with a logged Error that names the function and leave the importer's array as it was; the
// control of each group answers OK.
TEST_P(EveryArrayArgument, NullTooShortTooLongOrOfAnotherTypeIsAnError) {
  if (GetParam().network && std::string(TRELVO1_FMU_REFERENCE_DIR).empty())
    GTEST_SKIP() << "the network FMU comes with trelvo-sim";
  const Fmu fmu(GetParam());
  ASSERT_TRUE(fmu.loaded()) << fmu.library().error();
  // Leaving Initialization Mode leads to these states, and most functions with array arguments are
  // allowed in them.
  const unsigned usual = GetParam().coSimulation ? kStep : kEvt;
  int cases = 0;
  // Both functions return a vector by value, so the chosen one is a temporary that the range-based
  // for keeps alive until the loop ends.
  for (const ArrayRow& row : GetParam().fmi3() ? fmi3ArrayRows() : fmi2ArrayRows()) {
    // Before the counter, so that `cases` counts the rows that were really run.
    if (!applies(row, GetParam())) continue;
    SCOPED_TRACE(row.name);
    ++cases;
    std::vector<Logged> log;
    I instance = fmu.instantiate(log);
    ASSERT_NE(nullptr, instance);
    // Setting the continuous states is allowed in Continuous-Time Mode alone. In Event Mode the
    // control would fail, and the faults would be refused for the state before their arrays
    // mattered.
    ASSERT_TRUE(fmu.bring(instance, row.scope == ArrayRow::ContinuousTime ? kCont : usual));
    log.clear();
    // Filled anew for each row, so that what a control has written cannot be taken for a write by
    // the next fault.
    std::vector<double> scratch(kScratch, kUntouched);
    const int status = row.call(fmu, instance, scratch.data());
    if (row.expected == kOK) {
      // Stricter than the state test: a Warning does not pass for a control.
      EXPECT_EQ(kOK, status);
    } else {
      EXPECT_EQ(kError, status);
      // Looks through all 70 elements, not just as many as the call asked for, so a write past the
      // requested length is noticed as well.
      const auto written = std::find_if(scratch.begin(), scratch.end(),
                                        [](double value) { return value != kUntouched; });
      EXPECT_EQ(scratch.end(), written) << "element " << (written - scratch.begin()) << " written";
      expectReasonLogged(log, row.function);
    }
    fmu.free(instance);
  }
  // Fails if the scopes leave no row for a subject, which would otherwise look like success.
  EXPECT_GT(cases, 0);
}

INSTANTIATE_TEST_SUITE_P(Fmus, EveryArrayArgument, ::testing::ValuesIn(kSubjects),
                         [](const ::testing::TestParamInfo<Subject>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace fmutest
