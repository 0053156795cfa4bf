// Pictures through gnuplot, run as an external program on a script written for the occasion.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "output/replacing_file.h"

namespace trelvo::sim {

class PlotError : public OutputError {
 public:
  using OutputError::OutputError;
};

// One curve of a panel: a column of a comma-separated data file against its x column, or points
// of its own. A band (filledcurves) fills between yColumn and y2Column.
struct PlotSeries {
  PlotSeries() = default;
  PlotSeries(std::string file, int x, int y, std::string name, std::string with = "lines")
      : dataFile(std::move(file)),
        xColumn(x),
        yColumn(y),
        title(std::move(name)),
        style(std::move(with)) {}

  std::string dataFile;
  int xColumn = 1;  // 1-based
  int yColumn = 2;  // 1-based
  std::string title;
  std::string style = "lines";                // gnuplot's "with" clause
  int y2Column = 0;                           // the band's other edge; 0 for a curve
  bool header = true;                         // the data file's first line names its columns
  std::vector<std::array<double, 2>> points;  // when given, drawn instead of the data file
};

struct PlotPanel {
  std::string yLabel;  // with its unit, "cart.v [m/s]"
  bool logY = false;
  std::vector<PlotSeries> series;
};

struct PlotRequest {
  std::string pngPath;
  OutputOptions output;  // how the picture's target may be written
  std::string title;
  std::string xLabel;  // with its unit
  bool logX = false;
  std::vector<PlotPanel> panels;  // stacked top to bottom, sharing the x axis
};

// A label with its unit in brackets, "cart.v [m/s]"; the label alone when there is none.
std::string withUnit(const std::string& label, const std::string& unit);

// The gnuplot program: $TRELVO_GNUPLOT when set, else "gnuplot" from the PATH.
std::string gnuplotProgram();
// The script that draws the request, each series' points from the file named in its dataFile.
std::string gnuplotScript(const PlotRequest& request);
// Draws the picture: the script, gnuplot's log and the series' own points in a folder of the
// program's own, the picture beside its target until it is complete. Throws PlotError, and
// Interrupted when a stop from outside came while gnuplot drew.
void drawPlot(const PlotRequest& request);

}  // namespace trelvo::sim
