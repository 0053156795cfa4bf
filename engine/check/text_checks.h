// What the element will make of its parameter texts, told before anything runs: the component's
// own intake and feature selection (its inspection interface, linked from the component's static
// library), not a copy of their rules, and the host's own findings about names that a scenario
// cannot serve. `check` prints it all; every other command prints the warnings before it runs.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "element/element_catalogue.h"
#include "scenario/scenario.h"
#include "trelvo1_inspect.h"

namespace trelvo::sim {

// Row `index` of the component's parameter table (0 is token 1, C).
Trelvo1ParameterInfo parameterInfo(int index);
// Its position in the table, or -1.
int parameterIndex(const std::string& keyword);
// Whether row `index` names a characteristic curve (FSTFCH, FFRCCH) rather than a value.
bool isCharacteristic(int index);

// The name of a contribution (TRELVO1_FEATURE_*), as --json and docs/figures/laws.txt write it.
const char* featureKey(int feature);

// The component's own parameter and output tables in the form of a catalogue, for the commands
// that load no component (check, sweep keys, units).
const Catalogue& componentCatalogue();

// A warning about one token (position 0: the whole text): the component's findings, and the
// host's own about names that the scenario cannot serve ("unknown-name", "curve-as-value",
// "value-as-curve").
struct CheckWarning {
  int position = 0;
  std::string kind;
  std::string text;
};

// One element's text checked; owns the component's result.
struct CheckedText {
  std::string element;  // empty for a text of the command line
  std::string text;
  const Trelvo1TextCheck* check = nullptr;
  std::vector<CheckWarning> nameWarnings;
  // Where the text came from: its settings by keyword, or a positional text at parametersWhere.
  bool positional = true;
  std::vector<ParameterSetting> settings;
  SourcePlace parametersWhere;

  std::size_t warningCount() const;
  // Every warning, in the order of the tokens.
  std::vector<CheckWarning> warnings() const;
  // The warning as a line that says where it comes from, in the words of the scenario's own
  // messages: "rig.toml:17: key 'KVSC' in the parameters of [[element]] 'stop': '1M' reads as
  // 0.001 ... [milli-not-mega]".
  std::string placed(const CheckWarning& warning) const;
};

class TextChecks {
 public:
  TextChecks() = default;
  TextChecks(const TextChecks&) = delete;
  TextChecks& operator=(const TextChecks&) = delete;
  ~TextChecks();

  // A text of the command line: names have no values.
  void addText(const std::string& text);
  // The text of one of the scenario's elements (as the host puts it together): named quantities
  // get their value at t = 0, and names the scenario does not serve are warnings.
  void addElement(const Scenario& scenario, const ScenarioElement& element,
                  const std::string& text);

  const std::vector<CheckedText>& texts() const { return texts_; }
  std::size_t warningCount() const;
  // Every warning of every text, placed, in the order of the texts.
  std::vector<std::string> placedWarnings() const;

 private:
  std::vector<CheckedText> texts_;
};

}  // namespace trelvo::sim
