// The network FMU's model description, written at export time from the scenario: its inputs and
// outputs as NetworkFmuInterface numbers them, the default experiment from its solver settings.
#include "generator/network_description.h"

#include <filesystem>
#include <sstream>

#include "generator/description_parts.h"
#include "generator/xml_text.h"
#include "text/number_text.h"

namespace trelvo1::fmu {

namespace {

namespace fs = std::filesystem;
using trelvo::sim::kNetworkLogCategories;
using trelvo::sim::kNetworkModelIdentifier;
using trelvo::sim::NetworkFmuInterface;
using trelvo::sim::numberToken;
using trelvo::sim::Scenario;

// A scenario without a title is named after its file: a path ending in two_mass.json gives
// "two_mass". The name is returned raw, so whoever puts it into an attribute has to escape it.
std::string modelName(const Scenario& s, const std::string& path) {
  return s.title.empty() ? fs::path(path).stem().string() : s.title;
}

// The fmu:: qualifier is needed: inside this unnamed namespace the bare name would find this
// one-parameter function first and hide the three-parameter one it forwards to.
std::string defaultExperiment(const Scenario& s) {
  return fmu::defaultExperiment(s.solver.endTime, s.solver.relativeTolerance,
                                s.solver.outputInterval);
}

// Both FMI versions take this element in the same form. The category names go in unescaped, so
// they must hold no XML markup characters.
std::string logCategories() {
  std::string out = "  <LogCategories>\n";
  for (const char* category : kNetworkLogCategories)
    out += "    <Category name=\"" + std::string(category) + "\"/>\n";
  return out + "  </LogCategories>\n";
}

std::string networkDescription3(const Scenario& s, const std::string& path,
                                const NetworkFmuInterface& face) {
  std::ostringstream out;
  // The FMI schema fixes the order of the child elements: CoSimulation, LogCategories,
  // DefaultExperiment, ModelVariables, ModelStructure. The token written here has to match the
  // scenario in the resources, or NetworkModel::create returns null.
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<fmiModelDescription fmiVersion=\"3.0\" modelName=\"" << escaped(modelName(s, path))
      << "\" instantiationToken=\"" << face.token
      << "\" description=\"A network of masses and translational rigidity elements, integrated "
         "inside the FMU\" generationTool=\"trelvo-sim\" variableNamingConvention=\"flat\">\n"
      << "  <CoSimulation modelIdentifier=\"" << kNetworkModelIdentifier
      << "\" canHandleVariableCommunicationStepSize=\"true\" hasEventMode=\"false\"/>\n"
      << logCategories() << defaultExperiment(s) << "  <ModelVariables>\n"
      << "    <Float64 name=\"time\" valueReference=\"" << NetworkFmuInterface::kTimeReference
      << "\" causality=\"independent\" variability=\"continuous\" description=\"Time\"/>\n";
  // Quantities and descriptions are escaped because they are free text inside attributes. FMI
  // requires a start value for an input.
  for (std::size_t i = 0; i < face.inputs.size(); ++i)
    out << "    <Float64 name=\"" << escaped(face.inputs[i].quantity) << "\" valueReference=\""
        << face.inputReference(i) << "\" description=\"" << escaped(face.inputs[i].description)
        << "\" causality=\"input\" variability=\"continuous\" start=\""
        << numberToken(face.inputs[i].start) << "\"/>\n";
  // An output is calculated during initialization, so FMI allows it no start value.
  for (std::size_t i = 0; i < face.outputs.size(); ++i)
    out << "    <Float64 name=\"" << escaped(face.outputs[i]) << "\" valueReference=\""
        << face.outputReference(i)
        << "\" causality=\"output\" variability=\"continuous\" initial=\"calculated\"/>\n";
  out << "  </ModelVariables>\n  <ModelStructure>\n";
  // FMI 3.0 names unknowns by value reference, so the time variable ahead of them shifts nothing.
  // The schema wants every Output before the first InitialUnknown, hence two loops. With no
  // dependencies attribute, an importer must assume that an output depends on all knowns.
  for (std::size_t i = 0; i < face.outputs.size(); ++i)
    out << "    <Output valueReference=\"" << face.outputReference(i) << "\"/>\n";
  for (std::size_t i = 0; i < face.outputs.size(); ++i)
    out << "    <InitialUnknown valueReference=\"" << face.outputReference(i) << "\"/>\n";
  out << "  </ModelStructure>\n</fmiModelDescription>\n";
  return out.str();
}

// The token goes out as the guid here, and time is not declared as a variable. The first input is
// therefore variable 1, which the indices in ModelStructure rely on.
std::string networkDescription2(const Scenario& s, const std::string& path,
                                const NetworkFmuInterface& face) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<fmiModelDescription fmiVersion=\"2.0\" modelName=\"" << escaped(modelName(s, path))
      << "\" guid=\"" << face.token
      << "\" description=\"A network of masses and translational rigidity elements, integrated "
         "inside the FMU\" generationTool=\"trelvo-sim\" variableNamingConvention=\"flat\""
         " numberOfEventIndicators=\"0\">\n"
      << "  <CoSimulation modelIdentifier=\"" << kNetworkModelIdentifier
      << "\" canHandleVariableCommunicationStepSize=\"true\"/>\n"
      << logCategories() << defaultExperiment(s) << "  <ModelVariables>\n";
  for (std::size_t i = 0; i < face.inputs.size(); ++i)
    out << "    <ScalarVariable name=\"" << escaped(face.inputs[i].quantity)
        << "\" valueReference=\"" << face.inputReference(i) << "\" description=\""
        << escaped(face.inputs[i].description)
        << "\" causality=\"input\" variability=\"continuous\">\n      <Real start=\""
        << numberToken(face.inputs[i].start) << "\"/>\n    </ScalarVariable>\n";
  // The empty Real element still has to be there, as it is what gives the variable its type.
  for (std::size_t i = 0; i < face.outputs.size(); ++i)
    out << "    <ScalarVariable name=\"" << escaped(face.outputs[i]) << "\" valueReference=\""
        << face.outputReference(i)
        << "\" causality=\"output\" variability=\"continuous\" initial=\"calculated\">\n"
        << "      <Real/>\n    </ScalarVariable>\n";
  out << "  </ModelVariables>\n  <ModelStructure>\n";
  // The 2.0 schema does not allow an empty Outputs or InitialUnknowns list, so without outputs
  // both are left out, while ModelStructure itself stays.
  if (!face.outputs.empty()) {
    // ModelStructure counts the variables from 1, in the order above.
    out << "    <Outputs>\n";
    // With two inputs and three outputs, the outputs get the indices 3, 4 and 5. A variable added
    // before or among them above would have to be counted here and in the loop below.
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

// Any version other than 3 gets the 2.0 description. The path serves only as a fallback for the
// name; the scenario file is not opened here.
std::string networkModelDescription(int version, const Scenario& scenario,
                                    const std::string& scenarioPath,
                                    const NetworkFmuInterface& face) {
  return version == 3 ? networkDescription3(scenario, scenarioPath, face)
                      : networkDescription2(scenario, scenarioPath, face);
}

}  // namespace trelvo1::fmu
