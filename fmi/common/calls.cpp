// The preamble of every FMI function that checks its rule: what the model lacks is refused, a
// mode the rule does not name is an error.
#include "common/calls.h"

#include <string>

namespace trelvo1::fmu {

namespace {

// What the model lacks for the function, if anything.
const char* missing(const Model& model, Need need) {
  switch (need) {
    case Need::Nothing:
      return nullptr;
    case Need::ModelExchange:
      return model.offers(Capability::ModelExchange) ? nullptr : "Model Exchange";
    case Need::DirectionalDerivatives:
      return model.offers(Capability::DirectionalDerivatives) ? nullptr : "directional derivatives";
    case Need::IntegerVariables:
      return model.offers(Capability::IntegerVariables) ? nullptr : "integer variables";
    case Need::StepStatus:
      return model.offers(Capability::StepStatus) ? nullptr : "the status of a step";
    case Need::Never:
      return "";
  }
  return "";
}

}  // namespace

Model* enter(Model& model, const Rule& rule) {
  if (rule.need == Need::Never) {
    model.refuse(rule.name, std::string(rule.what) + " is not offered");
    return nullptr;
  }
  if (const char* lacking = missing(model, rule.need)) {
    model.refuse(rule.name, std::string(lacking) + " is not offered");
    return nullptr;
  }
  return model.allowed(rule.name, rule.modes) ? &model : nullptr;
}

bool states(Model& model, const char* function, const void* array, std::size_t n) {
  if (n != model.continuousStateCount()) {
    model.fail(function, "the FMU has " + std::to_string(model.continuousStateCount()) +
                             " continuous state, not " + std::to_string(n));
    return false;
  }
  if (array == nullptr) {
    model.fail(function, "the array is null");
    return false;
  }
  return true;
}

}  // namespace trelvo1::fmu
