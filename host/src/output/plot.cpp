// Running gnuplot. Paths go into the script as single-quoted gnuplot strings, where only the quote
// itself needs doubling.
#include "output/plot.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace trelvo::sim {

namespace {

// The text it's becomes 'it''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string shellQuoted(const std::string& text) {
#if defined(_WIN32)
  return "\"" + text + "\"";
#else
  // A single-quoted shell string cannot hold a quote, so each one closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
#endif
}

}  // namespace

std::string gnuplotProgram() {
  const char* configured = std::getenv("TRELVO_GNUPLOT");
  // A variable set to an empty string counts as unset.
  return configured != nullptr && *configured != '\0' ? configured : "gnuplot";
}

std::string gnuplotScript(const PlotRequest& request) {
  const int panels = static_cast<int>(request.panels.size());
  // Three panels give 120 + 3 * 230 = 810 pixels.
  const int height = 120 + 230 * panels;
  std::ostringstream gp;
  // Plain text: keywords such as FSTFCH_VAL are names, not subscripts.
  gp << "set terminal pngcairo noenhanced size 1100," << height << " font 'Sans,9'\n";
  gp << "set output " << quoted(request.pngPath) << "\n";
  gp << "set datafile separator ','\n";
  gp << "set grid\n";
  gp << "set key outside right top\n";
  gp << "set lmargin 14\nset rmargin 24\n";
  gp << "set multiplot layout " << panels << ",1 title " << quoted(request.title) << "\n";
  for (int p = 0; p < panels; ++p) {
    const PlotPanel& panel = request.panels[static_cast<std::size_t>(p)];
    // Settings carry over from one plot of a multiplot to the next, so both branches set scale and
    // format; otherwise a linear panel below a logarithmic one would stay logarithmic.
    gp << (panel.logY ? "set logscale y\nset format y '%.0e'\n"
                      : "unset logscale y\nset format y '% g'\n");
    gp << "set ylabel " << quoted(panel.yLabel) << "\n";
    // Only the bottom panel shows the x label; the others set an empty one.
    gp << "set xlabel " << quoted(p + 1 == panels ? request.xLabel : std::string()) << "\n";
    gp << "plot ";
    for (std::size_t s = 0; s < panel.series.size(); ++s) {
      const PlotSeries& series = panel.series[s];
      const std::string y = "$" + std::to_string(series.yColumn);
      // Empty fields and, on a log axis, values that are not positive are left out.
      const std::string yExpression =
          panel.logY ? "(" + y + " > 0 ? " + y + " : NaN)"
                     : "(valid(" + std::to_string(series.yColumn) + ") ? " + y + " : NaN)";
      // The curves of a panel are joined by commas into a single plot command, and "every ::1"
      // skips the first record of the data file. Column 3 on a log axis against column 1 gives
      // "using 1:($3 > 0 ? $3 : NaN)".
      gp << (s == 0 ? "" : ", \\\n     ") << quoted(series.dataFile) << " using " << series.xColumn
         << ":" << yExpression << " every ::1 with " << series.style << " title "
         << quoted(series.title);
    }
    gp << "\n";
  }
  gp << "unset multiplot\n";
  return gp.str();
}

void drawPlot(const PlotRequest& request) {
  const std::string scriptPath = request.pngPath + ".gp";
  {
    // The stream lives in its own block so that the script is flushed and closed before gnuplot
    // reads it.
    std::ofstream script(scriptPath);
    if (!script) throw PlotError("cannot write " + scriptPath);
    script << gnuplotScript(request);
  }
  // gnuplot's warnings (a constant signal, an empty series) are noise unless it fails.
  const std::string logPath = request.pngPath + ".log";
  const std::string command =
      shellQuoted(gnuplotProgram()) + " " + shellQuoted(scriptPath) + " 2> " + shellQuoted(logPath);
  const int status = std::system(command.c_str());
  std::string log;
  {
    // Read before the file is removed, since the text goes into the exception; a log that cannot
    // be opened leaves it empty.
    std::ifstream in(logPath);
    std::ostringstream text;
    text << in.rdbuf();
    log = text.str();
  }
  // Both files go before the status is checked, so a failed run leaves neither behind.
  std::remove(scriptPath.c_str());
  std::remove(logPath.c_str());
  if (status != 0)
    throw PlotError("gnuplot failed (exit status " + std::to_string(status) +
                    "); is it installed (Debian package gnuplot-nox)?" +
                    (log.empty() ? std::string() : "\n" + log));
}

}  // namespace trelvo::sim
