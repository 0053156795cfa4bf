// The explorer page's module: the element, its checker and its static characteristic, compiled
// to WebAssembly with the very code that trelvo-sim check and curve run. The page's worker calls
// these C functions with UTF-8 texts and reads back UTF-8 texts (JSON) and doubles; nothing here
// keeps anything between calls but the last reply.
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "check/check_report.h"
#include "check/text_checks.h"
#include "element/component_library.h"
#include "element/element_catalogue.h"
#include "element/units.h"
#include "run/characteristic.h"
#include "run/simulation.h"
#include "scenario/scenario.h"
#include "text/number_text.h"

namespace {

using Json = nlohmann::ordered_json;

// The last reply, valid until the next call of any function here.
std::string lastReply;
// The last characteristic's columns, one after the other, each as long as the sweep.
std::vector<double> lastColumns;

const char* reply(std::string text) {
  lastReply = std::move(text);
  return lastReply.c_str();
}

// Tokens and names are bytes as the user typed them, not necessarily UTF-8.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

const char* failure(const std::exception& e) { return reply(dump(Json{{"error", e.what()}})); }

trelvo::sim::Catalogue linkedCatalogue() {
  const trelvo::sim::ComponentLibrary component(trelvo::sim::ComponentLibrary::linkedIn(),
                                                "trelvo1");
  return trelvo::sim::Catalogue::read(component);
}

// Test values that the page gives names nothing else serves: {"values": [{name, value}],
// "curves": [{name, x, y}]}, a constant quantity and a curve (continued along its end segments)
// each, as a scenario's [[quantity]] and [[curve]] tables would give them.
void addTestNames(const Json& names, trelvo::sim::CharacteristicOptions& options) {
  for (const Json& v : names.value("values", Json::array())) {
    trelvo::sim::HostQuantity q;
    q.name = v.at("name").get<std::string>();
    q.value = v.at("value").get<double>();
    options.quantities.push_back(std::move(q));
  }
  for (const Json& c : names.value("curves", Json::array())) {
    trelvo::sim::HostCurve curve;
    curve.name = c.at("name").get<std::string>();
    curve.x = c.at("x").get<std::vector<double>>();
    curve.y = c.at("y").get<std::vector<double>>();
    if (curve.x.size() < 2 || curve.x.size() != curve.y.size())
      throw std::invalid_argument("the test curve '" + curve.name +
                                  "' needs as many forces as positions, at least 2");
    for (std::size_t i = 1; i < curve.x.size(); ++i)
      if (!(curve.x[i] > curve.x[i - 1]))
        throw std::invalid_argument("the test curve '" + curve.name +
                                    "' must increase strictly from point to point");
    options.curves.push_back(std::move(curve));
  }
}

}  // namespace

