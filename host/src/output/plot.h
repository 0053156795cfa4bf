// Pictures through gnuplot, run as an external program on a script written for the occasion.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace trelvo::sim {

class PlotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One curve of a panel: a column of a comma-separated data file against its x column.
struct PlotSeries {
  std::string dataFile;
  int xColumn = 1;  // 1-based
  int yColumn = 2;  // 1-based
  std::string title;
  std::string style = "lines";  // gnuplot's "with" clause
};

struct PlotPanel {
  std::string yLabel;
  bool logY = false;
  std::vector<PlotSeries> series;
};

struct PlotRequest {
  std::string pngPath;
  std::string title;
  std::string xLabel;
  std::vector<PlotPanel> panels;  // stacked top to bottom, sharing the x axis
};

// The gnuplot program: $TRELVO_GNUPLOT when set, else "gnuplot" from the PATH.
std::string gnuplotProgram();
// The script that draws the request (separate for tests and for --keep-script style debugging).
std::string gnuplotScript(const PlotRequest& request);
// Writes the script next to the picture, runs gnuplot on it and removes it. Throws PlotError.
void drawPlot(const PlotRequest& request);

}  // namespace trelvo::sim
