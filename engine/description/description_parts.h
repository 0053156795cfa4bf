// Parts that every model description of ours writes the same way: the units, with their SI base
// units, and the default experiment.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "description/xml_text.h"
#include "text/number_text.h"

namespace trelvo1::fmu {

// SI base-unit exponents (kg, m, s) of the units our variables use, by the names the component's
// catalogue writes in brackets.
struct BaseUnit {
  int kg, m, s;
};
inline const std::map<std::string, BaseUnit>& baseUnits() {
  static const std::map<std::string, BaseUnit> table = {
      {"m", {0, 1, 0}},   {"m/s", {0, 1, -1}}, {"m/s^2", {0, 1, -2}}, {"m/s^3", {0, 1, -3}},
      {"N", {1, 1, -2}},  {"N/m", {1, 0, -2}}, {"Ns/m", {1, 0, -1}},  {"s", {0, 0, 1}},
      {"kg", {1, 0, 0}},  {"J", {1, 2, -2}},   {"W", {1, 2, -3}},     {"1/m", {0, -1, 0}},
      {"s/m", {0, -1, 1}}};
  return table;
}

// <UnitDefinitions> with each of the units, the same element in FMI 3.0 and 2.0; nothing for
// none, since the list may not be empty.
inline std::string unitDefinitions(const std::set<std::string>& used) {
  if (used.empty()) return "";
  std::ostringstream out;
  out << "  <UnitDefinitions>\n";
  for (const std::string& unit : used) {
    const auto known = baseUnits().find(unit);
    out << "    <Unit name=\"" << escaped(unit) << "\">";
    if (known != baseUnits().end()) {
      out << "<BaseUnit";
      if (known->second.kg != 0) out << " kg=\"" << known->second.kg << "\"";
      if (known->second.m != 0) out << " m=\"" << known->second.m << "\"";
      if (known->second.s != 0) out << " s=\"" << known->second.s << "\"";
      out << "/>";
    }
    out << "</Unit>\n";
  }
  out << "  </UnitDefinitions>\n";
  return out.str();
}

// <DefaultExperiment> from 0 to stopTime (s), with the importer's relative tolerance and, when
// positive, its communication step (s); one line, which an export may replace whole.
inline std::string defaultExperiment(double stopTime, double tolerance, double stepSize) {
  using trelvo::sim::numberToken;
  std::string out = "  <DefaultExperiment startTime=\"0\" stopTime=\"" + numberToken(stopTime) +
                    "\" tolerance=\"" + numberToken(tolerance) + "\"";
  if (stepSize > 0.0) out += " stepSize=\"" + numberToken(stepSize) + "\"";
  return out + "/>\n";
}

}  // namespace trelvo1::fmu
