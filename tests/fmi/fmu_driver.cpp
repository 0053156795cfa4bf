// The two drivers and the integration loop.
#include "fmu_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "fmi_declarations.h"

namespace fmutest {

namespace {

// --- FMI 3.0, declared from the standard's tables ---
using F3Instance = void*;
using F3Log = fmi3LogMessageCallback;
using F3InstantiateME = F3Instance (*)(const char*, const char*, const char*, bool, bool, void*,
                                       F3Log);
using F3InstantiateCS = F3Instance (*)(const char*, const char*, const char*, bool, bool, bool,
                                       bool, const uint32_t*, size_t, void*, F3Log,
                                       fmi3IntermediateUpdateCallback);
using F3DoStep = fmi3Status (*)(F3Instance, double, double, bool, bool*, bool*, bool*, double*);
using F3Free = void (*)(F3Instance);
using F3Plain = fmi3Status (*)(F3Instance);
using F3EnterInit = fmi3Status (*)(F3Instance, bool, double, double, bool, double);
using F3Update = fmi3Status (*)(F3Instance, bool*, bool*, bool*, bool*, bool*, double*);
using F3Completed = fmi3Status (*)(F3Instance, bool, bool*, bool*);
using F3SetTime = fmi3Status (*)(F3Instance, double);
using F3Array = fmi3Status (*)(F3Instance, double*, size_t);
using F3ConstArray = fmi3Status (*)(F3Instance, const double*, size_t);
using F3GetF64 = fmi3Status (*)(F3Instance, const uint32_t*, size_t, double*, size_t);
using F3SetF64 = fmi3Status (*)(F3Instance, const uint32_t*, size_t, const double*, size_t);
using F3SetI32 = fmi3Status (*)(F3Instance, const uint32_t*, size_t, const int32_t*, size_t);
using F3Directional = fmi3Status (*)(F3Instance, const uint32_t*, size_t, const uint32_t*, size_t,
                                     const double*, size_t, double*, size_t);

// Keeps the order of the names: entry i belongs to names[i], which is how seeds and sensitivities
// are matched to their variables.
std::vector<uint32_t> referencesOf(const ModelDescription& d,
                                   const std::vector<std::string>& names) {
  std::vector<uint32_t> out;
  for (const std::string& n : names) out.push_back(d[n]);
  return out;
}

// Number of values in each curve column that Fmi3Driver reads and writes, however few points the
// table itself uses.
constexpr std::size_t kCurveCapacity = 64;

// Drives the FMU through the FMI 3.0 functions. Each call fetches its function from the library by
// name, as a pointer of the matching F3 type, and turns variable names into value references
// through the model description. The library is held by reference and has to outlive the driver,
// whose destructor still calls into it.
class Fmi3Driver : public Driver {
 public:
  Fmi3Driver(const FmuLibrary& library, const std::string& folder) : lib_(library) {
    // Read before any instance exists, because instantiation passes the description's token and
    // every access by name needs its references.
    description_ = readModelDescription(folder + "/modelDescription.xml");
  }
  ~Fmi3Driver() override { freeInstance(); }

