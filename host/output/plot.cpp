// Running gnuplot. Paths go into the script as single-quoted gnuplot strings, where only the quote
// itself needs doubling.
#include "output/plot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
extern char** environ;
#endif

#include "output/interruption.h"
#include "text/number_text.h"

namespace trelvo::sim {

namespace {

// What the program gave exit() with, out of what std::system returns.
int exitStatus(int status) {
#if defined(_WIN32)
  return status;
#else
  return WIFEXITED(status) ? WEXITSTATUS(status) : status;
#endif
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

#if defined(_WIN32)
std::string shellQuoted(const std::string& text) { return "\"" + text + "\""; }
#endif

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The widest key entry, in characters: the right margin makes room for it and its sample line.
std::size_t longestTitle(const PlotRequest& request) {
  std::size_t longest = 0;
  for (const PlotPanel& panel : request.panels)
    for (const PlotSeries& series : panel.series) longest = std::max(longest, series.title.size());
  return longest;
}

}  // namespace

std::string withUnit(const std::string& label, const std::string& unit) {
  return unit.empty() ? label : label + " [" + unit + "]";
}

std::string gnuplotProgram() {
  const char* configured = std::getenv("TRELVO_GNUPLOT");
  return configured != nullptr && *configured != '\0' ? configured : "gnuplot";
}

std::string gnuplotScript(const PlotRequest& request) {
  const int panels = static_cast<int>(request.panels.size());
  const int height = 120 + 230 * panels;
  std::ostringstream gp;
  // Plain text: keywords such as FSTFCH_VAL are names, not subscripts.
  gp << "set terminal pngcairo noenhanced size 1100," << height << " font 'Sans,9'\n";
  gp << "set output " << quoted(request.pngPath) << "\n";
  gp << "set datafile separator ','\n";
  gp << "set grid\n";
  gp << "set key outside right top\n";
  // Room for the longest key entry after its sample line, so that no entry is cut at the edge.
  gp << "set lmargin 14\nset rmargin " << std::max<std::size_t>(24, longestTitle(request) + 10)
     << "\n";
  // A log axis would run on to the next full decade: it ends where the data end.
  if (request.logX) gp << "set logscale x\nset autoscale xfix\n";
  gp << "set multiplot layout " << panels << ",1 title " << quoted(request.title) << "\n";
  for (int p = 0; p < panels; ++p) {
    const PlotPanel& panel = request.panels[static_cast<std::size_t>(p)];
    gp << (panel.logY ? "set logscale y\nset format y '%.0e'\n"
                      : "unset logscale y\nset format y '% g'\n");
    gp << "set ylabel " << quoted(panel.yLabel) << "\n";
    gp << "set xlabel " << quoted(p + 1 == panels ? request.xLabel : std::string()) << "\n";
    gp << "plot ";
    for (std::size_t s = 0; s < panel.series.size(); ++s) {
      const PlotSeries& series = panel.series[s];
      // Empty fields and, on a log axis, values that are not positive are left out.
      auto column = [&](int c) {
        const std::string y = "$" + std::to_string(c);
        return panel.logY ? "(" + y + " > 0 ? " + y + " : NaN)"
                          : "(valid(" + std::to_string(c) + ") ? " + y + " : NaN)";
      };
      std::string columns = std::to_string(series.xColumn) + ":" + column(series.yColumn);
      if (series.y2Column > 0) columns += ":" + column(series.y2Column);
      gp << (s == 0 ? "" : ", \\\n     ") << quoted(series.dataFile) << " using " << columns
         << (series.header ? " every ::1" : "") << " with " << series.style << " title "
         << quoted(series.title);
    }
    gp << "\n";
  }
  gp << "unset multiplot\n";
  return gp.str();
}

namespace {

// gnuplot on the script, its standard error into the log; its exit status. A stop from outside
// while it draws ends it and throws Interrupted.
int runGnuplot(const std::string& scriptPath, const std::string& logPath,
               const std::string& target) {
  const std::string stopped =
      "interrupted while drawing " + target + "; " + target + " kept as it was";
#if defined(_WIN32)
  const std::string command =
      shellQuoted(gnuplotProgram()) + " " + shellQuoted(scriptPath) + " 2> " + shellQuoted(logPath);
  const int status = std::system(command.c_str());
  if (interruptRequested()) throw Interrupted(stopped);
  return status;
#else
  const std::string program = gnuplotProgram();
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(scriptPath.c_str()),
                          nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t child = 0;
  const int started =
      posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0)
    throw PlotError("cannot start gnuplot (" + program + ": " +
                    std::generic_category().message(started) +
                    "); is it installed (Debian package gnuplot-nox)?");
  int status = 0;
  bool ended = false;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) break;
    // Ctrl-C on a terminal reaches gnuplot too; a stop sent to us alone ends it here.
    if (interruptRequested() && !ended) {
      kill(child, SIGTERM);
      ended = true;
    }
  }
  const bool killed =
      WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM);
  if (interruptRequested() || killed) throw Interrupted(stopped);
  return status;
#endif
}

}  // namespace

void drawPlot(const PlotRequest& request) {
  const PrivateFolder folder;
  ReplacingFile picture(request.pngPath, request.output);
  PlotRequest staged = request;
  // The picture's place can be written, before gnuplot is asked.
  staged.pngPath = picture.openForProgram();
  int own = 0;
  for (PlotPanel& panel : staged.panels)
    for (PlotSeries& series : panel.series) {
      if (series.points.empty()) continue;
      series.dataFile = folder.file("series" + std::to_string(++own) + ".csv");
      std::ofstream data(series.dataFile);
      data << "x,y\n";
      for (const auto& point : series.points)
        data << numberToken(point[0]) << ',' << numberToken(point[1]) << '\n';
      series.xColumn = 1;
      series.yColumn = 2;
      if (!data) throw PlotError(cannotWrite(series.dataFile));
    }
  const std::string scriptPath = folder.file("plot.gp");
  {
    std::ofstream script(scriptPath);
    script << gnuplotScript(staged);
    if (!script) throw PlotError(cannotWrite(scriptPath));
  }
  // gnuplot's warnings (a constant signal, an empty series) are noise unless it fails.
  const std::string logPath = folder.file("gnuplot.log");
  const int status = runGnuplot(scriptPath, logPath, request.pngPath);
  std::string log;
  {
    std::ifstream in(logPath);
    std::ostringstream text;
    text << in.rdbuf();
    log = text.str();
  }
  // The log speaks of the files of the program's own folder, which mean nothing to the user.
  replaceAll(log, "\"" + scriptPath + "\"", "the plot's script");
  replaceAll(log, staged.pngPath, request.pngPath);
  replaceAll(log, folder.file(""), "");
  std::error_code sizeError;
  const auto size = std::filesystem::file_size(staged.pngPath, sizeError);
  const bool drawn = !sizeError && size > 0;
  if (status != 0)
    throw PlotError("gnuplot failed (exit status " + std::to_string(exitStatus(status)) +
                    "); is it installed (Debian package gnuplot-nox)?" +
                    (log.empty() ? std::string() : "\n" + log));
  if (!drawn)
    throw PlotError("gnuplot drew no picture into " + request.pngPath +
                    (log.empty() ? std::string() : "\n" + log));
  picture.commit();
}

}  // namespace trelvo::sim
