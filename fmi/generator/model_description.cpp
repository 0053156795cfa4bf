// Writes the FMU's modelDescription.xml, FMI 3.0 or 2.0, from the variable table, which the
// component's own parameter and output tables fill.
//   trelvo1_model_description 3|2 OUTPUT.xml
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "description/description_parts.h"
#include "description/variables.h"
#include "description/xml_text.h"
#include "text/number_text.h"
#include "trelvo1.h"

namespace fmu = trelvo1::fmu;
using fmu::Role;
using fmu::Variable;

namespace {

using fmu::escaped;

using trelvo::sim::numberToken;

// Gathers the units in a set, so a unit shared by several variables is passed on once and the
// order doesn't depend on the table's order. Variables with an empty unit add nothing.
std::string unitDefinitions() {
  std::set<std::string> used;
  for (const Variable& v : fmu::variables())
    if (!v.unit.empty()) used.insert(v.unit);
  return fmu::unitDefinitions(used);
}

// The plain element has no scenario: a second of it, at the reference host's default tolerance,
// in steps of a millisecond. An exported FMU carries its scenario's.
std::string defaultExperiment() { return fmu::defaultExperiment(1.0, 1e-6, 1e-3); }

// Both formats carry this same token: writeFmi3 puts it in instantiationToken, writeFmi2 in guid.
std::string token() { return fmu::instantiationToken(GetVersionNumber(), ""); }

// The returned word also steers the model structure: whatever maps to "output" here is listed
// there under the outputs and the initial unknowns. That is how the state and its derivative get
// in, beside the plain outputs. Callers compare the text with strcmp, since comparing the pointers
// would not be reliable.
const char* causalityOf(const Variable& v) {
  switch (v.role) {
    case Role::Time:
      return "independent";
    case Role::Parameter:
    case Role::CurvePoints:
    case Role::CurveColumn:
      return "parameter";
    case Role::Input:
      return "input";
    case Role::State:
    case Role::Derivative:
    case Role::Output:
      return "output";
    case Role::EventIndicator:
      return "local";
  }
  // Reached only by a value outside the cases above. With no default case, a compiler that checks
  // enum switches can point out a newly added Role.
  return "local";
}

bool isParameter(const Variable& v) { return std::strcmp(causalityOf(v), "parameter") == 0; }

// What DF and DV depend on, for the directional derivatives: DF on DS, the pin velocities and the
// external force through the element's laws, DV = V1 - V2 with constant coefficients.
struct Dependency {
  // A value reference as in the variable table, never a position; dependencyAttributes turns it
  // into what the chosen format expects.
  uint32_t reference;
  const char* kind;
};
// An empty result means that nothing is declared for the variable, not that it depends on nothing.
std::vector<Dependency> dependenciesOf(const Variable& v) {
  // An input's reference is the base plus its enumerator, so the Input enumerators must keep the
  // order in which the table numbers the inputs.
  const uint32_t v1 = fmu::kInputReference + static_cast<uint32_t>(fmu::Input::V1);
  const uint32_t v2 = fmu::kInputReference + static_cast<uint32_t>(fmu::Input::V2);
  const uint32_t fext = fmu::kInputReference + static_cast<uint32_t>(fmu::Input::FEXT);
  if (v.role == Role::Derivative) return {{v1, "constant"}, {v2, "constant"}};
  // Among the plain outputs only DF is described; the others fall through to the empty list.
  if (v.role == Role::Output && v.index == fmu::known().df)
    return {{v1, "dependent"},
            {v2, "dependent"},
            {fext, "dependent"},
            {fmu::kStateReference, "dependent"}};
  return {};
}

// The dependencies and their kinds as attributes, each reference written by `name`.
template <typename Name>
std::string dependencyAttributes(const Variable& v, Name name) {
  const std::vector<Dependency> list = dependenciesOf(v);
  // Leaves both attributes out altogether. In FMI an absent list means a possible dependence on
  // every known, while an empty one would claim there is none.
  if (list.empty()) return "";
  std::string references, kinds;
  for (const Dependency& d : list) {
    // The two lists are built in step, because FMI pairs them by position: the derivative gets two
    // references and "constant constant". The separator goes in front of each entry except the
    // first.
    references += (references.empty() ? "" : " ") + name(d.reference);
    // The std::string conversion is needed, since two plain character pointers can't be added.
    kinds += (kinds.empty() ? "" : " ") + std::string(d.kind);
  }
  return " dependencies=\"" + references + "\" dependenciesKind=\"" + kinds + "\"";
}

// The reference is passed in rather than read from v, because in 2.0 one array variable is written
// as several scalars with a reference each.
std::string commonAttributes(const Variable& v, uint32_t reference) {
  std::ostringstream out;
  out << " name=\"" << escaped(v.name) << "\" valueReference=\"" << reference << "\" description=\""
      << escaped(v.description) << "\" causality=\"" << causalityOf(v) << "\"";
  if (isParameter(v)) out << " variability=\"fixed\"";
  // FMI allows no start value beside initial="calculated", so the table must leave hasStart unset
  // for these three roles.
  if (v.role == Role::State || v.role == Role::Derivative || v.role == Role::Output)
    out << " initial=\"calculated\"";
  return out.str();
}

std::string typeAttributes(const Variable& v, bool withStart, double start) {
  std::ostringstream out;
  if (!v.unit.empty()) out << " unit=\"" << escaped(v.unit) << "\"";
  if (v.hasRange)
    out << " min=\"" << numberToken(v.min) << "\" max=\"" << numberToken(v.max) << "\"";
  if (withStart) out << " start=\"" << numberToken(start) << "\"";
  return out.str();
}

// --- FMI 3.0 ---

void writeFmi3(std::ostream& out) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<fmiModelDescription fmiVersion=\"3.0\" modelName=\"trelvo1\""
      << " instantiationToken=\"" << token() << "\""
      << " description=\"Translational rigidity element: a nonlinear spring and damper between "
         "two translational pins\""
      << " version=\"" << GetVersionNumber() << "\" generationTool=\"trelvo1\""
      << " variableNamingConvention=\"flat\">\n"
      << "  <ModelExchange modelIdentifier=\"trelvo1\" needsCompletedIntegratorStep=\"true\""
      << " providesDirectionalDerivatives=\"true\"/>\n"
      << "  <CoSimulation modelIdentifier=\"trelvo1\""
      << " canHandleVariableCommunicationStepSize=\"true\" providesDirectionalDerivatives=\"true\""
      << "/>\n"
      << unitDefinitions() << "  <LogCategories>\n";
  for (const char* category : fmu::kLogCategories)
    out << "    <Category name=\"" << category << "\"/>\n";
  out << "  </LogCategories>\n" << defaultExperiment() << "  <ModelVariables>\n";
  for (const Variable& v : fmu::variables()) {
    const char* element = v.integer ? "Int32" : "Float64";
    out << "    <" << element << commonAttributes(v, v.valueReference);
    // 3.0 names the state by value reference here, whereas writeFmi2 gives its position.
    if (v.role == Role::Derivative) out << " derivative=\"" << fmu::kStateReference << "\"";
    // Integers bypass typeAttributes: their bounds and start are fixed here, and the table's unit,
    // range and start are not used. The element is closed on the spot, so no Dimension is ever
    // written for one.
    if (v.integer) {
      out << " min=\"0\" max=\"" << fmu::kCurveCapacity << "\" start=\"0\"/>\n";
      continue;
    }
    out << typeAttributes(v, v.hasStart, v.start);
    // An array stays a single variable in 3.0, with its length in a nested Dimension; a size of 1
    // gives a self-closing scalar.
    if (v.size > 1)
      out << ">\n      <Dimension start=\"" << v.size << "\"/>\n    </" << element << ">\n";
    else
      out << "/>\n";
  }
  out << "  </ModelVariables>\n  <ModelStructure>\n";
  auto reference = [](uint32_t r) { return std::to_string(r); };
  for (const Variable& v : fmu::variables())
    if (std::strcmp(causalityOf(v), "output") == 0)
      out << "    <Output valueReference=\"" << v.valueReference << "\""
          << dependencyAttributes(v, reference) << "/>\n";
  // The derivative is also among the outputs above, but 3.0 wants it declared again as a state
  // derivative. The table must hold kDerivativeReference, as the lookup's result is dereferenced
  // directly.
  out << "    <ContinuousStateDerivative valueReference=\"" << fmu::kDerivativeReference << "\""
      << dependencyAttributes(*fmu::findVariable(fmu::kDerivativeReference), reference) << "/>\n";
  for (const Variable& v : fmu::variables())
    if (std::strcmp(causalityOf(v), "output") == 0)
      out << "    <InitialUnknown valueReference=\"" << v.valueReference << "\"/>\n";
  for (const Variable& v : fmu::variables())
    if (v.role == Role::EventIndicator)
      out << "    <EventIndicator valueReference=\"" << v.valueReference << "\"/>\n";
  out << "  </ModelStructure>\n</fmiModelDescription>\n";
}