  bool instantiate(const std::string& name, bool loggingOn) override {
    auto f = lib_.function<F3InstantiateME>("fmi3InstantiateModelExchange");
    // Without resources the FMU gets a null pointer instead of an empty path. The driver passes
    // itself as the environment that onLog gets back, so it has to stay at its address while the
    // instance lives.
    instance_ =
        f(name.c_str(), description_.token.c_str(), resources.empty() ? nullptr : resources.c_str(),
          false, loggingOn, this, &Fmi3Driver::onLog);
    return instance_ != nullptr;
  }
  bool instantiateCoSimulation(const std::string& name, bool loggingOn) override {
    auto f = lib_.function<F3InstantiateCS>("fmi3InstantiateCoSimulation");
    // The arguments after loggingOn turn off Event Mode and early return and ask for no
    // intermediate variables or updates. The FMU therefore has to handle events inside doStep,
    // which checks for that.
    instance_ =
        f(name.c_str(), description_.token.c_str(), resources.empty() ? nullptr : resources.c_str(),
          false, loggingOn, false, false, nullptr, 0, this, &Fmi3Driver::onLog, nullptr);
    return instance_ != nullptr;
  }
  int doStep(double t, double h) override {
    // The flags start with the values that doStep rejects, so an output the FMU leaves unwritten
    // shows up as a failure.
    bool eventNeeded = true, terminate = true, early = true;
    double last = 0.0;
    const int s = lib_.function<F3DoStep>("fmi3DoStep")(instance_, t, h, true, &eventNeeded,
                                                        &terminate, &early, &last);
    // Turns a step the FMU calls successful into kFatal if it asks for an event, termination or
    // early return, or if it stopped elsewhere. The end time is compared exactly: from t = 0.75
    // with h = 1.5, last has to be 2.25.
    if (s <= kWarning && (eventNeeded || terminate || early || last != t + h)) return kFatal;
    return s;
  }
  void freeInstance() override {
    if (instance_ != nullptr) lib_.function<F3Free>("fmi3FreeInstance")(instance_);
    // Clearing the pointer makes a second call harmless: simulate and coSimulate free the instance
    // themselves, and the destructor calls this again.
    instance_ = nullptr;
  }
  int setReal(const std::string& name, double value) override {
    const uint32_t vr = description_[name];
    return lib_.function<F3SetF64>("fmi3SetFloat64")(instance_, &vr, 1, &value, 1);
  }
  int getReal(const std::string& name, double& value) override {
    const uint32_t vr = description_[name];
    return lib_.function<F3GetF64>("fmi3GetFloat64")(instance_, &vr, 1, &value, 1);
  }
  // The index counts from 0 and has to stay below kCurveCapacity.
  int setCurvePoint(const std::string& column, std::size_t index, double value) override {
    // An array is set whole: read it, change one element, write it back.
    const uint32_t vr = description_[column];
    std::vector<double> values(kCurveCapacity);
    int s =
        lib_.function<F3GetF64>("fmi3GetFloat64")(instance_, &vr, 1, values.data(), values.size());
    // Leaving here keeps the zeros of the unread buffer from being written over the FMU's column.
    if (s != kOK) return s;
    values[index] = value;
    return lib_.function<F3SetF64>("fmi3SetFloat64")(instance_, &vr, 1, values.data(),
                                                     values.size());
  }
  int setInteger(const std::string& name, int32_t value) override {
    const uint32_t vr = description_[name];
    return lib_.function<F3SetI32>("fmi3SetInt32")(instance_, &vr, 1, &value, 1);
  }
  int enterInitialization(double startTime) override {
    // Passes neither a tolerance nor a stop time: each false marks the 0.0 after it as not given.
    return lib_.function<F3EnterInit>("fmi3EnterInitializationMode")(instance_, false, 0.0,
                                                                     startTime, false, 0.0);
  }
  int exitInitialization() override { return plain("fmi3ExitInitializationMode"); }
  int enterEventMode() override { return plain("fmi3EnterEventMode"); }
  // Hands on just the wish for another update; the remaining outputs are there because the
  // function needs somewhere to write them.
  int updateDiscreteStates(bool& again) override {
    bool terminate = false, nominals = false, values = false, timeDefined = false;
    double next = 0.0;
    return lib_.function<F3Update>("fmi3UpdateDiscreteStates")(
        instance_, &again, &terminate, &nominals, &values, &timeDefined, &next);
  }
  int enterContinuousTimeMode() override { return plain("fmi3EnterContinuousTimeMode"); }
  int completedIntegratorStep(bool& enterEventMode) override {
    bool terminate = false;
    // The true promises that the importer will not restore an FMU state from before this point.
    // The terminate flag is received but not passed on.
    return lib_.function<F3Completed>("fmi3CompletedIntegratorStep")(instance_, true,
                                                                     &enterEventMode, &terminate);
  }
  int setTime(double t) override { return lib_.function<F3SetTime>("fmi3SetTime")(instance_, t); }
  // The count of 1 here and in getState and getDerivative reflects that the element has a single
  // continuous state, DS.
  int setState(double x) override {
    return lib_.function<F3ConstArray>("fmi3SetContinuousStates")(instance_, &x, 1);
  }
  int getState(double& x) override {
    return lib_.function<F3Array>("fmi3GetContinuousStates")(instance_, &x, 1);
  }
  int getDerivative(double& dx) override {
    return lib_.function<F3Array>("fmi3GetContinuousStateDerivatives")(instance_, &dx, 1);
  }
  int getEventIndicators(std::vector<double>& z) override {
    // The function is told how many indicators to write, so the vector needs its four entries
    // beforehand. It also gives simulate two vectors of equal length to compare.
    z.assign(4, 0.0);
    return lib_.function<F3Array>("fmi3GetEventIndicators")(instance_, z.data(), z.size());
  }
  // Takes one seed per known and yields one sensitivity per unknown: the partials times the seeds,
  // summed over the knowns. With partials 100 and 2 and seeds 0.5 and -2, the result is 50 - 4 =
  // 46.
  int directionalDerivative(const std::vector<std::string>& unknowns,
                            const std::vector<std::string>& knowns, const std::vector<double>& seed,
                            std::vector<double>& sensitivity) override {
    const std::vector<uint32_t> u = referencesOf(description_, unknowns);
    const std::vector<uint32_t> k = referencesOf(description_, knowns);
    sensitivity.assign(u.size(), 0.0);
    return lib_.function<F3Directional>("fmi3GetDirectionalDerivative")(
        instance_, u.data(), u.size(), k.data(), k.size(), seed.data(), seed.size(),
        sensitivity.data(), sensitivity.size());
  }
  int terminate() override { return plain("fmi3Terminate"); }
  int reset() override { return plain("fmi3Reset"); }

