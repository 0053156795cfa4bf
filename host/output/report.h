// What a run leaves behind: the CSV of the sampled signals and the summary on the terminal.
#pragma once

#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "output/replacing_file.h"
#include "run/simulation.h"

namespace trelvo::sim {

// Columns t, h, then the signals, each number in the shortest form that reads back as the same
// double; a value that does not exist is left empty.
void writeCsv(const RunResult& result, std::ostream& out);
void writeCsvFile(const RunResult& result, const std::string& path);

// The CSV written row by row as the run goes. Nothing is opened before the run has set itself
// up and names its columns; the rows go to a file beside the target, which takes the target's
// place at finish(), also after a run that failed at a step, so that it keeps its rows.
class CsvWriter : public SampleSink {
 public:
  explicit CsvWriter(const std::string& path, OutputOptions options = {});
  // With units, each column name in the header carries its unit: "cart.v [m/s]".
  void withUnits(std::function<std::string(const std::string& column)> unitOf);
  void begin(const std::vector<std::string>& columns) override;
  void add(const Sample& row) override;
  // The file in its place, when the run got as far as its columns. Throws OutputError.
  void finish();
  bool begun() const { return file_.isOpen(); }
  long rows() const { return rows_; }
  double lastTime() const { return lastTime_; }  // of the last row written
  const std::string& path() const { return file_.target(); }
  // Written straight to (a device, a FIFO, standard output): it cannot be read back.
  bool direct() const { return file_.direct(); }

 private:
  ReplacingFile file_;
  std::ostream* out_ = nullptr;
  std::function<std::string(const std::string&)> unitOf_;
  long rows_ = 0;
  double lastTime_ = 0.0;
};

// A header cell with its unit when units are asked for: "cart.v [m/s]", "t [s]".
std::string headerCell(const std::string& column, const std::string& unit);

// The summary's line that counts the warnings of the checks of the elements' parameters:
// "check      2 warnings on the elements' parameters".
std::string checkSummary(std::size_t warnings);

// Component, network, steps and their rejections by cause, messages, run time, and per signal its
// range and final value.
// checkWarnings: the warnings that the checks of the elements' parameters printed before the run.
void printSummary(const RunResult& result, const std::string& scenarioName, std::ostream& out,
                  std::size_t checkWarnings = 0);

}  // namespace trelvo::sim
