// The network FMU's model description, written at export time from the scenario: its inputs,
// outputs and parameters as NetworkFmuInterface numbers them, with their units and descriptions,
// and the default experiment from its solver settings.
#include "description/network_description.h"

#include <filesystem>
#include <set>
#include <sstream>

#include "description/description_parts.h"
#include "description/xml_text.h"
#include "text/number_text.h"

namespace trelvo1::fmu {

namespace {

namespace fs = std::filesystem;
using trelvo::sim::kNetworkLogCategories;
using trelvo::sim::kNetworkModelIdentifier;
using trelvo::sim::NetworkFmuInterface;
using trelvo::sim::numberToken;
using trelvo::sim::Scenario;

// A scenario without a title is named after its file: "rigs/stop.toml" gives "stop". The result is
// plain text, and both writers escape it as they put it into the attribute.
std::string modelName(const Scenario& s, const std::string& path) {
  return s.title.empty() ? fs::path(path).stem().string() : s.title;
}

// The fmu:: qualifier is needed: inside this unnamed namespace the plain name finds this
// one-argument function first and hides the shared one that takes three numbers. An output
// interval that is not positive leaves the step size out.
std::string defaultExperiment(const Scenario& s) {
  return fmu::defaultExperiment(s.solver.endTime, s.solver.relativeTolerance,
                                s.solver.outputInterval);
}

// The category names go in unescaped, so they must hold no character that XML reserves.
std::string logCategories() {
  std::string out = "  <LogCategories>\n";
  for (const char* category : kNetworkLogCategories)
    out += "    <Category name=\"" + std::string(category) + "\"/>\n";
  return out + "  </LogCategories>\n";
}

// The units of the time and of every variable that has one.
std::string units(const NetworkFmuInterface& face) {
  // Seconds are in from the start, so the list is never empty even for a network whose variables
  // have no units. The set drops duplicates and sorts, so the order of the variables does not
  // change this part of the text. A unit that a variable names below must be defined here, which
  // is why all three lists are walked.
  std::set<std::string> used = {"s"};
  for (const auto& input : face.inputs)
    if (!input.unit.empty()) used.insert(input.unit);
  for (const auto& output : face.outputs)
    if (!output.unit.empty()) used.insert(output.unit);
  for (const auto& parameter : face.parameters)
    if (!parameter.unit.empty()) used.insert(parameter.unit);
  return unitDefinitions(used);
}

// Brings its own leading space, so it can follow another attribute directly; a variable without a
// unit gets no attribute at all rather than an empty one.
std::string unitAttribute(const std::string& unit) {
  return unit.empty() ? "" : " unit=\"" + escaped(unit) + "\"";
}

// name, value reference and description, the attributes every variable begins with.
std::string named(const std::string& name, uint32_t reference, const std::string& description) {
  // Both texts can come from the scenario and are escaped. The caller must write the space before
  // this and the rest of the element after it.
  return "name=\"" + escaped(name) + "\" valueReference=\"" + std::to_string(reference) +
         "\" description=\"" + escaped(description) + "\"";
}

const char* const kTimeDescription = "Simulation time [s]";

std::string networkDescription3(const Scenario& s, const std::string& path,
                                const NetworkFmuInterface& face) {
  std::ostringstream out;
  // The schema fixes the order of the child elements: interface type, units, log categories,
  // default experiment, variables, structure. Readers that validate reject another order. The
  // token goes in as it is, without escaping.
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<fmiModelDescription fmiVersion=\"3.0\" modelName=\"" << escaped(modelName(s, path))
      << "\" instantiationToken=\"" << face.token
      << "\" description=\"A network of masses and translational rigidity elements, integrated "
         "inside the FMU\" generationTool=\"trelvo-sim\" variableNamingConvention=\"flat\">\n"
      << "  <CoSimulation modelIdentifier=\"" << kNetworkModelIdentifier
      << "\" canHandleVariableCommunicationStepSize=\"true\" hasEventMode=\"false\"/>\n"
      << units(face) << logCategories() << defaultExperiment(s) << "  <ModelVariables>\n"
      << "    <Float64 " << named("time", NetworkFmuInterface::kTimeReference, kTimeDescription)
      << " causality=\"independent\" variability=\"continuous\" unit=\"s\"/>\n";
  // FMI demands a start value of every input, so one is written even when nothing connects to it.
  for (std::size_t i = 0; i < face.inputs.size(); ++i)
    out << "    <Float64 "
        << named(face.inputs[i].quantity, face.inputReference(i), face.inputs[i].description)
        << " causality=\"input\" variability=\"continuous\"" << unitAttribute(face.inputs[i].unit)
        << " start=\"" << numberToken(face.inputs[i].start) << "\"/>\n";
  // An output that is calculated initially may not carry a start value, so none is written here.
  for (std::size_t i = 0; i < face.outputs.size(); ++i)
    out << "    <Float64 "
        << named(face.outputs[i].label, face.outputReference(i), face.outputs[i].description)
        << " causality=\"output\" variability=\"continuous\" initial=\"calculated\""
        << unitAttribute(face.outputs[i].unit) << "/>\n";
  // Fixed parameters can be set until initialization ends and not afterwards, so each needs a
  // start value for importers that leave it alone.
  for (std::size_t i = 0; i < face.parameters.size(); ++i)
    out << "    <Float64 "
        << named(face.parameters[i].name(), face.parameterReference(i),
                 face.parameters[i].description)
        << " causality=\"parameter\" variability=\"fixed\""
        << unitAttribute(face.parameters[i].unit) << " start=\""
        << numberToken(face.parameters[i].start) << "\"/>\n";
  out << "  </ModelVariables>\n  <ModelStructure>\n";
  // Here the structure names variables by value reference, so the order in which they were written
  // above does not matter. With no dependencies attribute, an importer must assume that an output
  // depends on every known.
  for (std::size_t i = 0; i < face.outputs.size(); ++i)
    out << "    <Output valueReference=\"" << face.outputReference(i) << "\"/>\n";
  for (std::size_t i = 0; i < face.outputs.size(); ++i)
    out << "    <InitialUnknown valueReference=\"" << face.outputReference(i) << "\"/>\n";
  out << "  </ModelStructure>\n</fmiModelDescription>\n";
  return out.str();
}

std::string networkDescription2(const Scenario& s, const std::string& path,
                                const NetworkFmuInterface& face) {
  std::ostringstream out;
  // The token is the same text as in the 3.0 description, but 2.0 calls its attribute guid. Units,
  // log categories and default experiment come from the same helpers in both versions.
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<fmiModelDescription fmiVersion=\"2.0\" modelName=\"" << escaped(modelName(s, path))
      << "\" guid=\"" << face.token
      << "\" description=\"A network of masses and translational rigidity elements, integrated "
         "inside the FMU\" generationTool=\"trelvo-sim\" variableNamingConvention=\"flat\""
         " numberOfEventIndicators=\"0\">\n"
      << "  <CoSimulation modelIdentifier=\"" << kNetworkModelIdentifier
      << "\" canHandleVariableCommunicationStepSize=\"true\"/>\n"
      << units(face) << logCategories() << defaultExperiment(s) << "  <ModelVariables>\n";
  // In 2.0 the unit and the start value belong to the nested Real element, not to the variable. No
  // time variable is written in this version, so the first input is variable 1, which the indices
  // in the structure rely on.
  for (std::size_t i = 0; i < face.inputs.size(); ++i)
    out << "    <ScalarVariable "
        << named(face.inputs[i].quantity, face.inputReference(i), face.inputs[i].description)
        << " causality=\"input\" variability=\"continuous\">\n      <Real"
        << unitAttribute(face.inputs[i].unit) << " start=\"" << numberToken(face.inputs[i].start)
        << "\"/>\n    </ScalarVariable>\n";
  for (std::size_t i = 0; i < face.outputs.size(); ++i)
    out << "    <ScalarVariable "
        << named(face.outputs[i].label, face.outputReference(i), face.outputs[i].description)
        << " causality=\"output\" variability=\"continuous\" initial=\"calculated\">\n"
        << "      <Real" << unitAttribute(face.outputs[i].unit) << "/>\n    </ScalarVariable>\n";
  for (std::size_t i = 0; i < face.parameters.size(); ++i)
    out << "    <ScalarVariable "
        << named(face.parameters[i].name(), face.parameterReference(i),
                 face.parameters[i].description)
        << " causality=\"parameter\" variability=\"fixed\">\n      <Real"
        << unitAttribute(face.parameters[i].unit) << " start=\""
        << numberToken(face.parameters[i].start) << "\"/>\n    </ScalarVariable>\n";
  out << "  </ModelVariables>\n  <ModelStructure>\n";
  // The 2.0 schema wants at least one entry in each of these lists, so a network without outputs
  // writes neither list.
  if (!face.outputs.empty()) {
    // ModelStructure counts the variables from 1, in the order above.
    out << "    <Outputs>\n";
    // The inputs come first, so with 3 inputs the first output has index 4 and the second 5. A
    // variable added before the outputs above must be counted here and in the loop below.
    for (std::size_t i = 0; i < face.outputs.size(); ++i)
      out << "      <Unknown index=\"" << face.inputs.size() + i + 1 << "\"/>\n";
    out << "    </Outputs>\n    <InitialUnknowns>\n";
    for (std::size_t i = 0; i < face.outputs.size(); ++i)
      out << "      <Unknown index=\"" << face.inputs.size() + i + 1 << "\"/>\n";
    out << "    </InitialUnknowns>\n";
  }
  out << "  </ModelStructure>\n</fmiModelDescription>\n";
  return out.str();
}

}  // namespace

// Any version other than 3 gets the 2.0 description.
std::string networkModelDescription(int version, const Scenario& scenario,
                                    const std::string& scenarioPath,
                                    const NetworkFmuInterface& face) {
  return version == 3 ? networkDescription3(scenario, scenarioPath, face)
                      : networkDescription2(scenario, scenarioPath, face);
}

}  // namespace trelvo1::fmu