  F3Instance instance() const { return instance_; }

 private:
  // For functions whose sole argument is the instance. The name decides what is called while the
  // pointer type is fixed, so a function with other parameters must not go through here.
  int plain(const char* name) { return lib_.function<F3Plain>(name)(instance_); }
  // Static, because the FMU calls it through a C function pointer; the driver comes back through
  // the environment. Null texts become empty ones, since a std::string cannot be built from null.
  static void onLog(void* environment, fmi3Status status, const char* category,
                    const char* message) {
    static_cast<Fmi3Driver*>(environment)
        ->log.push_back(
            {status, category == nullptr ? "" : category, message == nullptr ? "" : message});
  }

  const FmuLibrary& lib_;
  F3Instance instance_ = nullptr;
};

// --- FMI 2.0 ---
using F2Component = void*;
using F2Callbacks = fmi2CallbackFunctions;
using F2EventInfo = fmi2EventInfo;
using F2Instantiate = F2Component (*)(const char*, fmi2Type, const char*, const char*,
                                      const fmi2CallbackFunctions*, int, int);
using F2Free = void (*)(F2Component);
using F2DoStep = fmi2Status (*)(F2Component, double, double, int);
using F2Plain = fmi2Status (*)(F2Component);
using F2Setup = fmi2Status (*)(F2Component, int, double, double, int, double);
using F2NewDiscrete = fmi2Status (*)(F2Component, fmi2EventInfo*);
using F2Completed = fmi2Status (*)(F2Component, int, int*, int*);
using F2SetTime = fmi2Status (*)(F2Component, double);
using F2Array = fmi2Status (*)(F2Component, double*, size_t);
using F2ConstArray = fmi2Status (*)(F2Component, const double*, size_t);
using F2GetReal = fmi2Status (*)(F2Component, const unsigned*, size_t, double*);
using F2SetReal = fmi2Status (*)(F2Component, const unsigned*, size_t, const double*);
using F2SetInteger = fmi2Status (*)(F2Component, const unsigned*, size_t, const int*);
using F2Directional = fmi2Status (*)(F2Component, const unsigned*, size_t, const unsigned*, size_t,
                                     const double*, double*);

// Offers the same calls over FMI 2.0, where booleans travel as int, one function instantiates both
// interfaces and curve points are separate scalar variables. As with Fmi3Driver, the library has
// to outlive the driver.
class Fmi2Driver : public Driver {
 public:
  Fmi2Driver(const FmuLibrary& library, const std::string& folder) : lib_(library) {
    description_ = readModelDescription(folder + "/modelDescription.xml");
    // The struct is a member because the FMU receives its address and may use it until the
    // instance is freed; a local one would be gone by then. The memory and stepFinished callbacks
    // stay null, so the FMU has to do without them.
    callbacks_ = F2Callbacks{&Fmi2Driver::onLog, nullptr, nullptr, nullptr, this};
  }
  ~Fmi2Driver() override { freeInstance(); }

