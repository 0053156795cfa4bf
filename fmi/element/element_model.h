// One instance of the element FMU: the element driven through its five exports by the engine's
// client of the exports (engine/element), the FMI variables around it, the Model Exchange modes
// with the zone limits as event indicators, the Co-Simulation step, and the directional
// derivatives. The glue of both FMI versions drives it as a Model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/model.h"
#include "common/status.h"
#include "description/variables.h"
#include "element/element_instance.h"
#include "element/host_services.h"
#include "element/named_values.h"
#include "trelvo1.h"
#include "trelvo1_inspect.h"

namespace trelvo1::fmu {

class ElementModel : public Model {
 public:
  // With coSimulation the instance integrates itself: after the initialization it is in Step Mode
  // and advances by doStep. `version` (3 or 2) decides how value references name the elements of
  // the curve tables: as arrays, or one scalar each.
  ElementModel(std::string instanceName, LogSink sink, bool loggingOn, bool coSimulation = false,
               int version = 3);
  // Start values other than the element's defaults, which trelvo-sim export-fmu writes into the
  // archive's resources as start_values.txt (the model description carries the same): one
  // variable a line, its name and its value or values. `found` says whether the resources hold
  // the file. False, with the reason logged, for a file that names no variable of the FMU or
  // values it cannot take.
  bool loadStartValues(const std::string& resourceDirectory, bool& found);
  // The start values from the resources as their lines, which the instantiation token names.
  std::string startValuesText() const;
  ~ElementModel() override;
  ElementModel(const ElementModel&) = delete;
  ElementModel& operator=(const ElementModel&) = delete;

  const std::string& instanceName() const { return instanceName_; }
  Mode mode() const override { return mode_; }
  bool coSimulation() const override { return coSimulation_; }
  bool offers(Capability) const override { return true; }

  // Logging: all categories on or off, or some of them; an unknown category is an error.
  Status setDebugLogging(bool on, std::size_t count, const char* const* categories) override;
  // Logs an error of the function served and moves the instance to Terminated; gives
  // Status::Error.
  Status fail(const std::string& why) override;

  // Life cycle.
  Status enterInitialization(double startTime) override;
  Status exitInitialization() override;
  Status enterEventMode() override;
  Status enterContinuousTimeMode() override;
  Status terminate() override;
  Status reset() override;

  // Values, by FMI 3.0 arrays or by FMI 2.0 scalars (curve columns element by element).
  std::size_t valueCount(ValueType type, uint32_t reference) const override;
  Status getFloat64(const uint32_t* references, std::size_t count, double* values) override;
  Status setFloat64(const uint32_t* references, std::size_t count, const double* values) override;
  Status getInt32(const uint32_t* references, std::size_t count, int32_t* values) override;
  Status setInt32(const uint32_t* references, std::size_t count, const int32_t* values) override;

  // Model Exchange.
  std::size_t continuousStateCount() const override { return 1; }
  std::size_t eventIndicatorCount() const override { return kEventIndicatorCount; }
  Status setTime(double time) override;
  Status setState(double ds) override;
  Status derivative(double& dv) override;
  Status state(double& ds) override;
  Status eventIndicators(double* z, std::size_t n) override;
  // Accepts the step (AcceptStep) unless the element reports a zone change or a force jump there,
  // which it then asks to handle in Event Mode.
  Status completedIntegratorStep(bool& enterEventMode) override;
  // Event Mode: the element's zone changes and jumps stand; the point becomes the accepted one.
  Status updateDiscreteStates() override;

  // Co-Simulation: from the current communication point by `step`, with the inputs held. DS moves
  // at the constant rate V1 - V2, so the FMU steps to each zone limit in its way exactly and
  // handles the zone change there as Event Mode does; the step ends on currentTime + step.
  Status doStep(double currentTime, double step) override;
  double time() const override { return time_; }

  // Directional derivatives at the current point: sensitivity[i] = sum over j of
  // d unknowns[i] / d knowns[j] * seed[j]. Unknowns DF, DV and DS; knowns DS and the inputs.
  Status directionalDerivative(const uint32_t* unknowns, std::size_t nUnknowns,
                               const uint32_t* knowns, std::size_t nKnowns, const double* seed,
                               double* sensitivity) override;

 private:
  // As the component's inspection interface numbers them.
  enum class Zone : int32_t {
    Inside = TRELVO1_ZONE_INSIDE,
    Below = TRELVO1_ZONE_BELOW,
    Above = TRELVO1_ZONE_ABOVE
  };
  struct Range {
    bool on = false;
    double lower = 0.0, upper = 0.0;
    Zone accepted = Zone::Inside;
  };

  // What the FMU names for the element: its input FEXT as a quantity, its two tables as the
  // curves FSTFCH and FFRCCH (the keywords the parameter text gives for them).
  class Names : public trelvo::sim::NamedValues {
   public:
    explicit Names(const ElementModel& model);
    std::size_t quantityCount() const override { return 1; }
    const std::string& quantityName(std::size_t) const override { return externalForce_; }
    double quantityAt(std::size_t, double) const override;
    std::size_t curveCount() const override { return 2; }
    const std::string& curveName(std::size_t c) const override { return curves_[c]; }
    double curveAt(std::size_t c, double x) const override;

   private:
    const ElementModel& model_;
    std::string externalForce_;
    std::array<std::string, 2> curves_;
  };

  // The value the element takes for a parameter set to `value`: clamped into the parameter's
  // range, as the element clamps the numbers of its parameter text, and then the number that the
  // token the FMU writes for it reads back as (a magnitude below the element's smallest, 1e-309,
  // is 0). `why` says what changed, in the words of trelvo-sim check; empty when nothing did.
  static double parameterValueUsed(const Variable& v, double value, std::string& why);

  // One element of a variable (index 0 for scalars). These check that the variable may be read
  // or written now and that the value is acceptable.
  Status readReal(const Variable& v, std::size_t element, double& value);
  Status writeReal(const Variable& v, std::size_t element, double value);
  Status readInteger(const Variable& v, int32_t& value);
  Status writeInteger(const Variable& v, int32_t value);

  // The variable and the first of its elements that a value reference names in this FMI version,
  // with the number of elements it holds there; null when it names none.
  const Variable* resolve(uint32_t reference, std::size_t& first, std::size_t& count) const;
  // Each value of the references in turn, as (variable, element, index into the values); stops at
  // the first that fails.
  template <typename Each>
  Status eachValue(const uint32_t* references, std::size_t count, Each each);

  // A call of the element through its client: a code other than TRELVO1_OK, or host memory that
  // fails, becomes the error of the call.
  template <typename Call>
  Status callElement(Call&& call);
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
  Status checkCurves();
  void log(Status status, const char* category, const std::string& text);
  void noteElementMessage(int32_t code, const std::string& text);
  // The force's slopes at the current point, from the element's switched-on laws.
  Trelvo1ForceSlopes forceSlopes();

  std::string instanceName_;
  LogSink sink_;
  bool coSimulation_ = false;
  int version_ = 3;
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

  // The element, its host services and what they serve it.
  Names names_;
  trelvo::sim::HostServices services_;
  std::unique_ptr<trelvo::sim::ElementInstance> element_;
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
