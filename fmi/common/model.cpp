// The checks every model shares, and the answers of a model to what it does not offer (the glue
// asks offers() first, so these are never reached through it).
#include "common/model.h"

namespace trelvo1::fmu {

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
  return "?";
}

bool Model::allowed(const char* function, unsigned modes) {
  if ((modes & (1u << static_cast<unsigned>(mode()))) != 0) return true;
  fail(function, std::string("not allowed in ") + modeName(mode()));
  return false;
}

namespace {
Status notOffered(Model& model, const char* function) {
  return model.refuse(function, "this is not offered");
}
}  // namespace

Status Model::getInt32(const char* function, const uint32_t*, std::size_t, int32_t*, std::size_t) {
  return notOffered(*this, function);
}
Status Model::setInt32(const char* function, const uint32_t*, std::size_t, const int32_t*,
                       std::size_t) {
  return notOffered(*this, function);
}
Status Model::getInteger(const char* function, const uint32_t*, std::size_t, int32_t*) {
  return notOffered(*this, function);
}
Status Model::setInteger(const char* function, const uint32_t*, std::size_t, const int32_t*) {
  return notOffered(*this, function);
}
Status Model::enterEventMode() { return notOffered(*this, "enterEventMode"); }
Status Model::enterContinuousTimeMode() { return notOffered(*this, "enterContinuousTimeMode"); }
Status Model::enterStepMode(const char* function) { return notOffered(*this, function); }
Status Model::updateDiscreteStates() { return notOffered(*this, "updateDiscreteStates"); }
Status Model::completedIntegratorStep(bool&) {
  return notOffered(*this, "completedIntegratorStep");
}
Status Model::setTime(double) { return notOffered(*this, "setTime"); }
Status Model::setState(double) { return notOffered(*this, "setState"); }
Status Model::state(double&) { return notOffered(*this, "state"); }
Status Model::derivative(double&) { return notOffered(*this, "derivative"); }
Status Model::eventIndicators(double*, std::size_t) { return notOffered(*this, "eventIndicators"); }
Status Model::directionalDerivative(const uint32_t*, std::size_t, const uint32_t*, std::size_t,
                                    const double*, double*) {
  return notOffered(*this, "directionalDerivative");
}

}  // namespace trelvo1::fmu
