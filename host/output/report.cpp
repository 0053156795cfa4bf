// CSV and terminal summary of a run.
#include "output/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace trelvo::sim {

namespace {

// The shortest text that reads back as the same double; no value (NaN) is an empty field.
std::string formatValue(double v) { return std::isnan(v) ? std::string() : numberToken(v); }

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a name. The empty string after it serves a value outside the four, and the work line
// then shows empty brackets.
const char* linearSolverName(LinearSolver::Kind kind) {
  switch (kind) {
    case LinearSolver::Kind::Dense:
      return "dense LU";
    case LinearSolver::Kind::Banded:
      return "band LU";
    case LinearSolver::Kind::BorderedBand:
      return "band LU with a border";
    case LinearSolver::Kind::Sparse:
      return "sparse LU";
  }
  return "";
}

// The names go out as they are, without quotes, so they have to be free of commas. The picture of
// a run takes signal c from column c + 3, counting from one, so t and h must stay the first two.
void writeHeader(const std::vector<std::string>& columns, std::ostream& out) {
  out << "t,h";
  for (const std::string& column : columns) out << ',' << column;
  out << '\n';
}

// The values follow the order of the header's columns. A value that is NaN still gets its comma,
// so the later ones stay under their names: values 1.5, NaN, 2 end the row with "1.5,,2".
void writeRow(const Sample& row, std::ostream& out) {
  out << formatValue(row.t) << ',' << formatValue(row.h);
  for (double v : row.values) out << ',' << formatValue(v);
  out << '\n';
}

}  // namespace

// The header here carries no units; only CsvWriter can add them.
void writeCsv(const RunResult& result, std::ostream& out) {
  writeHeader(result.columns, out);
  for (const Sample& row : result.samples) writeRow(row, out);
}

CsvWriter::CsvWriter(const std::string& path, OutputOptions options) : file_(path, options) {}

// To be called before begin(), which writes the header once; a later call changes nothing in the
// file.
void CsvWriter::withUnits(std::function<std::string(const std::string&)> unitOf) {
  unitOf_ = std::move(unitOf);
}

// Has to come before the first add(), since it sets the stream that add() writes through without a
// check.
void CsvWriter::begin(const std::vector<std::string>& columns) {
  out_ = &file_.open();
  // An empty std::function tests false: no units were asked for, and the header is the same as
  // that of writeCsv().
  if (!unitOf_) {
    writeHeader(columns, *out_);
    return;
  }
  *out_ << headerCell("t", "s") << ',' << headerCell("h", "s");
  // The lookup runs once per column, in header order; a column whose unit comes back empty keeps
  // its bare name.
  for (const std::string& column : columns) *out_ << ',' << headerCell(column, unitOf_(column));
  *out_ << '\n';
}

// The count and the time move on after the row is handed to the stream, whose state is not tested
// here.
void CsvWriter::add(const Sample& row) {
  writeRow(row, *out_);
  ++rows_;
  lastTime_ = row.t;
}

// A run that failed before begin() has no file open, so there is nothing to commit and the call
// does nothing.
void CsvWriter::finish() {
  if (begun()) file_.commit();
}

// An empty unit, as a pure number has, gives the bare name rather than a pair of empty brackets.
std::string headerCell(const std::string& column, const std::string& unit) {
  return unit.empty() ? column : column + " [" + unit + "]";
}

// The commit comes last, after every row: an exception from writeCsv() leaves the function before
// it is reached.
void writeCsvFile(const RunResult& result, const std::string& path) {
  ReplacingFile file(path);
  writeCsv(result, file.open());
  file.commit();
}

// Only a count of 1 takes the singular, so none reads "0 warnings". The label is padded to 11
// characters like those of the other summary lines, which keeps the texts in one column.
std::string checkSummary(std::size_t warnings) {
  return "check      " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
         " on the elements' parameters";
}

