// One FMU instance: the element hosted through its five exports exactly as a host does (its own
// record, descriptor and two data blocks), the FMI variables around it, the Model Exchange modes
// with the zone limits as event indicators, the Co-Simulation step, and the directional
// derivatives. Both FMI versions' glue drive this class.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "status.h"
#include "trelvo1.h"
#include "trelvo1_inspect.h"
#include "variables.h"

namespace trelvo1::fmu {

// The modes of an instance: Event and Continuous-Time Mode for Model Exchange, Step Mode for
// Co-Simulation. Terminated also holds an instance after an error.
enum class Mode { Instantiated, Initialization, Event, Continuous, Terminated, Step };
// Sets of modes, for the checks of each call.
enum ModeSet : unsigned {
  kInstantiated = 1u << 0,
  kInitialization = 1u << 1,
  kEvent = 1u << 2,
  kContinuous = 1u << 3,
  kTerminated = 1u << 4,
  kStep = 1u << 5,
  kModelExchange = kEvent | kContinuous,
  kInitialized = kEvent | kContinuous | kStep,
  kAnyMode = 0x3Fu
};

// The log categories an instance knows, in the order of the model description.
extern const char* const kLogCategories[3];

class ElementModel {
 public:
  // With coSimulation the instance integrates itself: after the initialization it is in Step Mode
  // and advances by doStep.
  ElementModel(std::string instanceName, LogSink sink, bool loggingOn, bool coSimulation = false);
  // Start values other than the element's defaults, which trelvo-sim export-fmu writes into the
  // archive's resources as start_values.txt (the model description carries the same): one
  // variable a line, its name and its value or values. False, with the reason logged, for a file
  // that cannot be read or names no variable of the FMU.
  bool loadStartValues(const std::string& resourceDirectory);
  ~ElementModel();
  ElementModel(const ElementModel&) = delete;
  ElementModel& operator=(const ElementModel&) = delete;

  const std::string& instanceName() const { return instanceName_; }
  Mode mode() const { return mode_; }

  // Logging: all categories on or off, or some of them; an unknown category is an error.
  Status setDebugLogging(bool on, std::size_t count, const char* const* categories);

  // Checks that `function` may be called in the current mode; otherwise logs, moves the instance
  // to Terminated and gives false.
  bool allowed(const char* function, unsigned modes);
  // Logs an error of `function` and moves the instance to Terminated; gives Status::Error.
  Status fail(const char* function, const std::string& why);

  // Life cycle.
  Status enterInitialization(double startTime);
  Status exitInitialization();
  Status enterEventMode();
  Status enterContinuousTimeMode();
  Status terminate();
  Status reset();

  // One element of a variable (index 0 for scalars). The glue has checked the mode; these check
  // that the variable may be read or written now and that the value is acceptable.
  Status getReal(const Variable& v, std::size_t element, double& value);
  Status setReal(const Variable& v, std::size_t element, double value);
  Status getInteger(const Variable& v, int32_t& value);
  Status setInteger(const Variable& v, int32_t value);

  // Model Exchange.
  Status setTime(double time);
  Status setState(double ds);
  Status derivative(double& dv);
  Status state(double& ds);
  Status eventIndicators(double* z, std::size_t n);
  // Accepts the step (AcceptStep) unless the element reports a zone change or a force jump there,
  // which it then asks to handle in Event Mode.
  Status completedIntegratorStep(bool& enterEventMode);
  // Event Mode: the element's zone changes and jumps stand; the point becomes the accepted one.
  Status updateDiscreteStates();

  // Co-Simulation: from the current communication point by `step`, with the inputs held. DS moves
  // at the constant rate V1 - V2, so the FMU steps to each zone limit in its way exactly and
  // handles the zone change there as Event Mode does; the step ends on currentTime + step.
  Status doStep(double currentTime, double step);
  bool coSimulation() const { return coSimulation_; }
  double time() const { return time_; }

  // Directional derivatives at the current point: sensitivity[i] = sum over j of
  // d unknowns[i] / d knowns[j] * seed[j]. Unknowns DF, DV and DS; knowns DS and the inputs.
  Status directionalDerivative(const uint32_t* unknowns, std::size_t nUnknowns,
                               const uint32_t* knowns, std::size_t nKnowns, const double* seed,
                               double* sensitivity);

 private:
  enum class Zone : uint8_t { Inside, Below, Above };
  struct Range {
    bool on = false;
    double lower = 0.0, upper = 0.0;
    Zone accepted = Zone::Inside;
  };

  int32_t call(int32_t callType, char* text, const SolverContext& context, SolverReply& reply);
  Status checkCode(int32_t code, const char* what);
  std::string parameterText() const;
  Status buildElement();  // ParseParameters and Initialize with the current parameters
  void releaseElement();
  Status ensureElement();
  // Evaluate at the current point; `minimumStep` decides whether zone changes and jumps reject.
  Status evaluate(double minimumStep, bool& rejected);
  Status ensureEvaluated();
  Status acceptStep();
  double readOutput(int index);
  Status initialZones();
  static Zone transition(Zone accepted, double ds, double lower, double upper);
  double curveAt(Curve curve, double x) const;
  double curveSlopeAt(Curve curve, double x) const;
  // The curve segment that holds x: points i - 1 and i.
  std::size_t curveSegment(Curve curve, double x) const;
  Status checkCurves();
  void log(Status status, const char* category, const std::string& text);
  void noteElementMessage(int32_t code, const char* text);

  static void onMessage(int32_t code, const char* text);
  static int32_t onQuery(int32_t mode, char* text, const double* in, intptr_t fourth);

  std::string instanceName_;
  LogSink sink_;
  bool coSimulation_ = false;
  std::array<bool, 3> categoryOn_{};
  Mode mode_ = Mode::Instantiated;
  Status callStatus_ = Status::OK;  // raised by the element's messages during a call

  // Values the importer sets.
  std::vector<double> parameters_;  // by parameter index
  std::array<double, 5> inputs_{};  // by Input
  std::array<int32_t, 2> curvePoints_{};
  std::array<std::array<std::vector<double>, 2>, 2> curves_;  // [curve][axis]
  double startTime_ = 0.0;
  double time_ = 0.0;
  double ds_ = 0.0;

  // Start values from the resources, applied by every reset.
  std::vector<std::pair<const Variable*, std::vector<double>>> startValues_;

  // The element and the host memory it lives in.
  void* record_ = nullptr;
  void* descriptor_ = nullptr;
  void* solution_ = nullptr;
  void* matrix_ = nullptr;
  bool elementBuilt_ = false;
  bool elementStale_ = true;  // parameters changed since the element was built
  bool evaluated_ = false;    // the element's equations hold the current point
  double df_ = 0.0;
  double acceptedTime_ = 0.0;
  double lastStep_ = 0.0;  // the last positive distance between accepted points
  bool anyAccepted_ = false;
  Range backlash_, secondStep_;
  Trelvo1SwitchedLaws laws_{};  // the element's switched-on laws and values, for the derivatives
};

}  // namespace trelvo1::fmu
