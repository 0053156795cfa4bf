// trelvo-sim check: what the element will make of a parameter text, told before anything runs.
// The text goes through the component's own intake and feature selection (its inspection
// interface, linked from the component's static library), not through a copy of their rules.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "trelvo1_inspect.h"

namespace CLI {
class App;
}

namespace trelvo::sim {

struct Scenario;

// The name of a contribution (TRELVO1_FEATURE_*), as --json and docs/figures/laws.txt write it.
const char* featureKey(int feature);

struct CheckCommand {
  std::optional<std::string> text;  // the positional parameter text
  std::string scenario;             // or the texts of a scenario's elements
  std::string element;              // only this element of the scenario
  bool json = false;
  bool strict = false;  // warnings give a non-zero exit status
};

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
  std::size_t warningCount() const;
  // Every warning, in the order of the tokens.
  std::vector<CheckWarning> warnings() const;
};

class TextChecks {
 public:
  TextChecks() = default;
  TextChecks(const TextChecks&) = delete;
  TextChecks& operator=(const TextChecks&) = delete;
  ~TextChecks();

  // A text of the command line: names have no values.
  void addText(const std::string& text);
  // Every element of the scenario (or the one named): named quantities get their value at t = 0.
  void addScenario(const Scenario& scenario, const std::string& onlyElement);

  const std::vector<CheckedText>& texts() const { return texts_; }
  std::size_t warningCount() const;

 private:
  std::vector<CheckedText> texts_;
};

void printCheck(const CheckedText& checked, std::ostream& out);
void printCheckJson(const TextChecks& checks, bool fromScenario, const std::string& scenarioFile,
                    std::ostream& out);

// The check subcommand and its options, filled into command when it is chosen.
CLI::App* addCheckCommand(CLI::App& app, CheckCommand& command);
// Runs the command; returns an exit code of exit_codes.h.
int runCheck(const CheckCommand& command, std::ostream& out, std::ostream& err);

}  // namespace trelvo::sim
