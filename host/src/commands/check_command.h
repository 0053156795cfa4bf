// trelvo-sim check: what the element will make of a parameter text, told before anything runs:
// the texts of the command line or of a scenario's elements, with the scenario's names looked up.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "check/text_check.h"

namespace CLI {
class App;
}

namespace trelvo::sim {

struct Scenario;

struct CheckCommand {
  std::optional<std::string> text;  // the positional parameter text
  std::string scenario;             // or the texts of a scenario's elements
  std::string element;              // only this element of the scenario
  bool json = false;
  bool strict = false;  // warnings give a non-zero exit status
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

void printCheckJson(const TextChecks& checks, bool fromScenario, const std::string& scenarioFile,
                    std::ostream& out);

// The check subcommand and its options, filled into command when it is chosen.
CLI::App* addCheckCommand(CLI::App& app, CheckCommand& command);
// Runs the command; returns an exit code of exit_codes.h.
int runCheck(const CheckCommand& command, std::ostream& out, std::ostream& err);

}  // namespace trelvo::sim
