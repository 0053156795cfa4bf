// The catalogue command: the entries read one by one through ListNodeInfo2, then printed.
#include "commands/catalogue_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands/exit_codes.h"
#include "element/component_library.h"
#include "element/element_catalogue.h"
#include "element/units.h"

namespace trelvo::sim {

namespace {

// The catalogue as JSON: {"component", "version", "pins", "parameters", "outputs"}, each entry
// with its name, description, unit ("" for none) and (parameters) position and default text.
void printCatalogueJson(const Catalogue& catalogue, const std::string& componentPath, int version,
                        std::ostream& out) {
  // ordered_json keeps the keys in the order they are inserted here; the plain json type would
  // sort them.
  nlohmann::ordered_json j{{"component", componentPath}, {"version", version}};
  // Set to an array explicitly, so that a catalogue without pins still prints [] instead of
  // dropping the key.
  j["pins"] = nlohmann::ordered_json::array();
  for (const auto& pin : catalogue.pins)
    j["pins"].push_back(
        {{"name", pin.name}, {"description", pin.description}, {"nature", pin.nature}});
  j["parameters"] = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < catalogue.parameters.size(); ++i) {
    const auto& p = catalogue.parameters[i];
    j["parameters"].push_back({{"position", i + 1},
                               {"name", p.name},
                               {"description", p.description},
                               {"unit", entryUnit(p.name, p.description)},
                               {"default", p.defaultText}});
  }
  j["outputs"] = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < catalogue.outputs.size(); ++i) {
    const auto& o = catalogue.outputs[i];
    j["outputs"].push_back({{"index", i + 1},
                            {"name", o.name},
                            {"description", o.description},
                            {"unit", entryUnit(o.name, o.description)}});
  }
  // dump builds the whole string before the stream gets any of it, so an exception from it, such
  // as for text that is not valid UTF-8, leaves out untouched.
  out << j.dump(2) << '\n';
}

}  // namespace

// The options are bound to command by reference and written during parsing, so command must
// outlive the parse. The app owns the returned subcommand, which the caller tests to see whether
// it was chosen.
CLI::App* addCatalogueCommand(CLI::App& app, CatalogueCommand& command) {
  CLI::App* sub =
      app.add_subcommand("catalogue", "list the element's pins, parameters and outputs");
  sub->add_option("--component", command.component, "the component library");
  sub->add_flag("--json", command.json, "as JSON");
  return sub;
}

int runCatalogue(const CatalogueCommand& command, std::ostream& out) {
  ComponentLibrary component(command.component.empty() ? defaultComponentPath()
                                                       : command.component);
  // Read completely before anything is printed, so a failure here leaves no partial list on out.
  const Catalogue catalogue = Catalogue::read(component);
  if (command.json) {
    printCatalogueJson(catalogue, component.path(), component.getVersionNumber(), out);
    return kExitOk;
  }
  // Shared by the three tables below. snprintf writes at most 255 characters and a NUL into it,
  // which bounds each row.
  char line[256];
  out << "component " << component.path() << " (version " << component.getVersionNumber()
      << ")\n\npins\n";
  for (const auto& pin : catalogue.pins) {
    // The widths are minimums: a longer name shifts the rest of its row and is not cut. The
    // description comes last and needs no padding.
    std::snprintf(line, sizeof line, "  %-10s %-16s %s\n", pin.name.c_str(), pin.nature.c_str(),
                  pin.description.c_str());
    out << line;
  }
  out << "\nparameters (in the order of the parameter text)\n";
  for (std::size_t i = 0; i < catalogue.parameters.size(); ++i) {
    const auto& p = catalogue.parameters[i];
    // Counted from 1, as in the JSON, so the first parameter shows as 1 padded to two places. The
    // string entryUnit returns stays alive until the full expression ends, so its c_str() is valid
    // throughout the call.
    std::snprintf(line, sizeof line, "  %2zu %-10s %-5s default %-4s %s\n", i + 1, p.name.c_str(),
                  entryUnit(p.name, p.description).c_str(), p.defaultText.c_str(),
                  p.description.c_str());
    out << line;
  }
  out << "\noutputs\n";
  for (const auto& o : catalogue.outputs) {
    // Outputs are listed without a number here; their index appears only in the JSON.
    std::snprintf(line, sizeof line, "  %-10s %-6s %s\n", o.name.c_str(),
                  entryUnit(o.name, o.description).c_str(), o.description.c_str());
    out << line;
  }
  return kExitOk;
}

}  // namespace trelvo::sim
