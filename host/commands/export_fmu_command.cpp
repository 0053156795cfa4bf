// The exported FMU is the built one with other start values: in modelDescription.xml, and in
// resources/start_values.txt, from which the FMU's binary takes the same values at instantiation
// (a model description's start values must be those of the binary). The archive is unpacked and
// packed again by cmake -E tar, run as an external program (TRELVO_CMAKE names another) with its
// arguments passed as they are, never through a shell.
//
// With --co-simulation the FMU is the scenario itself: the network binary, which carries the
// component and our solver, its model description written here from the scenario's inputs and
// signals, and the scenario text in the resources, from which the binary sets up the same run.
#include "commands/export_fmu_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "commands/element_checks.h"
#include "commands/exit_codes.h"
#include "description/element_export.h"
#include "description/network_description.h"
#include "element/component_library.h"
#include "output/interruption.h"
#include "output/replacing_file.h"
#include "output/report.h"
#include "run/network_fmu_interface.h"
#include "run/simulation.h"
#include "scenario/scenario.h"
#include "text/nearest_name.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace trelvo::sim {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTablePoints = 64;  // the FMU's capacity per characteristic

using trelvo1::fmu::StartValue;

class ExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The FMU or its binaries are not where the build puts them: the build has not made them yet.
class NotBuiltError : public ExportError {
 public:
  explicit NotBuiltError(const std::string& what)
      : ExportError(what +
                    "; ./scripts/package-fmus builds the FMUs with their Linux and Windows "
                    "binaries (the linux preset's full build, cmake --build --preset "
                    "linux, builds them with the Linux binary alone)") {}
};

// The checks of the elements' texts that the FMU will carry; the number of warnings printed.
bool plainNumber(const std::string& token, double& value) {
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

// The element of --element, or the scenario's only one; a mistake of the command line names the
// elements there are.
const ScenarioElement& chooseElement(const Scenario& scenario, const std::string& name) {
  std::vector<std::string> names;
  for (const ScenarioElement& e : scenario.elements) names.push_back(e.name);
  std::string listed;
  for (const std::string& n : names) listed += (listed.empty() ? "" : ", ") + n;
  if (!name.empty()) {
    const ScenarioElement* e = scenario.element(name);
    if (e == nullptr)
      throw std::invalid_argument("--element " + name + ": the scenario has no element '" + name +
                                  "'" + didYouMean(name, names) + " (its elements: " + listed +
                                  ")");
    return *e;
  }
  if (scenario.elements.size() != 1)
    throw std::invalid_argument(
        "the scenario has " + std::to_string(scenario.elements.size()) +
        " elements; name the one to export with --element" +
        (listed.empty() ? std::string() : " (its elements: " + listed + ")"));
  return scenario.elements.front();
}

// The place of the FMU, checked before anything is unpacked or written: an archive takes the
// place of a file as the CSV does (a read-only one only with --force), a folder must be new or
// empty, and either must lie in a folder that exists and can be written.
void checkTarget(const ExportFmuCommand& command) {
  const std::string& target = command.output;
  std::error_code ignored;
  if (command.directory) {
    if (fs::exists(target, ignored) && !fs::is_directory(target, ignored))
      throw ExportError("cannot write " + target + ": it exists and is not a folder");
    if (fs::is_directory(target, ignored) && !fs::is_empty(target, ignored))
      throw ExportError(target + " exists and is not empty");
  } else {
    OutputOptions outputs;
    outputs.force = command.force;
    try {
      requireWritablePlace(target, outputs);
    } catch (const OutputError& e) {
      throw ExportError(e.what());
    }
  }
  const fs::path folder = fs::path(target).parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ignored))
    throw ExportError("cannot write " + target + ": the folder " + folder.string() +
                      " does not exist");
#if !defined(_WIN32)
  if (access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
    throw ExportError("cannot write " + target + ": the folder " +
                      (folder.empty() ? std::string(".") : folder.string()) +
                      " cannot be written (" + std::generic_category().message(errno) + ")");
#endif
}

