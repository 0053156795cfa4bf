// The exported element FMU's model description is the built one with its start attributes, its
// token and its default experiment replaced in place; everything else stays as the build wrote it.
#include "description/element_export.h"

#include <cstdlib>

#include "description/variables.h"
#include "description/description_parts.h"
#include "text/number_text.h"

namespace trelvo1::fmu {

namespace {

using trelvo::sim::numberToken;

// The value of the first attribute `name` at or after `from`, as [begin, end) in the text.
bool attributeAt(const std::string& xml, const std::string& name, std::size_t from,
                 std::size_t& begin, std::size_t& end) {
  const std::size_t at = xml.find(" " + name + "=\"", from);
  if (at == std::string::npos) return false;
  begin = at + name.size() + 3;
  end = xml.find('"', begin);
  return end != std::string::npos;
}

// Replaces the start attribute of the variable `name`: the first one after its name, which is on
// the variable's own element (FMI 3.0) or on its type element (FMI 2.0).
void setStart(std::string& xml, const std::string& name, const std::string& start) {
  const std::size_t at = xml.find("name=\"" + name + "\"");
  if (at == std::string::npos) throw std::invalid_argument("the FMU has no variable " + name);
  std::size_t begin = 0, end = 0;
  const std::size_t next = xml.find("name=\"", at + 1);
  if (!attributeAt(xml, "start", at, begin, end) || (next != std::string::npos && begin > next))
    throw std::invalid_argument("the variable " + name + " has no start value");
  xml.replace(begin, end - begin, start);
}

}  // namespace

ExportedElement exportedElement(std::string xml, int version, const std::vector<StartValue>& starts,
                                const trelvo::sim::SolverSettings& experiment,
                                const std::string& heading) {
  std::string lines;
  for (const StartValue& s : starts) {
    lines += startValueLine(s.name, s.values);
    if (!s.table) {
      setStart(xml, s.name, numberToken(s.values.front()));
    } else if (version == 3) {
      // An array's start gives every element; those beyond the points in use are 0.
      std::string list;
      for (std::size_t i = 0; i < kCurveCapacity; ++i)
        list += (i > 0 ? " " : "") + numberToken(i < s.values.size() ? s.values[i] : 0.0);
      setStart(xml, s.name, list);
    } else {
      for (std::size_t i = 0; i < s.values.size(); ++i)
        setStart(xml, s.name + "[" + std::to_string(i + 1) + "]", numberToken(s.values[i]));
    }
  }

  // The token names the start values and the version of the binary the description came with.
  const std::size_t root = xml.find("<fmiModelDescription");
  std::size_t begin = 0, end = 0;
  if (root == std::string::npos || !attributeAt(xml, "version", root, begin, end))
    throw std::invalid_argument("the model description names no version of its binary");
  const int binaryVersion = std::atoi(xml.substr(begin, end - begin).c_str());
  if (!attributeAt(xml, version == 3 ? "instantiationToken" : "guid", root, begin, end))
    throw std::invalid_argument("the model description has no instantiation token");
  xml.replace(begin, end - begin, instantiationToken(binaryVersion, lines));

  const std::size_t from = xml.find("  <DefaultExperiment");
  if (from == std::string::npos)
    throw std::invalid_argument("the model description has no default experiment");
  const std::size_t to = xml.find('\n', from);
  xml.replace(from, to + 1 - from,
              defaultExperiment(experiment.endTime, experiment.relativeTolerance,
                                experiment.outputInterval));
  return {xml, "# " + heading + "\n" + lines};
}

}  // namespace trelvo1::fmu
