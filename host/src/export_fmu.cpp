// The exported FMU is the built one with other start values: in modelDescription.xml, and in
// resources/start_values.txt, from which the FMU's binary takes the same values at instantiation
// (a model description's start values must be those of the binary). The archive is unpacked and
// packed again by cmake -E tar, run as an external program (TRELVO_CMAKE names another).
#include "export_fmu.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "cli.h"
#include "component_library.h"
#include "scenario.h"

namespace trelvo::sim {

namespace {

namespace fs = std::filesystem;

// Both the limit startValuesOf puts on a curve's points and the length to which runExportFmu pads
// a table for FMI 3.
constexpr std::size_t kTablePoints = 64;  // the FMU's capacity per characteristic

// One line of start_values.txt. A scalar has one number in values; a table column has one per
// curve point, and the table flag selects how modelDescription.xml is changed for it.
struct StartValue {
  std::string name;  // the FMU variable
  std::vector<double> values;
  bool table = false;  // a column of a characteristic's table
};

// Thrown by the helpers below with text meant for the user; runExportFmu turns it into a message
// and kExitOutput.
class ExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string shortest(double v) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v);
  return std::string(text, result.ptr);
}

// True only if the whole token is a number: "12.5" is, while "12.5a" stops at the "a" and is then
// taken for a name. An empty token or one with a leading "+" or blank is no number either.
bool plainNumber(const std::string& token, double& value) {
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

// An empty name means that --element was not given, which is enough only for a scenario with
// exactly one element. The result refers into the scenario, which must outlive it.
const ScenarioElement& chooseElement(const Scenario& scenario, const std::string& name) {
  if (!name.empty()) {
    const ScenarioElement* e = scenario.element(name);
    if (e == nullptr) throw ExportError("the scenario has no element '" + name + "'");
    return *e;
  }
  if (scenario.elements.size() != 1)
    throw ExportError("the scenario has " + std::to_string(scenario.elements.size()) +
                      " elements: name one with --element");
  return scenario.elements.front();
}

// The FMU counterpart of each setting of the element.
std::vector<StartValue> startValuesOf(const Scenario& scenario, const ScenarioElement& element) {
  // A positional text carries no keywords that could be matched to the FMU's variable names.
  if (element.parameterText)
    throw ExportError("element '" + element.name +
                      "': export-fmu takes the parameters from a table of keywords, not from a "
                      "positional text");
  std::vector<StartValue> starts;
  for (const ParameterSetting& s : element.settings) {
    double value = 0.0;
    // The number is tried first, so a token that reads as a number is not looked up among the
    // curves or quantities.
    if (plainNumber(s.token, value)) {
      starts.push_back({s.keyword, {value}});
      continue;
    }
    const std::string where =
        "element '" + element.name + "', " + s.keyword + " = \"" + s.token + "\": ";
    if (s.keyword == "FSTFCH" || s.keyword == "FFRCCH") {
      const HostCurve* curve = nullptr;
      // The loop does not stop at a match: of several curves with the same name the last one
      // counts. The search for quantities below works the same way.
      for (const HostCurve& c : scenario.curves)
        if (c.name == s.token) curve = &c;
      if (curve == nullptr) throw ExportError(where + "no curve of that name");
      if (curve->holdEnds)
        throw ExportError(where +
                          "the FMU's tables continue their end segments; this curve "
                          "holds its ends");
      if (curve->x.size() > kTablePoints)
        throw ExportError(where + "the FMU's tables hold at most 64 points");
      // FSTFCH is tabulated over DS, FFRCCH over DV. An FSTFCH curve of 3 points gives
      // FSTFCH_POINTS = 3 and the columns FSTFCH_DS and FSTFCH_F with 3 values each.
      const std::string axis = s.keyword == "FSTFCH" ? "_DS" : "_DV";
      starts.push_back({s.keyword + "_POINTS", {static_cast<double>(curve->x.size())}});
      starts.push_back({s.keyword + axis, curve->x, true});
      starts.push_back({s.keyword + "_F", curve->y, true});
      continue;
    }
    const HostQuantity* quantity = nullptr;
    for (const HostQuantity& q : scenario.quantities)
      if (q.name == s.token) quantity = &q;
    if (quantity == nullptr)
      throw ExportError(where + "neither a plain number nor a quantity of the scenario");
    // A start value is a single number, so only a constant quantity can supply it. A constant
    // named for FEXT passes too and becomes the start value of that input.
    if (quantity->kind != HostQuantity::Kind::Constant)
      throw ExportError(where + (s.keyword == "FEXT"
                                     ? "FEXT is the FMU's input of that name: connect this "
                                       "quantity to it in the importing tool"
                                     : "a fixed parameter in the FMU, and this quantity changes "
                                       "in time"));
    starts.push_back({s.keyword, {quantity->value}});
  }
  return starts;
}

// Replaces the start attribute of the variable `name`: the first one after its name, which is on
// the variable's own element (FMI 3.0) or on its type element (FMI 2.0).
void setStart(std::string& xml, const std::string& name, const std::string& start) {
  const std::size_t at = xml.find("name=\"" + name + "\"");
  if (at == std::string::npos) throw ExportError("the FMU has no variable " + name);
  const std::size_t attribute = xml.find("start=\"", at);
  // The next name attribute bounds the search. Without it, a variable that has no start value
  // would have its neighbour's overwritten.
  const std::size_t next = xml.find("name=\"", at + 1);
  if (attribute == std::string::npos || (next != std::string::npos && attribute > next))
    throw ExportError("the variable " + name + " has no start value");
  // 7 is the length of start=" so from is the first character of the value; only the text between
  // the quotes is replaced.
  const std::size_t from = attribute + 7;
  const std::size_t to = xml.find('"', from);
  xml.replace(from, to - from, start);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// A status other than 0 ends the export; the exception unwinds through runExportFmu, whose Cleanup
// then removes the stage folder.
void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw ExportError("failed: " + command);
}

}  // namespace

