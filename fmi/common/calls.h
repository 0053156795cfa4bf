// What the glue of both FMI versions checks before it hands a call to the model: one rule per
// function, with the modes it may be called in and what the model must offer for it.
#pragma once

#include <cstddef>

#include "common/model.h"

namespace trelvo1::fmu {

// What a function needs of the model beyond being there.
enum class Need {
  Nothing,
  ModelExchange,
  DirectionalDerivatives,
  IntegerVariables,
  StepStatus,
  Never  // offered by no model of ours
};

struct Rule {
  int call;          // the glue's number of the function: its place in the table
  const char* name;  // "fmi3DoStep"
  unsigned modes;    // where the function may be called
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

// The model, when the call may go on: the model offers what the function needs and its mode
// allows the function. Otherwise null, after the model has logged why.
Model* enter(Model& model, const Rule& rule);

// Model Exchange's arrays of the continuous state: as many as the model has, and there.
bool states(Model& model, const char* function, const void* array, std::size_t n);

}  // namespace trelvo1::fmu
