// The picture of a run through gnuplot: the rows of the CSV, the bands of the steps between them,
// and the step panel from the records of every attempt.
#include "output/run_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "output/plot.h"
#include "text/number_text.h"

namespace trelvo::sim {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Up to this many attempted steps the step panel shows each one; beyond, it shows per slice of
// the run the range of the accepted steps and the smallest and largest rejected ones, which reads
// the same at a hundred thousand steps as at a thousand.
constexpr std::size_t kStepsShownOneByOne = 3000;
constexpr int kStepSlices = 800;

// Signals of one unit share a panel, this many at most; each has a colour and a dash of its own,
// the later ones thinner, so that two lines that coincide both stay in sight.
constexpr std::size_t kSignalsPerPanel = 4;
const char* const kLineStyles[kSignalsPerPanel] = {"lw 2.5 dt 1", "lw 2 dt 2", "lw 1.5 dt 3",
                                                   "lw 1.5 dt 4"};
const char* const kColours[kSignalsPerPanel] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd"};
// A stretch between two rows is drawn as a band only where its steps leave the rows' range by
// more than this share of the signal's whole range: a curve bending between its rows is no miss.
constexpr double kVisibleMiss = 0.01;

const char* const kCauses[] = {"accepted", "element", "convergence", "error"};

// One row per attempted step: its start, then its size in the column of how it ended.
void writeEachStep(const std::vector<StepRecord>& steps, std::ostream& out) {
  out << "t,accepted,element,convergence,error\n";
  for (const StepRecord& s : steps) {
    const int column = static_cast<int>(s.kind);
    out << numberToken(s.t);
    for (int c = 0; c < 4; ++c) out << ',' << (c == column ? numberToken(s.h) : "");
    out << '\n';
  }
}

// One row per slice: its middle, the median accepted step, then the smallest and largest step of
// each outcome in it.
void writeStepSlices(const std::vector<StepRecord>& steps, double endTime, std::ostream& out) {
  std::vector<std::array<double, 8>> slices(kStepSlices);
  std::vector<std::vector<double>> accepted(kStepSlices);
  for (auto& slice : slices) slice.fill(kNone);
  for (const StepRecord& s : steps) {
    const int at = std::clamp(static_cast<int>(s.t / endTime * kStepSlices), 0, kStepSlices - 1);
    auto& slice = slices[static_cast<std::size_t>(at)];
    const std::size_t c = 2 * static_cast<std::size_t>(s.kind);
    slice[c] = std::isnan(slice[c]) ? s.h : std::min(slice[c], s.h);
    slice[c + 1] = std::isnan(slice[c + 1]) ? s.h : std::max(slice[c + 1], s.h);
    if (s.kind == StepOutcome::Accepted) accepted[static_cast<std::size_t>(at)].push_back(s.h);
  }
  out << "t,median,accepted_min,accepted_max,element_min,element_max,convergence_min,"
         "convergence_max,error_min,error_max\n";
  for (int i = 0; i < kStepSlices; ++i) {
    std::vector<double>& h = accepted[static_cast<std::size_t>(i)];
    double median = kNone;
    if (!h.empty()) {
      std::nth_element(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(h.size() / 2), h.end());
      median = h[h.size() / 2];
    }
    out << numberToken((i + 0.5) * endTime / kStepSlices) << ','
        << (std::isnan(median) ? std::string() : numberToken(median));
    for (double v : slices[static_cast<std::size_t>(i)])
      out << ',' << (std::isnan(v) ? std::string() : numberToken(v));
    out << '\n';
  }
}

PlotPanel stepPanel(const RunResult& result, const std::string& stepsPath) {
  PlotPanel steps;
  steps.yLabel = "step [s]";
  steps.logY = true;
  if (result.steps.size() <= kStepsShownOneByOne) {
    steps.series.push_back({stepsPath, 1, 2, "accepted step", "points pt 7 ps 0.3"});
    steps.series.push_back({stepsPath, 1, 3, "rejected: element", "points pt 2 ps 0.8"});
    steps.series.push_back({stepsPath, 1, 4, "rejected: convergence", "points pt 6 ps 0.8"});
    steps.series.push_back({stepsPath, 1, 5, "rejected: error", "points pt 4 ps 0.8"});
    return steps;
  }
  PlotSeries band(stepsPath, 1, 3, "accepted steps (range)",
                  "filledcurves fs solid 0.35 noborder lc rgb '#9467bd'");
  band.y2Column = 4;
  steps.series.push_back(band);
  steps.series.push_back(
      {stepsPath, 1, 2, "median accepted step", "lines lw 1.5 lc rgb '#5b2c83'"});
  const char* marks[] = {"", "points pt 2 ps 0.6", "points pt 6 ps 0.6", "points pt 4 ps 0.6"};
  for (int cause = 1; cause < 4; ++cause)
    for (int edge = 0; edge < 2; ++edge)
      steps.series.push_back({stepsPath, 1, 3 + 2 * cause + edge,
                              edge == 0 ? std::string("rejected: ") + kCauses[cause] : "",
                              std::string(marks[cause]) + " lc " + std::to_string(cause + 1)});
  return steps;
}

// The envelope's stretches that miss visibly, one file per signal, each stretch a block of its
// two ends; the signals without one are absent from the map.
std::map<std::size_t, std::string> bandFiles(const RunResult& result,
                                             const std::string& envelopePath,
                                             const PrivateFolder& folder) {
  std::map<std::size_t, std::string> files;
  if (envelopePath.empty()) return files;
  std::ifstream in(envelopePath);
  std::map<std::size_t, std::ofstream> bands;
  for (std::string line; std::getline(in, line);) {
    std::istringstream cells(line);
    std::array<double, 7> v{};
    char comma = ',';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) cells >> comma;
      cells >> v[i];
    }
    if (!cells) continue;
    const auto c = static_cast<std::size_t>(v[0]);
    if (c >= result.ranges.size()) continue;
    const double range = result.ranges[c].max - result.ranges[c].min;
    const double miss = std::max(v[4] - v[6], v[5] - v[3]);
    if (!(miss > kVisibleMiss * range)) continue;
    auto band = bands.find(c);
    if (band == bands.end()) {
      files[c] = folder.file("band" + std::to_string(c) + ".csv");
      band = bands.emplace(c, std::ofstream(files[c])).first;
    }
    for (const double t : {v[1], v[2]})
      band->second << numberToken(t) << ',' << numberToken(v[3]) << ',' << numberToken(v[4])
                   << '\n';
    band->second << '\n';  // the next stretch is a block of its own
  }
  for (auto& [c, band] : bands)
    if (!band) throw PlotError(cannotWrite(files[c]));
  return files;
}

