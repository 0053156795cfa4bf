// The component's verdict on one parameter text, for a person and as JSON. The text goes through
// the component's own intake and feature selection (its inspection interface, linked from the
// component's static library), not through a copy of their rules; the host adds its findings on
// the names a scenario cannot serve.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "trelvo1_inspect.h"

namespace trelvo::sim {

// Row `index` of the component's parameter table (token position less one), and its length.
Trelvo1ParameterInfo parameterInfo(int index);
int parameterCount();
// FSTFCH and FFRCCH, whose names are curves of the host rather than values.
bool isCharacteristicParameter(int index);

// The name of a contribution (TRELVO1_FEATURE_*), as --json and docs/figures/laws.txt write it.
const char* featureKey(int feature);

// A warning about one token (position 0: the whole text): the component's findings, and the
// host's own about names that the scenario cannot serve ("unknown-name", "curve-as-value",
// "value-as-curve").
struct CheckWarning {
  int position = 0;
  std::string kind;
  std::string text;
};

// One element's text checked; the component's result is owned by whoever made it.
struct CheckedText {
  std::string element;  // empty for a text of the command line
  std::string text;
  const Trelvo1TextCheck* check = nullptr;
  std::vector<CheckWarning> nameWarnings;
  std::size_t warningCount() const;
  // Every warning, in the order of the tokens.
  std::vector<CheckWarning> warnings() const;
};

// The table, the contributions, the initial zones and the warnings, as check prints them.
void printCheck(const CheckedText& checked, std::ostream& out);
// The same as one JSON object, and that object as check --json writes it.
nlohmann::ordered_json checkJson(const CheckedText& checked);
std::string dumpCheckJson(const nlohmann::ordered_json& j);

// What check --json writes for a parameter text on its own (names have no values), less the
// line end. Throws std::bad_alloc when the component runs out of memory.
std::string textCheckJson(const std::string& text);

}  // namespace trelvo::sim
