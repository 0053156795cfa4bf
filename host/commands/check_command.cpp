// The check command: the component's verdict on parameter texts, as a table for a person or as
// JSON for scripts.
#include "commands/check_command.h"

#include <CLI/CLI.hpp>
#include <optional>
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
  CLI::Option* json = sub->add_flag("--json", command.json, "as JSON");
  sub->add_flag("--warnings-only", command.warningsOnly,
                "only the warnings, one a line with the place each points to")
      ->excludes(json);
  sub->add_flag("--strict", command.strict, "exit with status 5 when there are warnings");
  return sub;
}

namespace {

// One text as the options ask for it; the first one printed is not set apart by a blank line.
void printOne(const CheckedText& checked, const CheckCommand& command, bool first,
              std::ostream& out) {
  if (command.warningsOnly) {
    for (const CheckWarning& w : checked.warnings()) out << checked.placed(w) << '\n';
    return;
  }
  if (!first) out << '\n';
  printCheck(checked, out);
}

}  // namespace

int runCheck(const CheckCommand& command, std::ostream& out, std::ostream&) {
  if (command.text && !command.scenario.empty())
    throw std::invalid_argument("check takes a parameter text or --scenario, not both");
  if (!command.text && command.scenario.empty())
    throw std::invalid_argument("check needs a parameter text or --scenario FILE");
  if (!command.element.empty() && command.scenario.empty())
    throw std::invalid_argument("--element needs a scenario");
  std::size_t warnings = 0;
  if (command.text) {
    TextChecks checks;
    checks.addText(*command.text);
    warnings = checks.warningCount();
    if (command.json)
      printCheckJson(checks, false, "", out);
    else
      printOne(checks.texts().front(), command, true, out);
  } else {
    // Element by element, each check printed and let go: a network of 10^5 elements is checked
    // in the memory of one.
    const Scenario scenario = loadScenarioFile(command.scenario);
    std::optional<CheckJsonWriter> json;
    if (command.json) json.emplace(out, command.scenario);
    bool first = true;
    checkScenarioTextsOneByOne(scenario, command.element, [&](const CheckedText& checked) {
      warnings += checked.warningCount();
      if (json)
        json->add(checked);
      else
        printOne(checked, command, first, out);
      first = false;
    });
    if (json) json->finish(warnings);
  }
  return command.strict && warnings > 0 ? kExitWarnings : kExitOk;
}

}  // namespace trelvo::sim