// Only declares the options. Parsing writes into command later, through the references bound here,
// so command must still exist then.
CLI::App* addExportFmuCommand(CLI::App& app, ExportFmuCommand& command) {
  CLI::App* sub = app.add_subcommand(
      "export-fmu", "write the FMU with a scenario element's parameters as its start values");
  sub->add_option("scenario", command.scenario, "scenario file (TOML)")->required();
  sub->add_option("--element", command.element, "the element of the scenario");
  sub->add_option("-o,--output", command.output, "the FMU to write")->required();
  sub->add_option("--fmi", command.version, "FMI version, 3 or 2")
      ->check(CLI::IsMember({2, 3}))
      ->capture_default_str();
  sub->add_option("--fmu", command.fmu,
                  "the FMU to start from (default: fmi/trelvo1.fmu or fmi/trelvo1-fmi2.fmu "
                  "beside this program)");
  sub->add_flag("-q,--quiet", command.quiet, "no summary");
  return sub;
}

// The scenario is read and every setting translated before anything is written, so a setting that
// cannot be exported leaves no trace on disk. Exceptions other than the two caught at the end pass
// to the caller.
int runExportFmu(const ExportFmuCommand& command, std::ostream& out, std::ostream& err) {
  try {
    const Scenario scenario = loadScenarioFile(command.scenario);
    const ScenarioElement& element = chooseElement(scenario, command.element);
    const std::vector<StartValue> starts = startValuesOf(scenario, element);

    // A path given with --fmu takes precedence, but the version still decides below how tables are
    // written, so --fmi has to match that file.
    const std::string source =
        command.fmu.empty() ? programDirectory() + (command.version == 3 ? "fmi/trelvo1.fmu"
                                                                         : "fmi/trelvo1-fmi2.fmu")
                            : command.fmu;
    if (!fs::exists(source)) throw ExportError("no FMU at " + source);
    const char* cmakeVariable = std::getenv("TRELVO_CMAKE");
    const std::string cmake = cmakeVariable != nullptr ? cmakeVariable : "cmake";

    const fs::path stage =
        fs::temp_directory_path() / ("trelvo-sim-export-" + std::to_string(std::random_device{}()));
    fs::create_directories(stage);
    // Removes the stage on return and on a throw alike. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    struct Cleanup {
      fs::path path;
      ~Cleanup() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
      }
    } cleanup{stage};
    // tar unpacks into its current directory, hence the chdir into the stage; a relative source
    // path would then be looked up there, so it is made absolute first.
    run(quoted(cmake) + " -E chdir " + quoted(stage.string()) + " " + quoted(cmake) +
        " -E tar xf " + quoted(fs::absolute(source).string()));

    const fs::path descriptionPath = stage / "modelDescription.xml";
    std::string xml;
    {
      std::ifstream in(descriptionPath, std::ios::binary);
      if (!in) throw ExportError(source + " holds no modelDescription.xml");
      std::stringstream text;
      text << in.rdbuf();
      xml = text.str();
    }
    fs::create_directories(stage / "resources");
    std::ofstream values(stage / "resources" / "start_values.txt", std::ios::binary);
    values << "# start values of element '" << element.name << "' of " << command.scenario << "\n";
    for (const StartValue& s : starts) {
      values << s.name;
      for (double v : s.values) values << ' ' << shortest(v);
      values << '\n';
      if (!s.table) {
        setStart(xml, s.name, shortest(s.values.front()));
      } else if (command.version == 3) {
        // In FMI 3.0 a column is one array variable whose start lists all its elements: 3 points
        // are followed by 61 zeros, and the _POINTS variable tells how many count.
        std::string list;
        for (std::size_t i = 0; i < kTablePoints; ++i)
          list += (i > 0 ? " " : "") + shortest(i < s.values.size() ? s.values[i] : 0.0);
        setStart(xml, s.name, list);
      } else {
        // In FMI 2.0 each element is a scalar variable of its own, numbered from 1, such as
        // FSTFCH_DS[1]. Elements beyond the curve's last point keep the start values of the source
        // FMU.
        for (std::size_t i = 0; i < s.values.size(); ++i)
          setStart(xml, s.name + "[" + std::to_string(i + 1) + "]", shortest(s.values[i]));
      }
    }
    // Flushes the file before the stage is packed; otherwise the archive could receive it
    // incomplete. The block below does the same for the XML by its scope.
    values.close();
    {
      std::ofstream outXml(descriptionPath, std::ios::binary);
      outXml << xml;
      if (!outXml) throw ExportError("cannot write " + descriptionPath.string());
    }

    // Only the top level is listed, as tar descends into folders itself. Bare names put
    // modelDescription.xml at the root of the archive, where FMI requires it.
    std::string entries;
    for (const auto& entry : fs::directory_iterator(stage))
      entries += " " + quoted(entry.path().filename().string());
    const fs::path target = fs::absolute(command.output);
    std::error_code ignored;
    // The source is already unpacked, so the output may be the same file as the source. Removing
    // it first keeps an old FMU from passing for the new one if packing fails.
    fs::remove(target, ignored);
    run(quoted(cmake) + " -E chdir " + quoted(stage.string()) + " " + quoted(cmake) +
        " -E tar cf " + quoted(target.string()) + " --format=zip" + entries);
    // The summary counts entries, not numbers: a curve adds three, however many points it has.
    if (!command.quiet)
      out << "fmu        " << command.output << " (FMI " << command.version << ".0, element '"
          << element.name << "', " << starts.size() << " start values)\n";
    return kExitOk;
  } catch (const ExportError& e) {
    err << "trelvo-sim export-fmu: " << e.what() << '\n';
    return kExitOutput;
  } catch (const fs::filesystem_error& e) {
    err << "trelvo-sim export-fmu: " << e.what() << '\n';
    return kExitOutput;
  }
}

}  // namespace trelvo::sim