namespace {

// The summary's sections, each a block of lines; snprintf keeps the number formats of the lines.

std::string counted(long n, const char* what) {
  // Forms the plural by adding an s, so it suits only words that take one: 1 gives "1 node", 0
  // gives "0 nodes".
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// What ran: the scenario, the component, the network's size and the span.
void printRunSection(const RunResult& r, const std::string& scenarioName, std::ostream& out) {
  // Only numbers go through this fixed buffer; the names, of any length, are written straight to
  // the stream.
  char line[256];
  out << "scenario   " << scenarioName << '\n';
  out << "component  " << r.componentPath << " (version " << r.versionNumber << ", model option "
      << r.modelOption << ")\n";
  out << "network    " << counted(r.nodeCount, "node") << ", " << counted(r.elementCount, "element")
      << ", " << counted(r.unknownCount, "unknown") << "\n";
  // A run that stopped early shows both times: 2.5 reached of 10 prints "0 ... 2.5 s of 10 s".
  // Otherwise the end time alone is shown.
  if (r.timeReached < r.endTime)
    std::snprintf(line, sizeof line,
                  "simulated  0 ... %g s of %g s, where the run ended, in %.3f s run time\n",
                  r.timeReached, r.endTime, r.runSeconds);
  else
    std::snprintf(line, sizeof line, "simulated  0 ... %g s in %.3f s run time\n", r.endTime,
                  r.runSeconds);
  out << line;
}

// The steps taken and rejected by cause, their sizes, and the steps forced at the minimum.
void printStepSection(const SolverStatistics& s, std::ostream& out) {
  char line[256];
  out << "steps      " << s.accepted << " accepted, " << s.rejected() << " rejected (element "
      << s.rejectedByElement << ", convergence " << s.rejectedByConvergence << ", error "
      << s.rejectedByError << ")\n";
  // Without an accepted step there is no smallest or largest size to report.
  if (s.accepted > 0) {
    std::snprintf(line, sizeof line,
                  "step size  smallest %.6g s (step ending at t = %.9g s), largest %.6g s\n",
                  s.smallestStep, s.smallestStepTime, s.largestStep);
    out << line;
  }
  // This line and the next appear only when their count is above zero, so an ordinary run prints
  // neither.
  if (s.acceptedAboveTolerance > 0)
    out << "           " << s.acceptedAboveTolerance
        << " steps taken at the minimum step with the error above tolerance\n";
  if (s.settledAtMinimum > 0)
    out << "           " << s.settledAtMinimum
        << " steps taken at the minimum step on an element's limit, its force between two laws\n";
}

// The solver's work: iterations, factorisations, evaluations, the orders used, the time per step.
void printWorkSection(const RunResult& r, std::ostream& out) {
  const SolverStatistics& s = r.statistics;
  char line[256];
  // Zero when no step was accepted, which avoids a division by zero. With 200 accepted steps it is
  // 0.005: 500 Newton iterations print as 2.50 per step, and 0.05 s of run time as 250 us per
  // step.
  const double perStep = s.accepted > 0 ? 1.0 / static_cast<double>(s.accepted) : 0.0;
  std::snprintf(line, sizeof line,
                "work       %ld Newton iterations (%.2f per step), %ld factorisations (%s), %ld "
                "element evaluations\n",
                s.newtonIterations, static_cast<double>(s.newtonIterations) * perStep,
                s.factorizations, linearSolverName(s.linearSolver), r.evaluations);
  out << line;
  out << "order      highest " << s.highestOrder() << "; steps at order 1 ... 5:";
  // The order itself is the index, so entry 0 is skipped and the container needs at least six
  // entries.
  for (int k = 1; k <= 5; ++k) out << ' ' << s.stepsAtOrder[static_cast<std::size_t>(k)];
  out << '\n';
  // With no accepted step the factor is 0 and the line would claim 0 us, so it is left out.
  if (s.accepted > 0) {
    std::snprintf(line, sizeof line, "time       %.3g us per accepted step\n",
                  r.runSeconds * 1e6 * perStep);
    out << line;
  }
}

// The energy account at the end and its largest balance error.
void printEnergySection(const EnergySummary& e, std::ostream& out) {
  char line[256];
  // One call formats both lines into the one buffer, so a longer text here has to fit the 256
  // bytes as a whole.
  std::snprintf(line, sizeof line,
                "energy     in %.9g J, dissipated %.9g J, stored %.9g J, kinetic %.9g J\n"
                "           balance error %.3g J at the end, largest %.3g J\n",
                e.workIn, e.dissipated, e.stored, e.kinetic, e.balanceError, e.largestBalanceError);
  out << line;
}

// The element's messages by kind, the checks' warnings and the host's own warnings.
void printMessageSection(const RunResult& r, std::size_t checkWarnings, std::ostream& out) {
  int warnings = 0, errors = 0;
  // Any code other than the warning one counts as an error.
  for (const HostMessage& m : r.messages)
    (m.code == TRELVO1_MESSAGE_WARNING ? warnings : errors) += 1;
  out << "messages   " << warnings << " warnings, " << errors << " errors\n";
  // The hint in brackets is added only when there are warnings for it to refer to.
  out << checkSummary(checkWarnings)
      << (checkWarnings > 0 ? " (printed before the run; --strict refuses to run them)" : "")
      << '\n';
  // These are the host's own texts and are not part of the message counts above.
  for (const std::string& warning : r.warnings) out << "warning    " << warning << '\n';
}

// Per signal its smallest, largest and final value.
void printSignalTable(const RunResult& r, std::ostream& out) {
  if (r.columns.empty()) return;
  char line[256];
  // Six is the length of the heading "signal", so the column is never narrower than its title.
  // With "wheel.x" as the longest name it becomes 7 wide.
  std::size_t width = 6;
  for (const std::string& c : r.columns) width = std::max(width, c.size());
  // The range is over every accepted step, not only over the rows of the CSV.
  std::snprintf(line, sizeof line, "%-*s %16s %16s %16s\n", static_cast<int>(width), "signal",
                "min (all steps)", "max (all steps)", "final");
  out << line;
  for (std::size_t c = 0; c < r.columns.size(); ++c) {
    // The ranges run parallel to the columns: entry c must exist for each column c.
    const SignalRange& range = r.ranges[c];
    std::snprintf(line, sizeof line, "%-*s %16.9g %16.9g %16.9g\n", static_cast<int>(width),
                  r.columns[c].c_str(), range.min, range.max, range.last);
    out << line;
  }
}

}  // namespace

// The order of the calls is the order on the terminal, with the table last because its length
// grows with the signals. With checkWarnings left at 0 the check line is still printed, without
// its hint.
void printSummary(const RunResult& r, const std::string& scenarioName, std::ostream& out,
                  std::size_t checkWarnings) {
  printRunSection(r, scenarioName, out);
  printStepSection(r.statistics, out);
  printWorkSection(r, out);
  printEnergySection(r.energy, out);
  printMessageSection(r, checkWarnings, out);
  printSignalTable(r, out);
}

}  // namespace trelvo::sim
