// The element instances of one run, as the run and its energy account share them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "element/element_instance.h"

namespace trelvo::sim {

// The element instances with their parameters parsed, and the node at each of their pins.
struct Instances {
  std::vector<std::unique_ptr<ElementInstance>> owned;
  std::vector<ElementInstance*> elements;
  std::vector<std::vector<int>> pinNodes;
  std::vector<std::string> texts;  // parameter texts
  // Twins evaluated once at the initial state, for the outputs at t = 0 (empty when there are
  // none, and null for an element whose twin could not be evaluated).
  std::vector<std::unique_ptr<ElementInstance>> start;
};

}  // namespace trelvo::sim