// --- FMI 2.0: scalars only, so each curve column becomes kCurveCapacity scalars ---

struct Scalar {
  // Points into the table from fmu::variables(), which must therefore outlive the scalars.
  const Variable* variable;
  std::size_t element;
  std::string name;
  uint32_t reference;
};

std::vector<Scalar> fmi2Scalars() {
  std::vector<Scalar> out;
  for (const Variable& v : fmu::variables()) {
    if (v.size == 1) {
      out.push_back({&v, 0, v.name, v.valueReference});
      continue;
    }
    // Names count from 1 while elements count from 0: a variable c of size 3 becomes c[1], c[2]
    // and c[3], with references for elements 0, 1 and 2.
    for (std::size_t e = 0; e < v.size; ++e)
      out.push_back(
          {&v, e, v.name + "[" + std::to_string(e + 1) + "]", fmu::fmi2ElementReference(v, e)});
  }
  return out;
}

void writeFmi2(std::ostream& out) {
  const std::vector<Scalar> scalars = fmi2Scalars();
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<fmiModelDescription fmiVersion=\"2.0\" modelName=\"trelvo1\""
      << " guid=\"" << token() << "\""
      << " description=\"Translational rigidity element: a nonlinear spring and damper between "
         "two translational pins\""
      << " version=\"" << GetVersionNumber() << "\" generationTool=\"trelvo1\""
      << " variableNamingConvention=\"structured\" numberOfEventIndicators=\""
      << fmu::kEventIndicatorCount << "\">\n"
      << "  <ModelExchange modelIdentifier=\"trelvo1\" providesDirectionalDerivative=\"true\"/>\n"
      << "  <CoSimulation modelIdentifier=\"trelvo1\""
      << " canHandleVariableCommunicationStepSize=\"true\" providesDirectionalDerivative=\"true\""
      << "/>\n"
      << unitDefinitions() << "  <LogCategories>\n";
  for (const char* category : fmu::kLogCategories)
    out << "    <Category name=\"" << category << "\"/>\n";
  out << "  </LogCategories>\n" << defaultExperiment() << "  <ModelVariables>\n";
  std::size_t stateIndex = 0;
  std::vector<std::size_t> outputs;
  std::size_t derivativeIndex = 0;
  std::map<uint32_t, std::size_t> indexOf;  // of the scalars, by value reference
  // References must be unique among the scalars, or a later one would replace an earlier position.
  for (std::size_t i = 0; i < scalars.size(); ++i) indexOf[scalars[i].reference] = i + 1;
  // Writes a dependency as its position, as 2.0 requires. A reference that is not among the
  // scalars makes at() throw.
  auto indexName = [&indexOf](uint32_t r) { return std::to_string(indexOf.at(r)); };
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    const Scalar& s = scalars[i];
    const Variable& v = *s.variable;
    const std::size_t index = i + 1;  // ModelStructure counts from 1
    // The state must come before its derivative in the table, because the derivative attribute
    // below is written in this same pass. With the state at i = 4, the derivative gets
    // derivative="5".
    if (v.role == Role::State) stateIndex = index;
    if (v.role == Role::Derivative) derivativeIndex = index;
    if (std::strcmp(causalityOf(v), "output") == 0) outputs.push_back(index);
    // commonAttributes takes the name from the variable, so a copy carries the element's name and
    // the shared table stays unchanged.
    Variable named = v;
    named.name = s.name;
    out << "    <ScalarVariable" << commonAttributes(named, s.reference);
    if (v.role == Role::EventIndicator) out << " variability=\"continuous\"";
    out << ">\n";
    if (v.integer) {
      out << "      <Integer min=\"0\" max=\"" << fmu::kCurveCapacity << "\" start=\"0\"/>\n";
    } else {
      out << "      <Real" << typeAttributes(v, v.hasStart, v.start);
      if (v.role == Role::Derivative) out << " derivative=\"" << stateIndex << "\"";
      out << "/>\n";
    }
    out << "    </ScalarVariable>\n";
  }
  out << "  </ModelVariables>\n  <ModelStructure>\n    <Outputs>\n";
  // The stored positions count from 1, hence the step back by one to reach the scalar.
  for (std::size_t index : outputs)
    out << "      <Unknown index=\"" << index << "\""
        << dependencyAttributes(*scalars[index - 1].variable, indexName) << "/>\n";
  out << "    </Outputs>\n    <Derivatives>\n      <Unknown index=\"" << derivativeIndex << "\""
      << dependencyAttributes(*fmu::findVariable(fmu::kDerivativeReference), indexName)
      << "/>\n    </Derivatives>\n    <InitialUnknowns>\n";
  for (std::size_t index : outputs) out << "      <Unknown index=\"" << index << "\"/>\n";
  out << "    </InitialUnknowns>\n  </ModelStructure>\n</fmiModelDescription>\n";
}

}  // namespace

int main(int argc, char** argv) {
  // The count is tested first, so argv[1] is read only when it exists.
  if (argc != 3 || (std::strcmp(argv[1], "3") != 0 && std::strcmp(argv[1], "2") != 0)) {
    std::cerr << "usage: trelvo1_model_description 3|2 OUTPUT.xml\n";
    return 1;
  }
  // Binary mode keeps each newline a single character on Windows too, so the bytes are the same on
  // every platform.
  std::ofstream out(argv[2], std::ios::binary);
  if (!out) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  if (argv[1][0] == '3')
    writeFmi3(out);
  else
    writeFmi2(out);
  // Closing flushes what is still buffered, so a write that fails late, as on a full disk, shows
  // in the stream state tested next.
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
