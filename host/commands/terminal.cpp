// The terminal's lines beside a command's results, in the program's own words.
#include "commands/terminal.h"

#include <cstdio>
#include <iostream>

#if defined(_WIN32)
#include <io.h>
#define TRELVO_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define TRELVO_ISATTY(fd) isatty(fd)
#endif

namespace trelvo::sim {

// The returned function keeps a reference to err, so the stream must outlive it.
std::function<void(const HostMessage&)> messagePrinter(std::ostream& err) {
  return [&err](const HostMessage& m) {
    err << "message (" << severityName(m.code) << "): " << m.text << '\n';
  };
}

void printWarnings(const std::vector<ScenarioElement>& elements, std::ostream& err) {
  for (const ScenarioElement& element : elements)
    for (const std::string& warning : element.warnings)
      err << "trelvo-sim: warning: " << warning << '\n';
}

std::string baseName(const std::string& path) {
  // Both separators count on every platform. For "examples/run.toml" the cut is at 8 and the name
  // starts at 9; a path that ends in a separator gives an empty name.
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Compares the stream's address, so any other stream object counts as unwatched.
bool watchedTerminal(const std::ostream& err) { return &err == &std::cerr && TRELVO_ISATTY(2); }

namespace {
constexpr std::chrono::milliseconds kQuietFor{1000};  // a run shorter than this shows nothing
constexpr std::chrono::milliseconds kRedrawEvery{200};
constexpr int kLineWidth = 72;
}  // namespace

ProgressLine::ProgressLine(std::ostream& err, double endTime, bool shown)
    : err_(err),
      endTime_(endTime),
      shown_(shown),
      started_(std::chrono::steady_clock::now()),
      lastDrawn_(started_) {}

ProgressLine::~ProgressLine() { clear(); }

// A true result also moves lastDrawn_ on, so the caller must draw; on false, seconds is left
// untouched.
bool ProgressLine::due(double& seconds) {
  if (!shown_) return false;
  const auto now = std::chrono::steady_clock::now();
  // The redraw spacing applies only while a line is showing: the first one, or the next after
  // clear(), waits for kQuietFor alone.
  if (now - started_ < kQuietFor || (drawn_ && now - lastDrawn_ < kRedrawEvery)) return false;
  lastDrawn_ = now;
  seconds = std::chrono::duration<double>(now - started_).count();
  return true;
}

void ProgressLine::draw(const char* line) {
  drawn_ = true;
  // Blanks cover what a longer earlier line left: 50 characters get 22 more. The min keeps the
  // unsigned subtraction from wrapping when the line exceeds kLineWidth.
  err_ << '\r' << line
       << std::string(static_cast<std::size_t>(kLineWidth) -
                          std::min<std::size_t>(kLineWidth, std::char_traits<char>::length(line)),
                      ' ')
       << std::flush;
}

void ProgressLine::at(double t) {
  double seconds = 0.0;
  if (!due(seconds)) return;
  char line[128];
  // An end time of zero or less shows 100 % instead of dividing by it.
  std::snprintf(line, sizeof line, "t = %.4g s of %.4g s (%.0f %%), %.0f s so far", t, endTime_,
                endTime_ > 0 ? 100.0 * t / endTime_ : 100.0, seconds);
  draw(line);
}

void ProgressLine::stage(const char* what, std::size_t done, std::size_t total) {
  double seconds = 0.0;
  if (!due(seconds)) return;
  char line[128];
  if (total > 0)
    std::snprintf(line, sizeof line, "setting up: %s, %zu of %zu, %.0f s so far", what, done, total,
                  seconds);
  else
    std::snprintf(line, sizeof line, "setting up: %s, %.0f s so far", what, seconds);
  draw(line);
}

void ProgressLine::clear() {
  if (!drawn_) return;
  drawn_ = false;
  // The second return puts the cursor back at the line's start, where the next output begins.
  err_ << '\r' << std::string(static_cast<std::size_t>(kLineWidth), ' ') << '\r' << std::flush;
}

}  // namespace trelvo::sim