// The FMU counterpart of each setting of the element.
std::vector<StartValue> startValuesOf(const Scenario& scenario, const ScenarioElement& element) {
  if (element.parameterText)
    throw ExportError("element '" + element.name +
                      "': export-fmu takes the parameters from a table of keywords, not from a "
                      "positional text");
  std::vector<StartValue> starts;
  for (const ParameterSetting& s : element.settings) {
    double value = 0.0;
    if (plainNumber(s.token, value)) {
      starts.push_back({s.keyword, {value}});
      continue;
    }
    const std::string where =
        "element '" + element.name + "', " + s.keyword + " = \"" + s.token + "\": ";
    if (s.keyword == "FSTFCH" || s.keyword == "FFRCCH") {
      const HostCurve* curve = nullptr;
      for (const HostCurve& c : scenario.curves)
        if (c.name == s.token) curve = &c;
      if (curve == nullptr) throw ExportError(where + "no curve of that name");
      if (curve->holdEnds)
        throw ExportError(where +
                          "the FMU's tables continue their end segments; this curve "
                          "holds its ends");
      if (curve->x.size() > kTablePoints)
        throw ExportError(where + "the FMU's tables hold at most 64 points");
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

#if defined(_WIN32)
// One argument as the C runtime's command-line parser reads it back.
std::string windowsArgument(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
  std::string out = "\"";
  std::size_t slashes = 0;
  for (const char c : a) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') slashes = 2 * slashes + 1;
    out.append(slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(2 * slashes, '\\');
  return out + "\"";
}
#endif

// Runs a program with these arguments in the folder `directory` and waits for it; throws unless it
// exits with 0, with what the program said on its standard error in place of its own words (a
// "CMake Error: ..." means nothing to a user of trelvo-sim). Not through cmake -E chdir, which
// joins the command's words and splits them again.
void runProgram(const std::vector<std::string>& arguments, const fs::path& directory,
                const std::string& doing) {
  std::string shown;
  for (const std::string& a : arguments) shown += (shown.empty() ? "" : " ") + a;
  const PrivateFolder logs;
  const std::string log = logs.file("program.log");
  auto failed = [&](const std::string& how) {
    std::ifstream in(log);
    std::string said, line;
    while (std::getline(in, line)) {
      // "CMake Error: Cannot open output file ...": the reason, without the program's banner.
      const auto colon = line.find("Error: ");
      if (colon != std::string::npos) line.erase(0, colon + 7);
      if (!line.empty()) said += (said.empty() ? "" : "; ") + line;
    }
    return ExportError(doing + " failed (" + how + ")" + (said.empty() ? "" : ": " + said));
  };
#if defined(_WIN32)
  std::string line;
  for (const std::string& a : arguments) line += (line.empty() ? "" : " ") + windowsArgument(a);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::string folder = directory.string();
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process))
    throw ExportError(doing + " failed: cannot start " + arguments.front());
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (code != 0) throw failed(shown + " exited with " + std::to_string(code));
#else
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0)
    throw ExportError(doing + " failed: cannot start " + arguments.front() + " (" +
                      std::generic_category().message(started) + ")");
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw failed("lost " + arguments.front());
  if (interruptRequested()) throw Interrupted("interrupted while " + doing);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw failed(shown + (WIFEXITED(status)
                              ? " exited with " + std::to_string(WEXITSTATUS(status))
                              : " ended by signal " + std::to_string(WTERMSIG(status))));
#endif
}

std::string cmakeProgram() {
  const char* cmakeVariable = std::getenv("TRELVO_CMAKE");
  return cmakeVariable != nullptr ? cmakeVariable : "cmake";
}

// A folder of its own under the temporary folder, removed with this object.
struct Stage {
  fs::path path;
  Stage()
      : path(fs::temp_directory_path() /
             ("trelvo-sim-export-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(path);
  }
  ~Stage() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;
};

// The staged FMU as an archive at `target`, or copied into the folder `target`. The archive is
// packed beside its target and takes its place when complete, as every output of trelvo-sim does:
// a device or a pipe is written to, never removed or renamed over.
void deliver(const fs::path& stage, const std::string& target, bool directory,
             const OutputOptions& outputs) {
  if (directory) {
    const fs::path folder = fs::absolute(target);
    if (fs::exists(folder) && !fs::is_empty(folder))
      throw ExportError(target + " exists and is not empty");
    // Entry by entry: one recursive copy into the folder fails on Windows once the folder exists.
    fs::create_directories(folder);
    for (const auto& entry : fs::recursive_directory_iterator(stage)) {
      const fs::path to = folder / fs::relative(entry.path(), stage);
      if (entry.is_directory())
        fs::create_directories(to);
      else
        fs::copy_file(entry.path(), to);
    }
    return;
  }
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(stage))
    entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  ReplacingFile archive(target, outputs);
  const std::string packed = fs::absolute(archive.openForProgram()).string();
  std::vector<std::string> command = {cmakeProgram(), "-E", "tar", "cf", packed, "--format=zip"};
  command.insert(command.end(), entries.begin(), entries.end());
  runProgram(command, stage, "packing " + target);
  try {
    archive.commit();
  } catch (const OutputError& e) {
    throw ExportError(e.what());
  }
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ExportError("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw ExportError("cannot write " + path.string());
}

// --- the network FMU ---

OutputOptions outputsOf(const ExportFmuCommand& command) {
  OutputOptions outputs;
  outputs.force = command.force;
  return outputs;
}

int exportNetwork(const ExportFmuCommand& command, std::ostream& out, std::ostream& err) {
  const std::string text = readScenarioText(command.scenario);
  const Scenario scenario = parseScenario(text, command.scenario);
  const std::size_t warnings = checkAndPrint(scenario, err);
  if (refusedUnderStrict(command.strict, warnings, err)) return kExitWarnings;
  std::vector<std::string> inputs;
  try {
    inputs = inputQuantities(scenario, command.keepInside);
  } catch (const std::invalid_argument& e) {
    throw ExportError(std::string("--keep: ") + e.what());
  }
  // The run the FMU will make, set up once here: a scenario the FMU could not run fails now,
  // with the scenario's own messages, and not later inside an importing tool.
  const SharedComponent component(command.componentPath.empty() ? defaultComponentPath()
                                                                : command.componentPath);
  RunOptions options;
  options.shared = &component;
  { const Simulation trial(scenario, options); }
  const NetworkFmuInterface face = networkFmuInterface(scenario, text, inputs, component);

  const std::string fmi = "fmi" + std::to_string(command.version);
  const fs::path binaries =
      command.binaries.empty()
          ? fs::path(programFile("fmi/network/" + fmi, TRELVO_INSTALLED_NETWORK_DIR "/" + fmi))
          : fs::path(command.binaries);
  struct Platform {
    const char* file;
    const char* folder3;
    const char* folder2;
  };
  const Platform platforms[] = {{"trelvo1_network.so", "x86_64-linux", "linux64"},
                                {"trelvo1_network.dll", "x86_64-windows", "win64"}};
  const Stage stage;
  int packed = 0;
  for (const Platform& p : platforms) {
    const fs::path binary = binaries / p.file;
    if (!fs::exists(binary)) continue;
    const fs::path folder =
        stage.path / "binaries" / (command.version == 3 ? p.folder3 : p.folder2);
    fs::create_directories(folder);
    fs::copy_file(binary, folder / p.file);
    ++packed;
  }
  if (packed == 0) {
    if (command.binaries.empty())
      throw NotBuiltError("no network FMU binary in " + binaries.string());
    throw ExportError("no network FMU binary in " + binaries.string());
  }
  // The licences of what the binaries hold (the maths library's) go with them.
  if (fs::is_directory(binaries / "licenses")) {
    fs::create_directories(stage.path / "documentation" / "licenses");
    fs::copy(binaries / "licenses", stage.path / "documentation" / "licenses",
             fs::copy_options::recursive);
  }
  writeText(
      stage.path / "modelDescription.xml",
      trelvo1::fmu::networkModelDescription(command.version, scenario, command.scenario, face));
  fs::create_directories(stage.path / "resources");
  writeText(stage.path / "resources" / kScenarioResource, text);
  std::string inputLines;
  for (const std::string& input : inputs) inputLines += input + "\n";
  writeText(stage.path / "resources" / kInputsResource, inputLines);
  deliver(stage.path, command.output, command.directory, outputsOf(command));
  if (!command.quiet)
    out << "fmu        " << command.output << " (FMI " << command.version << ".0 Co-Simulation, "
        << scenario.nodes.size() << (scenario.nodes.size() == 1 ? " node, " : " nodes, ")
        << scenario.elements.size()
        << (scenario.elements.size() == 1 ? " element, " : " elements, ") << face.inputs.size()
        << " inputs, " << face.outputs.size() << " outputs, " << face.parameters.size()
        << " parameters)\n"
        << checkSummary(warnings) << '\n';
  return kExitOk;
}

}  // namespace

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
                  "the FMU to start from, an archive or an unpacked folder (default: "
                  "the trelvo1.fmu or trelvo1-fmi2.fmu that came with this program)");
  sub->add_flag("--co-simulation", command.coSimulation,
                "the whole scenario as a Co-Simulation FMU that integrates its network");
  sub->add_option("--keep", command.keepInside,
                  "with --co-simulation: a quantity that keeps its time function inside instead "
                  "of becoming an input (repeatable)");
  sub->add_option("--binaries", command.binaries,
                  "with --co-simulation: the folder of the network binaries (default: "
                  "the fmi3 or fmi2 network binaries that came with this program)");
  sub->add_option("--component", command.componentPath,
                  "with --co-simulation: the component that checks the scenario");
  sub->add_flag("--directory", command.directory,
                "write the FMU unpacked, into the folder given by --output");
  sub->add_flag("--strict", command.strict,
                "write nothing when the check of the elements' parameters warns (exit status 5)");
  sub->add_flag("--force", command.force,
                "replace a read-only FMU (keeping its mode) instead of refusing");
  sub->add_flag("-q,--quiet", command.quiet, "no summary");
  return sub;
}

