// An importer's view of either FMU: our own declarations of the few FMI types the tests need, the
// functions looked up in the loaded binary, and one interface over FMI 3.0 and FMI 2.0 so that
// the integration loop runs both the same way.
#ifndef TRELVO1_TEST_FMU_DRIVER_H
#define TRELVO1_TEST_FMU_DRIVER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fmu_library.h"

namespace fmutest {

// Both versions number their status the same way: OK, Warning, Discard, Error, Fatal.
enum Status { kOK = 0, kWarning = 1, kDiscard = 2, kError = 3, kFatal = 4 };

struct LogLine {
  int status;
  std::string category;
  std::string message;
};

class Driver {
 public:
  virtual ~Driver() = default;
  virtual bool instantiate(const std::string& name, bool loggingOn) = 0;
  virtual void freeInstance() = 0;
  virtual int setReal(const std::string& name, double value) = 0;
  virtual int getReal(const std::string& name, double& value) = 0;
  // Element `index` (0-based) of a curve column.
  virtual int setCurvePoint(const std::string& column, std::size_t index, double value) = 0;
  virtual int setInteger(const std::string& name, int32_t value) = 0;
  virtual int enterInitialization(double startTime) = 0;
  virtual int exitInitialization() = 0;
  virtual int enterEventMode() = 0;
  virtual int updateDiscreteStates(bool& again) = 0;
  virtual int enterContinuousTimeMode() = 0;
  virtual int completedIntegratorStep(bool& enterEventMode) = 0;
  virtual int setTime(double t) = 0;
  virtual int setState(double x) = 0;
  virtual int getState(double& x) = 0;
  virtual int getDerivative(double& dx) = 0;
  virtual int getEventIndicators(std::vector<double>& z) = 0;
  virtual int terminate() = 0;
  virtual int reset() = 0;

  std::vector<LogLine> log;
  const ModelDescription& description() const { return description_; }
  // The unpacked archive's resources folder, handed to the instance (none when empty).
  std::string resources;

 protected:
  ModelDescription description_;
};

// Drivers for the FMU unpacked in `folder` (default: the build's own archive).
std::unique_ptr<Driver> makeFmi3Driver(const FmuLibrary& library,
                                       const std::string& folder = unpackedFmu("fmi3"));
std::unique_ptr<Driver> makeFmi2Driver(const FmuLibrary& library,
                                       const std::string& folder = unpackedFmu("fmi2"));

// A prescribed-velocity scenario: the element between a driven pin TR1 and a fixed TR2.
struct CurveTable {
  std::string keyword;  // FSTFCH or FFRCCH
  std::vector<double> x, y;
};

struct Scenario {
  std::vector<std::pair<std::string, double>> parameters;
  std::vector<CurveTable> curves;
  std::function<double(double)> velocity;  // V1(t), m/s
  std::function<double(double)> force;     // FEXT(t), N, when set
  double endTime = 0.0;
  double outputInterval = 0.0;
  int stepsPerOutput = 10;
};

struct Sample {
  double t, ds, df;
};

struct SimulationRun {
  std::vector<Sample> samples;      // at every output time, t = 0 included
  std::vector<double> stateEvents;  // located zone crossings
  int stepEvents = 0;               // events the FMU asked for at the end of a step
  bool ok = true;
};

// A fixed-step RK4 loop that locates every sign change of the event indicators by bisection and
// handles it in Event Mode, as an event-locating importer does.
SimulationRun simulate(Driver& driver, const Scenario& scenario);

}  // namespace fmutest

#endif
