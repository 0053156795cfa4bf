// What the glue of both FMI versions checks before it hands a call to the model: one rule per
// function, with the modes it may be called in for each interface type and what the model must
// offer for it, and the checks of the arrays that the importer passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "common/model.h"

namespace trelvo1::fmu {

// What a function needs of the model beyond being there.
enum class Need {
  Nothing,
  DirectionalDerivatives,
  StepStatus,
  Never  // offered by no model of ours
};

struct Rule {
  int call;                     // the glue's number of the function: its place in the table
  const char* name;             // "fmi3DoStep"
  unsigned modelExchangeModes;  // where the function may be called in Model Exchange
  unsigned coSimulationModes;   // and in Co-Simulation
  Need need;
  const char* what;  // for Need::Never: what the function would do
};

// Whether every rule stands at the place its call names.
template <std::size_t N>
constexpr bool inOrder(const Rule (&rules)[N], int count) {
  for (std::size_t i = 0; i < N; ++i)
    if (rules[i].call != static_cast<int>(i)) return false;
  return static_cast<int>(N) == count;
}

// The model, when the call may go on: the model offers what the function needs and the rule
// allows the function in the model's mode for its interface type. Otherwise null, after the
// model has logged why. Every message of the call names the rule's function.
Model* enter(Model& model, const Rule& rule);

// What the importer is told when something thrown ends a call (the glue's handler calls this
// while the exception is being handled): the model logs it as an error of `function` and takes
// the state after an error, and the call answers Error; where not even that succeeds, the
// instance's state is unknown and the call answers Fatal. Without a model, Error.
Status thrown(Model* model, const char* function) noexcept;
// What the exception being handled says: "out of memory" for a failed allocation, what() of a
// standard exception; valid while it is being handled.
const char* exceptionText() noexcept;

// The body of one FMI function for the instance's model (null when there is none); anything it
// throws ends the call as thrown() says, so that no C++ exception reaches the importer. `convert`
// gives the version's status.
template <typename Body, typename Convert>
auto guarded(Model* model, const Rule& rule, Convert convert, Body&& body) noexcept
    -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return convert(thrown(model, rule.name));
  }
}

// The references and values of a get or set of `type`: the arrays are there when they hold
// anything, every reference names a variable of the type, and the variables hold nValues values
// in all. Otherwise false, after the model has logged why.
bool values(Model& model, ValueType type, const uint32_t* references, std::size_t count,
            const void* values, std::size_t nValues);

// A get or set of `type` on the model the rule let through (null when it did not): the arrays
// checked, then the model's own accessor for the types our models have variables of. A call with
// no references has nothing to do; for the other types every reference is refused by the checks.
template <ValueType type, typename T>
Status getValues(Model* m, const uint32_t* references, std::size_t count, T* values,
                 std::size_t nValues) {
  if (m == nullptr || !fmu::values(*m, type, references, count, values, nValues))
    return Status::Error;
  if (count == 0) return Status::OK;
  if constexpr (type == ValueType::Float64)
    return m->getFloat64(references, count, values);
  else if constexpr (type == ValueType::Int32)
    return m->getInt32(references, count, values);
  else
    return Status::OK;
}

template <ValueType type, typename T>
Status setValues(Model* m, const uint32_t* references, std::size_t count, const T* values,
                 std::size_t nValues) {
  if (m == nullptr || !fmu::values(*m, type, references, count, values, nValues))
    return Status::Error;
  if (count == 0) return Status::OK;
  if constexpr (type == ValueType::Float64)
    return m->setFloat64(references, count, values);
  else if constexpr (type == ValueType::Int32)
    return m->setInt32(references, count, values);
  else
    return Status::OK;
}

// Model Exchange's arrays of the continuous state: as many as the model has, and there.
bool states(Model& model, const void* array, std::size_t n);

// An array of n elements that must be there when n > 0, `what` naming it.
bool array(Model& model, const char* what, const void* array, std::size_t n);

// The output arguments of a call, each of which must be there.
bool outputs(Model& model, std::initializer_list<const void*> pointers);

// The arrays of a directional derivative: one seed per known and one sensitivity per unknown,
// since every variable involved is a scalar, each array there when it holds anything.
bool derivativeArrays(Model& model, const uint32_t* unknowns, std::size_t nUnknowns,
                      const uint32_t* knowns, std::size_t nKnowns, const double* seed,
                      std::size_t nSeed, const double* sensitivity, std::size_t nSensitivity);

}  // namespace trelvo1::fmu