  bool instantiate(const std::string& name, bool loggingOn) override {
    const std::string location = "file://" + resources;
    instance_ = lib_.function<F2Instantiate>("fmi2Instantiate")(
        name.c_str(), fmi2ModelExchange, description_.token.c_str(),
        resources.empty() ? nullptr : location.c_str(), &callbacks_, 0, loggingOn ? 1 : 0);
    return instance_ != nullptr;
  }
  bool instantiateCoSimulation(const std::string& name, bool loggingOn) override {
    const std::string location = "file://" + resources;
    instance_ = lib_.function<F2Instantiate>("fmi2Instantiate")(
        name.c_str(), fmi2CoSimulation, description_.token.c_str(),
        resources.empty() ? nullptr : location.c_str(), &callbacks_, 0, loggingOn ? 1 : 0);
    return instance_ != nullptr;
  }
  int doStep(double t, double h) override {
    // fmi2DoStep reports neither the time reached nor event flags, so the status goes back without
    // the checks that Fmi3Driver::doStep makes.
    return lib_.function<F2DoStep>("fmi2DoStep")(instance_, t, h, 1);
  }
  void freeInstance() override {
    if (instance_ != nullptr) lib_.function<F2Free>("fmi2FreeInstance")(instance_);
    instance_ = nullptr;
  }
  int setReal(const std::string& name, double value) override {
    const uint32_t vr = description_[name];
    return lib_.function<F2SetReal>("fmi2SetReal")(instance_, &vr, 1, &value);
  }
  int getReal(const std::string& name, double& value) override {
    const uint32_t vr = description_[name];
    return lib_.function<F2GetReal>("fmi2GetReal")(instance_, &vr, 1, &value);
  }
  int setCurvePoint(const std::string& column, std::size_t index, double value) override {
    // The elements are numbered from 1 in the variable names: index 0 of FSTFCH_DS is the variable
    // FSTFCH_DS[1].
    return setReal(column + "[" + std::to_string(index + 1) + "]", value);
  }
  int setInteger(const std::string& name, int32_t value) override {
    const uint32_t vr = description_[name];
    // The copy supplies an address of exactly the int type that the function's pointer expects.
    const int v = value;
    return lib_.function<F2SetInteger>("fmi2SetInteger")(instance_, &vr, 1, &v);
  }
  int enterInitialization(double startTime) override {
    const int s =
        lib_.function<F2Setup>("fmi2SetupExperiment")(instance_, 0, 0.0, startTime, 0, 0.0);
    // The experiment has to be set up before Initialization Mode is entered. Anything but OK, a
    // warning included, ends the sequence here.
    if (s != kOK) return s;
    return plain("fmi2EnterInitializationMode");
  }
  int exitInitialization() override { return plain("fmi2ExitInitializationMode"); }
  int enterEventMode() override { return plain("fmi2EnterEventMode"); }
  int updateDiscreteStates(bool& again) override {
    // Zeroed first, so a call that fails without writing reads as "no further update" and ends the
    // caller's loop.
    F2EventInfo info{};
    const int s = lib_.function<F2NewDiscrete>("fmi2NewDiscreteStates")(instance_, &info);
    again = info.newDiscreteStatesNeeded != 0;
    return s;
  }
  int enterContinuousTimeMode() override { return plain("fmi2EnterContinuousTimeMode"); }
  int completedIntegratorStep(bool& enterEventMode) override {
    int enter = 0, terminate = 0;
    const int s =
        lib_.function<F2Completed>("fmi2CompletedIntegratorStep")(instance_, 1, &enter, &terminate);
    enterEventMode = enter != 0;
    return s;
  }
  int setTime(double t) override { return lib_.function<F2SetTime>("fmi2SetTime")(instance_, t); }
  int setState(double x) override {
    return lib_.function<F2ConstArray>("fmi2SetContinuousStates")(instance_, &x, 1);
  }
  int getState(double& x) override {
    return lib_.function<F2Array>("fmi2GetContinuousStates")(instance_, &x, 1);
  }
  int getDerivative(double& dx) override {
    return lib_.function<F2Array>("fmi2GetDerivatives")(instance_, &dx, 1);
  }
  int getEventIndicators(std::vector<double>& z) override {
    z.assign(4, 0.0);
    return lib_.function<F2Array>("fmi2GetEventIndicators")(instance_, z.data(), z.size());
  }
  int directionalDerivative(const std::vector<std::string>& unknowns,
                            const std::vector<std::string>& knowns, const std::vector<double>& seed,
                            std::vector<double>& sensitivity) override {
    const std::vector<uint32_t> u = referencesOf(description_, unknowns);
    const std::vector<uint32_t> k = referencesOf(description_, knowns);
    sensitivity.assign(u.size(), 0.0);
    return lib_.function<F2Directional>("fmi2GetDirectionalDerivative")(
        instance_, u.data(), u.size(), k.data(), k.size(), seed.data(), sensitivity.data());
  }
  int terminate() override { return plain("fmi2Terminate"); }
  int reset() override { return plain("fmi2Reset"); }

