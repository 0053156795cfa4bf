// What a run leaves behind: the CSV of the sampled signals and the summary on the terminal.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "run/simulation.h"

namespace trelvo::sim {

// Columns t, h, then the signals, each number in the shortest form that reads back as the same
// double; a value that does not exist is left empty.
void writeCsv(const RunResult& result, std::ostream& out);
void writeCsvFile(const RunResult& result, const std::string& path);

// The CSV written row by row as the run goes.
class CsvWriter : public SampleSink {
 public:
  explicit CsvWriter(const std::string& path);
  void begin(const std::vector<std::string>& columns) override;
  void add(const Sample& row) override;
  // Throws when a row could not be written.
  void finish();
  long rows() const { return rows_; }

 private:
  std::string path_;
  std::ofstream file_;
  long rows_ = 0;
};

// Component, network, steps and their rejections by cause, messages, run time, and per signal its
// range and final value.
void printSummary(const RunResult& result, const std::string& scenarioName, std::ostream& out);

}  // namespace trelvo::sim
