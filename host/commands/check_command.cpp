// The check command: the component's verdict on parameter texts, as a table for a person or as
// JSON for scripts.
#include "commands/check_command.h"

#include <CLI/CLI.hpp>
#include <stdexcept>

#include "commands/element_checks.h"
#include "commands/exit_codes.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

CLI::App* addCheckCommand(CLI::App& app, CheckCommand& command) {
  CLI::App* sub = app.add_subcommand(
      "check", "say what the element makes of a parameter text, before anything runs");
  sub->add_option_function<std::string>(
      "text", [&command](const std::string& text) { command.text = text; },
      "the positional parameter text");
  sub->add_option("--scenario", command.scenario, "check the texts of this scenario's elements");
  sub->add_option("--element", command.element, "only this element of the scenario");
  sub->add_flag("--json", command.json, "as JSON");
  sub->add_flag("--strict", command.strict, "exit with status 5 when there are warnings");
  return sub;
}

int runCheck(const CheckCommand& command, std::ostream& out, std::ostream&) {
  if (command.text && !command.scenario.empty())
    throw std::invalid_argument("check takes a parameter text or --scenario, not both");
  if (!command.text && command.scenario.empty())
    throw std::invalid_argument("check needs a parameter text or --scenario FILE");
  if (!command.element.empty() && command.scenario.empty())
    throw std::invalid_argument("--element needs a scenario");
  TextChecks checks;
  if (command.text) {
    checks.addText(*command.text);
  } else {
    checkScenarioTexts(checks, loadScenarioFile(command.scenario), command.element);
  }
  if (command.json) {
    printCheckJson(checks, !command.scenario.empty(), command.scenario, out);
  } else {
    bool first = true;
    for (const CheckedText& t : checks.texts()) {
      if (!first) out << '\n';
      first = false;
      printCheck(t, out);
    }
  }
  return command.strict && checks.warningCount() > 0 ? kExitWarnings : kExitOk;
}

}  // namespace trelvo::sim
