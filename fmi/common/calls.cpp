// The preamble of every FMI function that checks its rule: what the model lacks is refused, a
// mode the rule does not name for the instance's interface type is an error; then the arrays the
// call passes, which must be there, of the right type and of the right size.
#include "common/calls.h"

#include <exception>
#include <new>
#include <string>

namespace trelvo1::fmu {

namespace {

// What the model lacks for the function, if anything.
const char* missing(const Model& model, Need need) {
  // A null result means nothing is lacking. Any other pointer counts as a lack, and its text
  // becomes the start of the message that enter() completes.
  switch (need) {
    case Need::Nothing:
      return nullptr;
    case Need::DirectionalDerivatives:
      return model.offers(Capability::DirectionalDerivatives) ? nullptr : "directional derivatives";
    case Need::StepStatus:
      return model.offers(Capability::StepStatus) ? nullptr : "the status of a step";
    case Need::Never:
      return "";
  }
  return "";
}

}  // namespace

// Returns the model for the caller to go on with, or null once the reason has been handed to
// refuse() or fail(). The need is tested before the mode, so a function the model lacks is refused
// whatever mode the instance is in.
Model* enter(Model& model, const Rule& rule) {
  model.serve(rule.name);
  if (rule.need == Need::Never) {
    model.refuse(std::string(rule.what) + " is not offered");
    return nullptr;
  }
  if (const char* lacking = missing(model, rule.need)) {
    model.refuse(std::string(lacking) + " is not offered");
    return nullptr;
  }
  const bool coSimulation = model.coSimulation();
  const unsigned modes = coSimulation ? rule.coSimulationModes : rule.modelExchangeModes;
  // The mode's enumerator value is its bit position in the mask: a mask of 6 (binary 110) admits
  // the modes with values 1 and 2.
  if ((modes & (1u << static_cast<unsigned>(model.mode()))) != 0) return &model;
  if (modes == 0)
    model.fail(coSimulation ? "not allowed in Co-Simulation" : "not allowed in Model Exchange");
  else
    model.fail(std::string("not allowed in ") + modeName(model.mode()));
  return nullptr;
}

// Call this only while an exception is being handled: the bare throw raises that exception again
// to sort it by type, and with none active it ends the program.
const char* exceptionText() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    // The text belongs to the exception object, which the caller's own handler keeps alive, so it
    // must be used or copied before that handler ends.
    return e.what();
  } catch (...) {
    return "an exception that is no standard one";
  }
}

Status thrown(Model* model, const char* function) noexcept {
  if (model == nullptr) return Status::Error;
  // Building the message allocates and may throw in turn; without this try, an exception leaving a
  // noexcept function would terminate the host process.
  try {
    model->serve(function);
    model->fail(std::string(exceptionText()) + "; the call was abandoned");
    return Status::Error;
  } catch (...) {
    // Not even the failure could be noted: what state the instance is in is unknown.
    return Status::Fatal;
  }
}

bool values(Model& model, ValueType type, const uint32_t* references, std::size_t count,
            const void* values, std::size_t nValues) {
  if (count > 0 && references == nullptr) {
    model.fail("valueReferences is null, nValueReferences " + std::to_string(count));
    return false;
  }
  if (nValues > 0 && values == nullptr) {
    model.fail("values is null, nValues " + std::to_string(nValues));
    return false;
  }
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t n = model.valueCount(type, references[i]);
    // A count of zero stands for a reference unknown under this type, so it is an error and not an
    // empty variable.
    if (n == 0) {
      model.fail(std::string("no ") + typeName(type) + " variable has the value reference " +
                 std::to_string(references[i]));
      return false;
    }
    total += n;
  }
  // References to variables of 1 and 3 values need nValues to be exactly 4; a reference listed
  // twice counts twice.
  if (total != nValues) {
    model.fail("the value references hold " + std::to_string(total) + " values, nValues is " +
               std::to_string(nValues));
    return false;
  }
  return true;
}

bool states(Model& model, const void* array, std::size_t n) {
  if (n != model.continuousStateCount()) {
    const std::size_t held = model.continuousStateCount();
    model.fail("the FMU has " + std::to_string(held) +
               (held == 1 ? " continuous state, not " : " continuous states, not ") +
               std::to_string(n));
    return false;
  }
  // The parameter hides the function of the same name, hence the qualified call.
  return fmu::array(model, "the array", array, n);
}

bool array(Model& model, const char* what, const void* array, std::size_t n) {
  if (n > 0 && array == nullptr) {
    model.fail(std::string(what) + " is null");
    return false;
  }
  return true;
}

bool outputs(Model& model, std::initializer_list<const void*> pointers) {
  for (const void* p : pointers) {
    if (p == nullptr) {
      model.fail("an output argument is null");
      return false;
    }
  }
  return true;
}

bool derivativeArrays(Model& model, const uint32_t* unknowns, std::size_t nUnknowns,
                      const uint32_t* knowns, std::size_t nKnowns, const double* seed,
                      std::size_t nSeed, const double* sensitivity, std::size_t nSensitivity) {
  // With 3 unknowns and 2 knowns, the seed has 2 entries and the sensitivity 3.
  if (nSeed != nKnowns || nSensitivity != nUnknowns) {
    model.fail("nSeed must be nKnowns and nSensitivity nUnknowns");
    return false;
  }
  // The chain stops at the first null array, so only one failure is reported.
  return array(model, "unknowns", unknowns, nUnknowns) && array(model, "knowns", knowns, nKnowns) &&
         array(model, "seed", seed, nSeed) &&
         array(model, "sensitivity", sensitivity, nSensitivity);
}

}  // namespace trelvo1::fmu