// "cart.x, wheel.x [m]" for a panel of a few signals, "[m]" when that grows too long.
std::string panelLabel(const std::vector<std::string>& labels, const std::string& unit) {
  constexpr std::size_t kLongest = 28;
  std::string joined;
  for (const std::string& label : labels) joined += (joined.empty() ? "" : ", ") + label;
  if (joined.size() > kLongest) joined.clear();
  return unit.empty() ? joined : (joined.empty() ? "[" + unit + "]" : withUnit(joined, unit));
}

}  // namespace

StepEnvelope::StepEnvelope(std::string path) : path_(std::move(path)), out_(path_) {}

void StepEnvelope::row(const Sample& row) {
  if (started_ && stepsBetween_)
    for (std::size_t c = 0; c < row.values.size() && c < previous_.size(); ++c) {
      const double a = previous_[c], b = row.values[c];
      if (std::isnan(a) || std::isnan(b) || std::isnan(low_[c])) continue;
      const double rowLow = std::min(a, b), rowHigh = std::max(a, b);
      if (low_[c] < rowLow || high_[c] > rowHigh)
        out_ << c << ',' << numberToken(previousTime_) << ',' << numberToken(row.t) << ','
             << numberToken(std::min(low_[c], rowLow)) << ','
             << numberToken(std::max(high_[c], rowHigh)) << ',' << numberToken(rowLow) << ','
             << numberToken(rowHigh) << '\n';
    }
  previous_.assign(row.values.begin(), row.values.end());
  low_.assign(row.values.size(), kNone);
  high_.assign(row.values.size(), kNone);
  previousTime_ = row.t;
  started_ = true;
  stepsBetween_ = false;
}

