// The element's catalogue as ListNodeInfo2 tells it: pins, parameters (in the order of the
// parameter text) and outputs, looked up by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "element/component_library.h"

namespace trelvo::sim {

struct CatalogueEntry {
  int index = 0;  // the ListNodeInfo2 index
  int kind = 0;   // TRELVO1_KIND_PIN, _PARAMETER or _OUTPUT
  std::string name;
  std::string description;
  std::string defaultText;  // parameters only
  std::string nature;       // pins only
};

struct Catalogue {
  std::vector<CatalogueEntry> pins;
  std::vector<CatalogueEntry> parameters;  // position = token position in the parameter text
  std::vector<CatalogueEntry> outputs;

  // Reads every entry from index 0 until the component answers null.
  static Catalogue read(const ComponentLibrary& component);

  // Position among the parameters (0 = first token), or -1.
  int parameterPosition(std::string_view name) const;
  // Position among the pins (0 = first pin, the element's unknown x0), or -1.
  int pinPosition(std::string_view name) const;
  const CatalogueEntry* output(std::string_view name) const;
  std::string pinNames() const;  // "TR1, TR2"
  std::vector<std::string> parameterNames() const;
  std::vector<std::string> outputNames() const;
};

}  // namespace trelvo::sim
