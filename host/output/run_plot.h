// The picture of a run: its signals over time, a panel per unit holding a few signals each, the
// range over every step drawn where the rows miss it, and the size of every attempted step.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "output/replacing_file.h"
#include "run/simulation.h"

namespace trelvo::sim {

// What the steps between two rows reach beyond the values of those rows, written as the run goes
// for the picture to draw where the rows miss it: a line per signal and stretch that leaves the
// rows' range, "column,t0,t1,low,high,rowLow,rowHigh".
class StepEnvelope {
 public:
  explicit StepEnvelope(std::string path);
  void row(const Sample& row);
  void between(const Sample& step);
  // Throws OutputError.
  void finish();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::ofstream out_;
  double previousTime_ = 0.0;
  std::vector<double> previous_, low_, high_;
  bool started_ = false, stepsBetween_ = false;
};

struct RunPicture {
  std::string title;
  std::string csvPath;       // the rows as the CSV has them: t, h, then the signals
  std::string envelopePath;  // a StepEnvelope's, or empty
  std::string pngPath;
  OutputOptions output;
  std::vector<std::string> units;  // per signal, "" for a pure number
};

// Throws PlotError, and Interrupted when a stop came while gnuplot drew.
void plotRun(const RunResult& result, const RunPicture& picture);

}  // namespace trelvo::sim
