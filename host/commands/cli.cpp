// The command line: the commands' options gathered into one CLI11 parser, the chosen command run,
// and every failure turned into a message on err and an exit code; nothing propagates out of
// runMain.
#include "commands/cli.h"

#include <trelvo_commit.h>  // written by the build

#include <CLI/CLI.hpp>
#include <stdexcept>

#include "commands/catalogue_command.h"
#include "commands/check_command.h"
#include "commands/curve_command.h"
#include "commands/export_fmu_command.h"
#include "commands/run_command.h"
#include "commands/sweep_command.h"
#include "commands/terminal.h"
#include "element/component_library.h"
#include "output/interruption.h"
#include "output/replacing_file.h"
#include "scenario/scenario.h"
#include "solver/integrator.h"

namespace trelvo::sim {

namespace {

// Every command's options, filled in by the parser; the subcommand that was chosen is set.
struct CommandLine {
  RunCommand run;
  CurveCommand curve;
  SweepCommand sweep;
  CatalogueCommand catalogue;
  CheckCommand check;
  ExportFmuCommand exportFmu;
  CLI::App* curveApp = nullptr;
  CLI::App* sweepApp = nullptr;
  CLI::App* catalogueApp = nullptr;
  CLI::App* checkApp = nullptr;
  CLI::App* exportFmuApp = nullptr;
};

// The program's version and commit, and the component's that a run loads by default.
std::string versionText() {
  std::string text =
      std::string("trelvo-sim ") + TRELVO_SIM_VERSION + " (commit " + TRELVO_COMMIT + ")";
  const std::string path = defaultComponentPath();
  try {
    const ComponentLibrary component(path);
    text +=
        "\ncomponent " + path + " (version " + std::to_string(component.getVersionNumber()) + ")";
  } catch (const ComponentError& e) {
    text += "\ncomponent: " + std::string(e.what());
  }
  return text;
}

void addCommands(CLI::App& app, CommandLine& line) {
  app.set_version_flag("--version", versionText, "print the program's and the component's version");
  app.require_subcommand(0, 1);
  // Paths such as /work/x.toml are arguments, also on Windows (subcommands inherit this).
  app.allow_windows_style_options(false);
  addRunOptions(app, line.run);
  line.curveApp = addCurveCommand(app, line.curve);
  line.sweepApp = addSweepCommand(app, line.sweep);
  line.catalogueApp = addCatalogueCommand(app, line.catalogue);
  line.checkApp = addCheckCommand(app, line.check);
  line.exportFmuApp = addExportFmuCommand(app, line.exportFmu);
}

// The chosen command, or the run of a scenario without one.
int runChosen(const CLI::App& app, const CommandLine& line, std::ostream& out, std::ostream& err) {
  if (*line.curveApp) return runCurve(line.curve, out, err);
  if (*line.catalogueApp) return runCatalogue(line.catalogue, out);
  if (*line.checkApp) return runCheck(line.check, out, err);
  if (*line.sweepApp) return runSweepCommand(line.sweep, out, err);
  if (*line.exportFmuApp) return runExportFmu(line.exportFmu, out, err);
  if (line.run.scenario.empty()) {
    err << "trelvo-sim: a scenario file is needed\n" << app.help();
    return kExitUsage;
  }
  return runScenario(line.run, out, err);
}

}  // namespace

int runMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"trelvo-sim: runs the trelvo1 element in a small network of masses and springs"};
  app.name(args.empty() ? "trelvo-sim" : baseName(args[0]));
  CommandLine line;
  addCommands(app, line);

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  if (!reversed.empty()) reversed.pop_back();
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? kExitOk : kExitUsage;
  }

  // Ctrl-C and SIGTERM end the command through Interrupted, which leaves no .part behind.
  const InterruptCatcher stops;
  try {
    return runChosen(app, line, out, err);
  } catch (const Interrupted& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitInterrupted;
  } catch (const ScenarioError& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitUsage;
  } catch (const std::invalid_argument& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitUsage;
  } catch (const ComponentError& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitComponent;
  } catch (const OutputError& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitOutput;
  } catch (const SimulationError& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitSimulation;
  } catch (const std::exception& e) {
    err << "trelvo-sim: " << e.what() << '\n';
    return kExitSimulation;
  }
}

}  // namespace trelvo::sim
