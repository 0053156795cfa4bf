// trelvo-sim check: what the element will make of a parameter text, told before anything runs.
// The text goes through the component's own intake and feature selection (its inspection
// interface, linked from the component's static library), not through a copy of their rules.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "check/text_checks.h"

namespace CLI {
class App;
}

namespace trelvo::sim {

struct CheckCommand {
  std::optional<std::string> text;  // the positional parameter text
  std::string scenario;             // or the texts of a scenario's elements
  std::string element;              // only this element of the scenario
  bool json = false;
  bool strict = false;        // warnings give a non-zero exit status
  bool warningsOnly = false;  // each warning on a line of its own, with where it points
};

// The check subcommand and its options, filled into command when it is chosen.
CLI::App* addCheckCommand(CLI::App& app, CheckCommand& command);
// Runs the command; returns an exit code of exit_codes.h.
int runCheck(const CheckCommand& command, std::ostream& out, std::ostream& err);

}  // namespace trelvo::sim