extern "C" {

// What trelvo-sim check --json writes for the text, less its line end, or {"error": ...}.
const char* trelvo_explorer_check(const char* text) {
  try {
    trelvo::sim::TextChecks checks;
    checks.addText(text == nullptr ? "" : text);
    std::ostringstream json;
    trelvo::sim::printCheckJson(checks, false, "", json);
    std::string written = json.str();
    if (!written.empty() && written.back() == '\n') written.pop_back();
    return reply(std::move(written));
  } catch (const std::exception& e) {
    return failure(e);
  }
}

// The element's own tables, as its catalogue gives them: {"parameters": [{keyword, description,
// unit, default, lowest, highest}], "outputs": [{keyword, description, unit}]}.
const char* trelvo_explorer_tables() {
  try {
    Json parameters = Json::array();
    for (int i = 0; i < Trelvo1InspectParameterCount(); ++i) {
      const Trelvo1ParameterInfo info = trelvo::sim::parameterInfo(i);
      parameters.push_back({{"position", i + 1},
                            {"keyword", info.keyword},
                            {"description", info.description},
                            {"unit", trelvo::sim::entryUnit(info.keyword, info.description)},
                            {"default", info.defaultValue},
                            {"lowest", info.lowest},
                            {"highest", info.highest}});
    }
    Json outputs = Json::array();
    for (const trelvo::sim::CatalogueEntry& entry : linkedCatalogue().outputs)
      outputs.push_back({{"keyword", entry.name},
                         {"description", entry.description},
                         {"unit", trelvo::sim::entryUnit(entry.name, entry.description)}});
    return reply(dump(Json{{"parameters", parameters}, {"outputs", outputs}}));
  } catch (const std::exception& e) {
    return failure(e);
  }
}

// A scenario file's elements with their positional parameter texts, as trelvo-sim puts them in
// order, and the names it serves: {"title", "elements": [{name, text, warnings}], "quantities",
// "curves"}, or {"error": ...}.
const char* trelvo_explorer_scenario(const char* toml, const char* file) {
  try {
    const trelvo::sim::Scenario scenario =
        trelvo::sim::parseScenario(toml == nullptr ? "" : toml, file == nullptr ? "" : file);
    const trelvo::sim::Catalogue catalogue = linkedCatalogue();
    Json elements = Json::array();
    for (const trelvo::sim::ScenarioElement& element : scenario.elements)
      elements.push_back({{"name", element.name},
                          {"text", trelvo::sim::parameterText(element, catalogue)},
                          {"warnings", element.warnings}});
    Json quantities = Json::array(), curves = Json::array();
    for (const trelvo::sim::HostQuantity& q : scenario.quantities) quantities.push_back(q.name);
    for (const trelvo::sim::HostCurve& c : scenario.curves) curves.push_back(c.name);
    return reply(dump(Json{{"title", scenario.title},
                           {"elements", elements},
                           {"quantities", quantities},
                           {"curves", curves}}));
  } catch (const std::exception& e) {
    return failure(e);
  }
}

// The static characteristic of trelvo-sim curve. The request is JSON: {text, sweep ("DS" or
// "DV"), from, to, points, ds, dv, outputs, minStep, and optionally scenario (a scenario file's
// text, whose quantities and curves serve the text's names), element (the instance name) and
// names (test values for the names that nothing else serves)}.
// The reply is {"columns": [...], "points": n, "messages": [{code, text}]} with the columns'
// values at trelvo_explorer_columns(), or {"error": ...}.
const char* trelvo_explorer_characteristic(const char* request) {
  try {
    const Json r = Json::parse(request == nullptr ? "{}" : request);
    trelvo::sim::CharacteristicOptions options;
    const trelvo::sim::ComponentLibrary component(trelvo::sim::ComponentLibrary::linkedIn(),
                                                  "trelvo1");
    options.component = &component;
    options.parameterText = r.value("text", std::string());
    options.sweep = r.value("sweep", std::string("DS")) == "DV"
                        ? trelvo::sim::CharacteristicOptions::Sweep::VelocityDifference
                        : trelvo::sim::CharacteristicOptions::Sweep::PositionDifference;
    options.from = r.value("from", options.from);
    options.to = r.value("to", options.to);
    options.points = r.value("points", options.points);
    options.fixedPositionDifference = r.value("ds", 0.0);
    options.fixedVelocityDifference = r.value("dv", 0.0);
    options.minimumStep = r.value("minStep", options.minimumStep);
    if (r.contains("outputs")) options.outputs = r.at("outputs").get<std::vector<std::string>>();
    if (r.contains("element")) options.instanceName = r.at("element").get<std::string>();
    if (r.contains("scenario")) {
      const trelvo::sim::Scenario scenario =
          trelvo::sim::parseScenario(r.at("scenario").get<std::string>(), "scenario");
      options.quantities = scenario.quantities;
      options.curves = scenario.curves;
    }
    if (r.contains("names")) addTestNames(r.at("names"), options);
    if (options.points > 1000000) throw std::invalid_argument("at most 1000000 points");
    const trelvo::sim::CharacteristicTable table = trelvo::sim::sweepCharacteristic(options);
    const std::size_t n = table.rows.size();
    lastColumns.assign(table.columns.size() * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < table.columns.size(); ++c)
        lastColumns[c * n + i] = table.rows[i][c];
    Json messages = Json::array();
    for (const trelvo::sim::HostMessage& m : table.messages)
      messages.push_back({{"code", m.code}, {"text", m.text}});
    return reply(dump(Json{{"columns", table.columns}, {"points", n}, {"messages", messages}}));
  } catch (const std::exception& e) {
    lastColumns.clear();
    return failure(e);
  }
}

// The columns of the last characteristic, one after the other.
const double* trelvo_explorer_columns() { return lastColumns.data(); }

// A characteristic's table as trelvo-sim curve -o writes it: the columns' names (a JSON array),
// then a row per point with each number the shortest text that reads back as the same double.
// `values` holds the columns one after the other, each `points` long.
const char* trelvo_explorer_csv(const char* columns, const double* values, int points) {
  try {
    const auto names =
        Json::parse(columns == nullptr ? "[]" : columns).get<std::vector<std::string>>();
    std::string csv;
    for (std::size_t c = 0; c < names.size(); ++c) csv += (c == 0 ? "" : ",") + names[c];
    csv += '\n';
    const std::size_t n = points > 0 ? static_cast<std::size_t>(points) : 0;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t c = 0; c < names.size(); ++c)
        csv += (c == 0 ? "" : ",") + trelvo::sim::numberToken(values[c * n + i]);
      csv += '\n';
    }
    return reply(std::move(csv));
  } catch (const std::exception& e) {
    return failure(e);
  }
}

}  // extern "C"