void StepEnvelope::between(const Sample& step) {
  for (std::size_t c = 0; c < step.values.size() && c < low_.size(); ++c) {
    const double v = step.values[c];
    if (std::isnan(v)) continue;
    low_[c] = std::isnan(low_[c]) ? v : std::min(low_[c], v);
    high_[c] = std::isnan(high_[c]) ? v : std::max(high_[c], v);
  }
  stepsBetween_ = true;
}

void StepEnvelope::finish() {
  out_.flush();
  if (!out_) throw OutputError(cannotWrite(path_));
}

void plotRun(const RunResult& result, const RunPicture& picture) {
  const PrivateFolder folder;
  const std::string stepsPath = folder.file("steps.csv");
  {
    std::ofstream steps(stepsPath);
    if (result.steps.size() <= kStepsShownOneByOne)
      writeEachStep(result.steps, steps);
    else
      writeStepSlices(result.steps, result.endTime, steps);
    if (!steps) throw PlotError(cannotWrite(stepsPath));
  }
  const std::map<std::size_t, std::string> bands = bandFiles(result, picture.envelopePath, folder);

  PlotRequest request;
  request.pngPath = picture.pngPath;
  request.output = picture.output;
  request.title = picture.title;
  request.xLabel = "t [s]";
  // The units in the order of their first signal, and each unit's signals in turn.
  std::vector<std::string> units;
  std::map<std::string, std::vector<std::size_t>> ofUnit;
  for (std::size_t c = 0; c < result.columns.size(); ++c) {
    const std::string unit = c < picture.units.size() ? picture.units[c] : "";
    if (ofUnit.find(unit) == ofUnit.end()) units.push_back(unit);
    ofUnit[unit].push_back(c);
  }
  for (const std::string& unit : units) {
    const std::vector<std::size_t>& signals = ofUnit[unit];
    for (std::size_t first = 0; first < signals.size(); first += kSignalsPerPanel) {
      const std::size_t end = std::min(signals.size(), first + kSignalsPerPanel);
      PlotPanel panel;
      std::vector<std::string> labels;
      bool bandTitled = false;
      for (std::size_t i = first; i < end; ++i) {
        const std::size_t c = signals[i];
        labels.push_back(result.columns[c]);
        const auto band = bands.find(c);
        if (band == bands.end()) continue;
        PlotSeries series(band->second, 1, 2, bandTitled ? "" : "between rows: every step",
                          std::string("filledcurves fs transparent solid 0.3 noborder lc rgb '") +
                              kColours[i - first] + "'");
        series.y2Column = 3;
        series.header = false;
        panel.series.push_back(series);
        bandTitled = true;
      }
      for (std::size_t i = first; i < end; ++i) {
        const std::size_t c = signals[i];
        panel.series.push_back({picture.csvPath, 1, static_cast<int>(c) + 3, result.columns[c],
                                std::string("lines ") + kLineStyles[i - first] + " lc rgb '" +
                                    kColours[i - first] + "'"});
      }
      panel.yLabel = panelLabel(labels, unit);
      request.panels.push_back(panel);
    }
  }
  request.panels.push_back(stepPanel(result, stepsPath));
  drawPlot(request);
}

}  // namespace trelvo::sim