int runExportFmu(const ExportFmuCommand& command, std::ostream& out, std::ostream& err) {
  try {
    checkTarget(command);
    if (command.coSimulation) return exportNetwork(command, out, err);
    if (!command.keepInside.empty() || !command.binaries.empty() || !command.componentPath.empty())
      throw ExportError("--keep, --binaries and --component go with --co-simulation");
    const Scenario scenario = loadScenarioFile(command.scenario);
    const ScenarioElement& element = chooseElement(scenario, command.element);
    const std::size_t warnings = checkAndPrint(scenario, err, element.name);
    if (refusedUnderStrict(command.strict, warnings, err)) return kExitWarnings;
    const std::vector<StartValue> starts = startValuesOf(scenario, element);

    const std::string packed = command.version == 3 ? "trelvo1.fmu" : "trelvo1-fmi2.fmu";
    const std::string source =
        command.fmu.empty()
            ? programFile("fmi/" + packed, TRELVO_INSTALLED_DATA_DIR "/fmu/" + packed)
            : command.fmu;
    if (!fs::exists(source)) {
      if (command.fmu.empty()) throw NotBuiltError("no FMU at " + source);
      throw ExportError("no FMU at " + source);
    }
    const Stage stage;
    // An unpacked FMU is copied; with --directory the export then needs no cmake at all.
    if (fs::is_directory(source))
      fs::copy(source, stage.path, fs::copy_options::recursive);
    else
      runProgram({cmakeProgram(), "-E", "tar", "xf", fs::absolute(source).string()}, stage.path,
                 "unpacking " + source);

    const fs::path descriptionPath = stage.path / "modelDescription.xml";
    if (!fs::exists(descriptionPath)) throw ExportError(source + " holds no modelDescription.xml");
    trelvo1::fmu::ExportedElement exported;
    try {
      exported = trelvo1::fmu::exportedElement(
          readText(descriptionPath.string()), command.version, starts, scenario.solver,
          "start values of element '" + element.name + "' of " + command.scenario);
    } catch (const std::invalid_argument& e) {
      throw ExportError(source + ": " + e.what());
    }
    fs::create_directories(stage.path / "resources");
    writeText(stage.path / "resources" / "start_values.txt", exported.startValues);
    writeText(descriptionPath, exported.modelDescription);
    deliver(stage.path, command.output, command.directory, outputsOf(command));
    if (!command.quiet)
      out << "fmu        " << command.output << " (FMI " << command.version << ".0, element '"
          << element.name << "', " << starts.size() << " start values)\n"
          << checkSummary(warnings) << '\n';
    return kExitOk;
  } catch (const NotBuiltError& e) {
    err << "trelvo-sim export-fmu: " << e.what() << '\n';
    return kExitNotBuilt;
  } catch (const ExportError& e) {
    err << "trelvo-sim export-fmu: " << e.what() << '\n';
    return kExitOutput;
  } catch (const fs::filesystem_error& e) {
    err << "trelvo-sim export-fmu: " << e.what() << '\n';
    return kExitOutput;
  }
}

}  // namespace trelvo::sim
