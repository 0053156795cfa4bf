// What a run leaves behind: the CSV of the sampled signals and the summary on the terminal.
#pragma once

#include <ostream>
#include <string>

#include "simulation.h"

namespace trelvo::sim {

// Columns t, h, then the signals, each number in the shortest form that reads back as the same
// double; a value that does not exist is left empty.
void writeCsv(const RunResult& result, std::ostream& out);
void writeCsvFile(const RunResult& result, const std::string& path);

// Component, network, steps and their rejections by cause, messages, run time, and per signal its
// range and final value.
void printSummary(const RunResult& result, const std::string& scenarioName, std::ostream& out);

}  // namespace trelvo::sim
