// The check command: the component's verdict on parameter texts, as a table for a person or as
// JSON for scripts.
#include "commands/check_command.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "commands/exit_codes.h"
#include "element/element_catalogue.h"
#include "run/simulation.h"
#include "scenario/scenario.h"

namespace trelvo::sim {

namespace {

// The parameters as the scenario's keyword settings need them: the component's own table.
Catalogue parameterCatalogue() {
  Catalogue catalogue;
  for (int i = 0; i < Trelvo1InspectParameterCount(); ++i) {
    const Trelvo1ParameterInfo info = parameterInfo(i);
    CatalogueEntry entry;
    // Row i of the component's table is the token at position i + 1, and the catalogue's index is
    // one more again: the first row is token 1 and gets index 2.
    entry.index = i + 2;
    entry.kind = TRELVO1_KIND_PARAMETER;
    entry.name = info.keyword;
    entry.description = info.description;
    catalogue.parameters.push_back(entry);
  }
  return catalogue;
}

}  // namespace

// Each entry owns its component result, so one result must not sit in two entries. The cast is
// needed because CheckedText holds a pointer to const and the component's free function takes a
// plain one.
TextChecks::~TextChecks() {
  for (CheckedText& t : texts_) Trelvo1InspectFreeCheck(const_cast<Trelvo1TextCheck*>(t.check));
}

// Both the JSON's warningCount and the exit status under --strict come from this sum, so the two
// agree.
std::size_t TextChecks::warningCount() const {
  std::size_t n = 0;
  for (const CheckedText& t : texts_) n += t.warningCount();
  return n;
}

void TextChecks::addText(const std::string& text) {
  // No values are passed: a text on its own has no scenario to look its names up in.
  const Trelvo1TextCheck* check = Trelvo1InspectCheckText(text.c_str(), nullptr);
  if (check == nullptr) throw std::bad_alloc();
  // From here the destructor frees the result. The empty element name marks a text of the command
  // line.
  texts_.push_back({"", text, check, {}});
}

// Checks each element's text twice: the first pass finds which tokens are names, the second gets
// the values the scenario has for them. Names it cannot serve become warnings, not exceptions.
void TextChecks::addScenario(const Scenario& scenario, const std::string& onlyElement) {
  const ScenarioElement* only = nullptr;
  if (!onlyElement.empty()) {
    // Looked up before any text is checked, so a mistyped element name fails at once.
    only = scenario.element(onlyElement);
    if (only == nullptr)
      throw std::invalid_argument("the scenario has no element '" + onlyElement + "'");
  }
  const Catalogue catalogue = parameterCatalogue();
  for (const ScenarioElement& element : scenario.elements) {
    // Compares addresses, so it relies on element() returning a pointer into scenario.elements.
    if (only != nullptr && &element != only) continue;
    const std::string text = parameterText(element, catalogue);
    // First pass for the names, then the values the scenario gives them at t = 0.
    const Trelvo1TextCheck* names = Trelvo1InspectCheckText(text.c_str(), nullptr);
    if (names == nullptr) throw std::bad_alloc();
    // Sized from the component's own struct, so that values[i] belongs to parameters[i]. The
    // entries start at zero, and those of tokens without a served name stay so.
    Trelvo1HostValue
        values[sizeof(Trelvo1TextCheck::parameters) / sizeof(Trelvo1CheckedParameter)] = {};
    std::vector<CheckWarning> warnings;
    for (int i = 0; i < parameterCount(); ++i) {
      const Trelvo1CheckedParameter& q = names->parameters[i];
      if (q.tokenState != TRELVO1_TOKEN_NAME) continue;
      const std::string name = q.token;
      const std::string keyword = parameterInfo(i).keyword;
      const HostQuantity* quantity = nullptr;
      // The loop does not stop at a match, so of two quantities with the same name the last one
      // counts.
      for (const HostQuantity& h : scenario.quantities)
        if (h.name == name) quantity = &h;
      bool curve = false;
      for (const HostCurve& h : scenario.curves) curve = curve || h.name == name;
      // A curve parameter needs a curve, any other a quantity. A name of the wrong sort gets
      // "value-as-curve" or "curve-as-value", a name found as neither gets "unknown-name". The
      // position is i + 1, as 0 stands for the whole text.
      if (isCharacteristicParameter(i)) {
        if (!curve)
          warnings.push_back({i + 1, quantity != nullptr ? "value-as-curve" : "unknown-name",
                              keyword + ": the scenario has no curve '" + name + "'" +
                                  (quantity != nullptr ? " (it is a quantity)" : "")});
      } else if (quantity != nullptr) {
        values[i] = {1, quantity->at(0.0)};
      } else {
        warnings.push_back({i + 1, curve ? "curve-as-value" : "unknown-name",
                            keyword + ": the scenario has no quantity '" + name + "'" +
                                (curve ? " (it is a curve)" : "")});
      }
    }
    // Freed only after the loop, which reads the tokens out of it; the warnings hold strings of
    // their own.
    Trelvo1InspectFreeCheck(const_cast<Trelvo1TextCheck*>(names));
    // This second result is the one kept and printed.
    const Trelvo1TextCheck* check = Trelvo1InspectCheckText(text.c_str(), values);
    if (check == nullptr) throw std::bad_alloc();
    texts_.push_back({element.name, text, check, warnings});
  }
}

// A text on its own prints as one bare object and needs an entry to be there, which runCheck()
// sees to. A scenario gets the wrapping object even for a single element.
void printCheckJson(const TextChecks& checks, bool fromScenario, const std::string& scenarioFile,
                    std::ostream& out) {
  if (!fromScenario) {
    out << dumpCheckJson(checkJson(checks.texts().front())) << '\n';
    return;
  }
  nlohmann::ordered_json j;
  j["scenario"] = scenarioFile;
  // Set as an array at once, so that a scenario without elements writes [] and not null.
  j["elements"] = nlohmann::ordered_json::array();
  for (const CheckedText& t : checks.texts()) j["elements"].push_back(checkJson(t));
  j["warningCount"] = checks.warningCount();
  out << dumpCheckJson(j) << '\n';
}

CLI::App* addCheckCommand(CLI::App& app, CheckCommand& command) {
  CLI::App* sub = app.add_subcommand(
      "check", "say what the element makes of a parameter text, before anything runs");
  // A callback sets the text, so that no text given stays distinct from an empty one. The options
  // hold references to command, which must outlive the parsing.
  sub->add_option_function<std::string>(
      "text", [&command](const std::string& text) { command.text = text; },
      "the positional parameter text");
  sub->add_option("--scenario", command.scenario, "check the texts of this scenario's elements");
  sub->add_option("--element", command.element, "only this element of the scenario");
  sub->add_flag("--json", command.json, "as JSON");
  sub->add_flag("--strict", command.strict, "exit with status 5 when there are warnings");
  return sub;
}

// The combinations are refused before anything is loaded. After that exactly one source is set, a
// text or a scenario.
int runCheck(const CheckCommand& command, std::ostream& out, std::ostream&) {
  if (command.text && !command.scenario.empty())
    throw std::invalid_argument("check takes a parameter text or --scenario, not both");
  if (!command.text && command.scenario.empty())
    throw std::invalid_argument("check needs a parameter text or --scenario FILE");
  if (!command.element.empty() && command.scenario.empty())
    throw std::invalid_argument("--element needs a scenario");
  // Owns the component's results until the function returns, also when a later step throws.
  TextChecks checks;
  if (command.text) {
    checks.addText(*command.text);
  } else {
    checks.addScenario(loadScenarioFile(command.scenario), command.element);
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
  // The output is already written by now; without --strict, warnings leave the status at 0.
  return command.strict && checks.warningCount() > 0 ? kExitWarnings : kExitOk;
}

}  // namespace trelvo::sim
