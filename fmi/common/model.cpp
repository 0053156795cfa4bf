// The names every model's messages share, the refusals of an instantiation that no model accepts,
// and the answers of a model to what it does not have (the glue checks the types, offers() and the
// modes first, so these are never reached through it).
#include "common/model.h"

namespace trelvo1::fmu {

// Turns the shared enums into words for log messages, vets a request for an instance, and supplies
// the default answers of Model. refusalOf finds the reason for a refusal and refused logs a reason
// and returns the null instance, so a caller can pass the result of the first to the second. The
// defaults run through notOffered into Model::refuse, which ends in the model's own fail unless
// the model overrides refuse.
const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::Instantiated:
      return "Instantiated";
    case Mode::Initialization:
      return "Initialization Mode";
    case Mode::Event:
      return "Event Mode";
    case Mode::Continuous:
      return "Continuous-Time Mode";
    case Mode::Terminated:
      return "Terminated";
    case Mode::Step:
      return "Step Mode";
    case Mode::Failed:
      return "the state after an error";
  }
  // Reached only by a value outside the enum, since each enumerator returns above; a new mode
  // needs its own case or messages show "?".
  return "?";
}

const char* typeName(ValueType type) {
  switch (type) {
    case ValueType::Float32:
      return "Float32";
    case ValueType::Float64:
      return "Float64";
    case ValueType::Int8:
      return "Int8";
    case ValueType::UInt8:
      return "UInt8";
    case ValueType::Int16:
      return "Int16";
    case ValueType::UInt16:
      return "UInt16";
    case ValueType::Int32:
      return "Int32";
    case ValueType::UInt32:
      return "UInt32";
    case ValueType::Int64:
      return "Int64";
    case ValueType::UInt64:
      return "UInt64";
    case ValueType::Boolean:
      return "Boolean";
    case ValueType::String:
      return "String";
    case ValueType::Binary:
      return "Binary";
    case ValueType::Clock:
      return "Clock";
  }
  return "?";
}

// The tests run in order and the first that applies gives the reason: an empty name together with
// a null token is reported as the empty name. The result is a string literal, so nobody has to
// free it.
const char* refusalOf(const Instantiation& r) {
  if (r.name.empty()) return "the instance name is empty";
  if (r.interface == Instantiation::Interface::Unknown)
    return "the FMU type is neither Model Exchange nor Co-Simulation";
  if (r.interface == Instantiation::Interface::ScheduledExecution)
    return "Scheduled Execution is not offered";
  if (r.token == nullptr)
    return r.version == 3 ? "the instantiation token is null" : "the GUID is null";
  // Zone changes and input jumps are handled inside the step; there is no Event Mode.
  if (r.interface == Instantiation::Interface::CoSimulation && r.eventModeUsed)
    return "the FMU handles its events inside the step and has no Event Mode";
  if (r.intermediateVariables > 0)
    return "no variable of the FMU is accessible in Intermediate Update Mode";
  return nullptr;
}

std::unique_ptr<Model> refused(const Instantiation& r, const std::string& why) {
  // An empty sink must not be called, since an empty std::function throws. For version 3, name
  // "m1" and reason "x", the text is "m1: ", the function, ": x"; for version 2 it starts at the
  // function.
  if (r.loggingOn && r.log)
    r.log(Status::Error, "logStatusError",
          (r.version == 3 ? r.name + ": " : std::string()) + r.function + ": " + why);
  return nullptr;
}

namespace {
// Calls refuse and not fail, so a model that overrides refuse also decides what becomes of these
// defaults.
Status notOffered(Model& model) { return model.refuse("this is not offered"); }
}  // namespace

Status Model::getInt32(const uint32_t*, std::size_t, int32_t*) { return notOffered(*this); }
Status Model::setInt32(const uint32_t*, std::size_t, const int32_t*) { return notOffered(*this); }
Status Model::enterEventMode() { return notOffered(*this); }
Status Model::enterContinuousTimeMode() { return notOffered(*this); }
Status Model::updateDiscreteStates() { return notOffered(*this); }
Status Model::completedIntegratorStep(bool&) { return notOffered(*this); }
Status Model::setTime(double) { return notOffered(*this); }
Status Model::setState(double) { return notOffered(*this); }
Status Model::state(double&) { return notOffered(*this); }
Status Model::derivative(double&) { return notOffered(*this); }
Status Model::eventIndicators(double*, std::size_t) { return notOffered(*this); }
Status Model::directionalDerivative(const uint32_t*, std::size_t, const uint32_t*, std::size_t,
                                    const double*, double*) {
  return notOffered(*this);
}

}  // namespace trelvo1::fmu