 private:
  int plain(const char* name) { return lib_.function<F2Plain>(name)(instance_); }
  // FMI 2.0 sends a printf format with its arguments, so the text is put together here. Text
  // beyond 1023 characters is cut off, and the instance name goes in front, as in "stop| ...".
  static void onLog(void* environment, const char* instanceName, fmi2Status status,
                    const char* category, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    static_cast<Fmi2Driver*>(environment)
        ->log.push_back({status, category == nullptr ? "" : category,
                         std::string(instanceName == nullptr ? "" : instanceName) + "| " + text});
  }

  const FmuLibrary& lib_;
  F2Callbacks callbacks_{};
  F2Component instance_ = nullptr;
};

// Zero counts with the negative side: from 1 to 0 and from 0 to 1 are crossings, from 0 to -1 is
// not. An indicator resting on zero therefore triggers just when it turns positive.
bool crossed(double before, double after) { return (before > 0.0) != (after > 0.0); }

// Fails the test, and marks the run, when an FMI call answers worse than a warning.
struct CallCheck {
  // Refers to the caller's run, so a failure in any helper also stops the caller's loops, which
  // test run.ok.
  SimulationRun& run;
  bool operator()(int status, const char* what) const {
    if (status > kWarning) {
      ADD_FAILURE() << what << " returned " << status;
      run.ok = false;
    }
    // Gives the state of the whole run, not of this call: after one failure it stays false even
    // when later calls succeed.
    return run.ok;
  }
};

// The scenario's parameters and characteristic tables into an instantiated FMU.
void setParameters(Driver& fmu, const Scenario& scenario, const CallCheck& check) {
  // Called between instantiation and initialization, so the parameters are in place when the FMU
  // computes its initial state.
  for (const auto& p : scenario.parameters) check(fmu.setReal(p.first, p.second), p.first.c_str());
  for (const CurveTable& c : scenario.curves) {
    // The rigidity curve runs over the displacement DS, the other curves over the velocity DV, and
    // the column names follow that.
    const std::string axis = c.keyword == "FSTFCH" ? "_DS" : "_DV";
    check(fmu.setInteger(c.keyword + "_POINTS", static_cast<int32_t>(c.x.size())), "points");
    for (std::size_t i = 0; i < c.x.size(); ++i) {
      check(fmu.setCurvePoint(c.keyword + axis, i, c.x[i]), "abscissa");
      check(fmu.setCurvePoint(c.keyword + "_F", i, c.y[i]), "ordinate");
    }
  }
}

}  // namespace

// The driver classes are local to this source, so callers obtain them through these two functions
// and see just the Driver interface.
std::unique_ptr<Driver> makeFmi3Driver(const FmuLibrary& library, const std::string& folder) {
  return std::make_unique<Fmi3Driver>(library, folder);
}
std::unique_ptr<Driver> makeFmi2Driver(const FmuLibrary& library, const std::string& folder) {
  return std::make_unique<Fmi2Driver>(library, folder);
}

// Integrates the scenario by Model Exchange with fixed RK4 steps, locates state events by
// bisection and samples DS and DF at the output times. It creates the instance itself and frees it
// at the end. A failed call fails the test, clears run.ok and ends the loops, so the samples may
// then be incomplete.
SimulationRun simulate(Driver& fmu, const Scenario& scenario) {
  SimulationRun run;
  const CallCheck check{run};
  auto eventMode = [&]() {
    bool again = true;
    // Starting from true gives at least one update; the limit of ten keeps an FMU that goes on
    // asking from hanging the test.
    for (int i = 0; again && i < 10; ++i) check(fmu.updateDiscreteStates(again), "update");
    check(fmu.enterContinuousTimeMode(), "enterContinuousTimeMode");
  };
  // The state at `t` from (t0, x0) by one RK4 step, with the inputs of each stage set.
  auto inputsAt = [&](double t) {
    check(fmu.setReal("V1", scenario.velocity(t)), "set V1");
    // The external force is optional: without one in the scenario FEXT keeps the value it has in
    // the FMU.
    if (scenario.force) check(fmu.setReal("FEXT", scenario.force(t)), "set FEXT");
  };
  auto derivativeAt = [&](double t, double x) {
    double dx = 0.0;
    // Time, inputs and state are all set before the derivative is read, so that it belongs to this
    // stage and not to a mixture with the previous one.
    check(fmu.setTime(t), "setTime");
    inputsAt(t);
    check(fmu.setState(x), "setState");
    check(fmu.getDerivative(dx), "getDerivative");
    return dx;
  };
  auto advance = [&](double t0, double x0, double t) {
    const double h = t - t0;
    // The step starts from the given t0 and x0, whatever point the FMU was left at, so the
    // bisection can repeat it with different end times.
    const double k1 = derivativeAt(t0, x0);
    const double k2 = derivativeAt(t0 + h / 2, x0 + h / 2 * k1);
    const double k3 = derivativeAt(t0 + h / 2, x0 + h / 2 * k2);
    const double k4 = derivativeAt(t, x0 + h * k3);
    // The usual RK4 weights, which add up to 6: with a constant derivative of 2 and h = 0.1 this
    // adds 0.1 / 6 * 12 = 0.2.
    const double x = x0 + h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
    // The fourth stage left the FMU at x0 + h * k3, not at the result. Without setting the point
    // again, the indicators and outputs read next would belong to that trial state.
    check(fmu.setTime(t), "setTime");
    inputsAt(t);
    check(fmu.setState(x), "setState");
    return x;
  };
  auto sample = [&](double t) {
    Sample s{t, 0.0, 0.0};
    check(fmu.getReal("DS", s.ds), "get DS");
    check(fmu.getReal("DF", s.df), "get DF");
    run.samples.push_back(s);
  };

  if (!fmu.instantiate("stop", true)) {
    ADD_FAILURE() << "instantiate failed";
    run.ok = false;
    return run;
  }
  setParameters(fmu, scenario, check);
  inputsAt(0.0);
  check(fmu.enterInitialization(0.0), "enterInitialization");
  check(fmu.exitInitialization(), "exitInitialization");
  // Leaving Initialization Mode puts a Model Exchange FMU into Event Mode, so the updates follow
  // directly, with no enterEventMode before them.
  eventMode();
  double t = 0.0, x = 0.0;
  // The starting state comes from the FMU, since its initialization decides it.
  check(fmu.getState(x), "getState");
  std::vector<double> z, zNew;
  check(fmu.getEventIndicators(z), "getEventIndicators");
  sample(0.0);

  const double h = scenario.outputInterval / scenario.stepsPerOutput;
  // Rounded, because the quotient can fall just short of a whole number: 0.3 / 0.1 gives
  // 2.9999999999999996, which truncation would make 2 outputs instead of 3.
  const long outputs = std::lround(scenario.endTime / scenario.outputInterval);
  for (long k = 1; k <= outputs && run.ok; ++k) {
    // Multiplied rather than summed up, so rounding errors do not build up over the outputs.
    const double tOut = k * scenario.outputInterval;
    while (t < tOut && run.ok) {
      double tn = std::min(t + h, tOut);
      // A remainder below a millionth of a step comes from rounding. Extending the step to tOut
      // avoids a tiny extra one and makes t equal tOut exactly, which ends the loop.
      if (tOut - tn < h * 1e-6) tn = tOut;
      double xn = advance(t, x, tn);
      check(fmu.getEventIndicators(zNew), "getEventIndicators");
      bool stateEvent = false;
      for (std::size_t i = 0; i < z.size(); ++i) stateEvent = stateEvent || crossed(z[i], zNew[i]);
      if (stateEvent) {
        // Bisect down to the first sign change after t; step to its right end.
        double lo = t, hi = tn;
        // Throughout, no sign has changed at lo and one has at hi. A step of 1 ms takes 34
        // halvings to get below 1e-13 s. The limit of 100 is for late times: from 512 s on,
        // neighbouring doubles are further apart than 1e-13, so the width test might not be met.
        for (int i = 0; i < 100 && hi - lo > 1e-13; ++i) {
          const double mid = 0.5 * (lo + hi);
          advance(t, x, mid);
          check(fmu.getEventIndicators(zNew), "getEventIndicators");
          bool change = false;
          for (std::size_t j = 0; j < z.size(); ++j) change = change || crossed(z[j], zNew[j]);
          (change ? hi : lo) = mid;
        }
        tn = hi;
        // The last trial may have been at lo, before the crossing. Repeating the step to hi leaves
        // the FMU just past the event, where Event Mode has to find it.
        xn = advance(t, x, tn);
        run.stateEvents.push_back(tn);
      }
      bool stepEvent = false;
      check(fmu.completedIntegratorStep(stepEvent), "completedIntegratorStep");
      // Counts the events that the FMU alone asked for; one that coincides with a located crossing
      // is already in stateEvents.
      if (stepEvent && !stateEvent) ++run.stepEvents;
      if (stateEvent || stepEvent) {
        // Event Mode is entered after the step has been reported complete, and eventMode brings
        // the FMU back to Continuous-Time Mode before the next step.
        check(fmu.enterEventMode(), "enterEventMode");
        eventMode();
      }
      // Read anew after the event handling, which may have changed the zone and with it the
      // indicators. The values from before would make the next step see the same crossing again.
      check(fmu.getEventIndicators(z), "getEventIndicators");
      t = tn;
      x = xn;
    }
    sample(tOut);
  }
  check(fmu.terminate(), "terminate");
  fmu.freeInstance();
  return run;
}

// Runs the same scenario through Co-Simulation and samples it at the same output times as
// simulate, so the two runs can be compared. The FMU integrates and handles events itself; this
// loop just sets inputs and asks for steps.
SimulationRun coSimulate(Driver& fmu, const Scenario& scenario, double communicationStep) {
  SimulationRun run;
  const CallCheck check{run};
  auto inputsAt = [&](double t) {
    check(fmu.setReal("V1", scenario.velocity(t)), "set V1");
    if (scenario.force) check(fmu.setReal("FEXT", scenario.force(t)), "set FEXT");
  };
  auto sample = [&](double t) {
    // The inputs still hold the middle of the last step, and DF depends on the velocity, so they
    // are moved to the sample's time before reading.
    inputsAt(t);
    Sample s{t, 0.0, 0.0};
    check(fmu.getReal("DS", s.ds), "get DS");
    check(fmu.getReal("DF", s.df), "get DF");
    run.samples.push_back(s);
  };
  if (!fmu.instantiateCoSimulation("stop", true)) {
    ADD_FAILURE() << "instantiate failed";
    run.ok = false;
    return run;
  }
  setParameters(fmu, scenario, check);
  inputsAt(0.0);
  check(fmu.enterInitialization(0.0), "enterInitialization");
  check(fmu.exitInitialization(), "exitInitialization");
  sample(0.0);
  // The communication step should divide the output interval. Otherwise the last step takes up the
  // difference: 0.01 s with steps of 0.003 s gives three steps, the third 0.004 s long.
  const long perOutput = std::lround(scenario.outputInterval / communicationStep);
  const long outputs = std::lround(scenario.endTime / scenario.outputInterval);
  double t = 0.0;
  for (long k = 1; k <= outputs && run.ok; ++k) {
    const double tOut = k * scenario.outputInterval;
    for (long i = 1; i <= perOutput && run.ok; ++i) {
      // The last step of each interval ends on the output time itself.
      const double next = i == perOutput ? tOut
                                         : (k - 1) * scenario.outputInterval +
                                               static_cast<double>(i) * communicationStep;
      // The input stays constant over the step, and its value at the middle gives the exact
      // displacement for a linear velocity: with v = 2t from 0 to 0.1 s, 0.1 * 0.1 = 0.01 m, the
      // same as the integral.
      inputsAt(0.5 * (t + next));
      check(fmu.doStep(t, next - t), "doStep");
      // The next step starts from this same end time, because the FMU refuses a step from a time
      // other than its own.
      t = next;
    }
    sample(tOut);
  }
  check(fmu.terminate(), "terminate");
  fmu.freeInstance();
  return run;
}

}  // namespace fmutest
