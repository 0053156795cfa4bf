// The sweep's thread pool. The component is loaded and set up (UDMInit, catalogue) once, before
// the workers start; each run then has its own scenario, instances and host services, and the
// services route the component's callbacks to the run on the calling thread.
#include "run/sweep.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "element/component_library.h"
#include "run/failure_notes.h"
#include "run/signal_units.h"
#include "run/simulation.h"
#include "text/nearest_name.h"

namespace trelvo::sim {

namespace {

// The whole text has to be one finite number. from_chars stops at the first character it can't
// use, so "1e4x" parses as 1e4 but leaves parsed.ptr short of the end and is refused. It also
// accepts "inf" and "nan", which is why isfinite is checked as well.
double parseNumber(const std::string& text, const std::string& setting) {
  double value = 0.0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() ||
      !std::isfinite(value))
    throw std::invalid_argument("--set " + setting + ": '" + text + "' is not a number");
  return value;
}

// Empty pieces are kept, so "a,,b" gives three parts and an empty text gives one empty part;
// callers decide whether an empty piece is an error. For the last piece `at` is npos, and substr
// cuts the oversized length down to what is left.
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

// FROM:TO:N or FROM:TO:N:log, N points with both ends exact.
std::vector<std::string> expandRange(const std::vector<std::string>& parts,
                                     const std::string& setting) {
  // The part count alone decides the form here. The next check reads parts[3] only when there are
  // four parts, and a text with two, or with more than four, is refused.
  const bool logarithmic = parts.size() == 4;
  if (parts.size() != 3 && !(logarithmic && parts[3] == "log"))
    throw std::invalid_argument(
        "--set " + setting + ": a range is FROM:TO:N or FROM:TO:N:log, not '" + parts[0] + ":...'");
  const double from = parseNumber(parts[0], setting);
  const double to = parseNumber(parts[1], setting);
  const double n = parseNumber(parts[2], setting);
  // The checks run on the double, before the cast to int, so a fraction or a huge value can't be
  // converted. The lower bound of 2 also keeps count - 1, the divisor in the loop below, from
  // being zero.
  if (n < 2 || n > 100000 || n != std::floor(n))
    throw std::invalid_argument("--set " + setting + ": N must be a whole number from 2 to 100000");
  if (logarithmic && !(from > 0 && to > 0))
    throw std::invalid_argument("--set " + setting + ": a log range needs positive ends");
  const int count = static_cast<int>(n);
  std::vector<std::string> values;
  for (int i = 0; i < count; ++i) {
    // The weight w runs from 0 to 1. For 1:100:3:log it is 0, 0.5 and 1, the exponents run from 0
    // to 2, and the values come out as 1, 10 and 100. The linear range 0:10:3 gives 0, 5 and 10.
    const double w = static_cast<double>(i) / (count - 1);
    // Spaced in the decimal exponent, so that decades land on round numbers.
    const double lf = logarithmic ? std::log10(from) : 0.0, lt = logarithmic ? std::log10(to) : 0.0;
    double v = logarithmic ? std::pow(10.0, lf + (lt - lf) * w) : from + (to - from) * w;
    // The ends are put back as given, since log10 followed by pow, or the linear sum, may miss
    // them by a rounding error.
    if (i == 0) v = from;
    if (i == count - 1) v = to;
    values.push_back(numberToken(v));
  }
  return values;
}

// An infinite or NaN figure becomes an empty cell, which readers of the table take as "no value".
// figures() relies on this for elements that have nothing to measure.
std::string cell(double value) { return std::isfinite(value) ? numberToken(value) : ""; }

// What a run's figures are computed from: per element its DS, DV, DF and backlash limits.
constexpr const char* kElementSignals[] = {"DS", "DV", "DF", "DSBKLU", "DSBKLL"};
// Has to equal the number of entries in kElementSignals: figures() finds element e's first value
// at e * 5, and the fixed offsets 0 to 4 after it follow the order of that list.
constexpr int kSignalsPerElement = 5;
constexpr const char* kElementFigures[] = {"peak_DF", "max_DS", "min_DS", "rebound"};

// The names must stay in the order in which figures() pushes its cells: three for the run, then
// four per element in scenario order. Two elements therefore give 3 + 2 * 4 = 11 columns.
std::vector<std::string> figureColumns(const Scenario& s) {
  std::vector<std::string> columns{"steps", "rejected", "energy_balance_error"};
  for (const ScenarioElement& e : s.elements)
    for (const char* figure : kElementFigures) columns.push_back(e.name + "." + figure);
  return columns;
}

// The ratio of the velocity difference leaving the first contact to that entering it. A contact
// is DS beyond the backlash limits; an element without backlash has none.
double reboundRatio(const RunResult& r, std::size_t first) {
  // wasInside stays true once a sample has been seen between the limits. A contact that already
  // exists at the first sample is therefore not counted, because its entry was not observed; the
  // search waits for the element to enter the gap and leave it again.
  bool wasInside = false, inContact = false;
  double entry = 0.0;
  for (const Sample& row : r.samples) {
    const double ds = row.values[first], dv = row.values[first + 1];
    const double upper = row.values[first + 3], lower = row.values[first + 4];
    // Samples without a usable gap are skipped. A NaN lower limit is caught too, since the
    // comparison is then false.
    if (std::isnan(ds) || std::isnan(upper) || !(upper > lower)) continue;
    // The comparison is strict, so a sample exactly on a limit counts as contact.
    const bool inside = ds < upper && ds > lower;
    if (!inContact && wasInside && !inside) {
      inContact = true;
      // The entry speed is taken from the first sample in contact, and the exit speed from the
      // first sample back inside the gap. With 0.4 on entry and 0.3 on exit the ratio is 0.75; an
      // entry speed of zero gives NaN instead of a division by zero.
      entry = std::abs(dv);
    } else if (inContact && inside) {
      return entry > 0.0 ? std::abs(dv) / entry : std::numeric_limits<double>::quiet_NaN();
    }
    wasInside = wasInside || inside;
  }
  // Reached when no contact was entered from inside the gap, or when the run ended before that
  // contact was left. cell() turns the NaN into an empty cell.
  return std::numeric_limits<double>::quiet_NaN();
}

// Depends on the sample layout that variantScenario sets up: five values per element, elements in
// scenario order. `elements` must be the element count of that same scenario, or the offsets read
// the wrong values.
std::vector<std::string> figures(const RunResult& r, std::size_t elements) {
  std::vector<std::string> cells{std::to_string(r.statistics.accepted),
                                 std::to_string(r.statistics.rejected()),
                                 cell(r.energy.largestBalanceError)};
  for (std::size_t e = 0; e < elements; ++e) {
    const std::size_t first = e * kSignalsPerElement;
    // The infinite starting values double as "nothing seen": if every sample of a signal is NaN
    // they stay infinite and cell() writes them as empty.
    double peak = -INFINITY, high = -INFINITY, low = INFINITY;
    for (const Sample& row : r.samples) {
      if (!std::isnan(row.values[first + 2]))
        peak = std::max(peak, std::abs(row.values[first + 2]));
      if (!std::isnan(row.values[first])) {
        high = std::max(high, row.values[first]);
        low = std::min(low, row.values[first]);
      }
    }
    // The order here must match kElementFigures, which names the columns.
    for (double value : {peak, high, low, reboundRatio(r, first)}) cells.push_back(cell(value));
  }
  return cells;
}

// The scenario of one variant, sampling at every step what the figures need and writing nothing.
Scenario variantScenario(const std::string& text, const std::string& path,
                         const std::vector<ScenarioOverride>& overrides) {
  // The overrides go in while the text is parsed, so a value the parser refuses throws from here
  // and variantRow turns it into that row's status.
  Scenario s = parseScenario(text, path, overrides);
  s.output.signals.clear();
  for (const ScenarioElement& e : s.elements)
    for (const char* signal : kElementSignals)
      s.output.signals.push_back({e.name, signal, e.where});
  s.output.everyStep = true;
  // All variants come from one scenario text and would name the same output file, which runs on
  // several threads would then write at once.
  s.output.file.clear();
  return s;
}

// A single quote can't stand inside a single-quoted shell word, so it closes the word, adds an
// escaped quote and opens the word again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

SweepKey parseSweepKey(const std::string& setting) {
  const std::size_t eq = setting.find('=');
  // The last dot before the '=' separates owner from key, so an owner may contain dots itself:
  // "a.b.C=1" gives owner "a.b" and key "C". Dots in the values, as in "C=1.5", lie behind the '='
  // and are not considered.
  const std::size_t dot = setting.rfind('.', eq);
  if (eq == std::string::npos || dot == std::string::npos || dot == 0 || dot + 1 == eq ||
      eq + 1 == setting.size())
    throw std::invalid_argument("--set takes OWNER.KEY=LIST, such as stop.C=1e4,2e4, not '" +
                                setting + "'");
  SweepKey key;
  key.owner = setting.substr(0, dot);
  key.key = setting.substr(dot + 1, eq - dot - 1);
  const std::string list = setting.substr(eq + 1);
  // Any colon makes the list a range, so a comma list can't hold a value with a colon in it.
  // Without one, splitAt returns a single part and the text is split at commas instead.
  const std::vector<std::string> range = splitAt(list, ':');
  if (range.size() > 1) {
    key.values = expandRange(range, setting);
    key.logarithmic = range.size() == 4;
  } else {
    // The values stay as text and are not tested as numbers here; only range ends and N are. A
    // doubled or trailing comma leaves an empty value, which is refused.
    key.values = splitAt(list, ',');
    for (const std::string& value : key.values)
      if (value.empty()) throw std::invalid_argument("--set " + setting + ": an empty value");
  }
  return key;
}

std::vector<std::vector<ScenarioOverride>> sweepVariants(const std::vector<SweepKey>& keys,
                                                         bool zip) {
  std::vector<std::vector<ScenarioOverride>> variants;
  // One variant without overrides, not an empty list: the scenario then runs once as written, and
  // callers can rely on there being a first variant.
  if (keys.empty()) return {{}};
  if (zip) {
    for (const SweepKey& key : keys)
      if (key.values.size() != keys.front().values.size())
        throw std::invalid_argument("--zip needs lists of one length: " + keys.front().label() +
                                    " has " + std::to_string(keys.front().values.size()) + ", " +
                                    key.label() + " " + std::to_string(key.values.size()));
    for (std::size_t i = 0; i < keys.front().values.size(); ++i) {
      std::vector<ScenarioOverride> variant;
      for (const SweepKey& key : keys) variant.push_back({key.owner, key.key, key.values[i]});
      variants.push_back(std::move(variant));
    }
    return variants;
  }
  // at[k] is the index of key k's current value. With lists of two and three values the indices
  // run (0,0), (0,1), (0,2), (1,0), (1,1), (1,2). A key needs at least one value, which
  // parseSweepKey ensures.
  std::vector<std::size_t> at(keys.size(), 0);
  for (;;) {
    std::vector<ScenarioOverride> variant;
    for (std::size_t k = 0; k < keys.size(); ++k)
      variant.push_back({keys[k].owner, keys[k].key, keys[k].values[at[k]]});
    variants.push_back(std::move(variant));
    // The last key turns fastest, like the digits of a counter.
    std::size_t k = keys.size();
    while (k > 0 && ++at[k - 1] == keys[k - 1].values.size()) at[--k] = 0;
    // k reaches 0 only when the first key has wrapped as well, which means that every combination
    // has been pushed.
    if (k == 0) return variants;
  }
}

void checkSweepKeys(const Scenario& s, const std::vector<SweepKey>& keys,
                    const std::vector<std::string>& parameterNames) {
  for (const SweepKey& key : keys) {
    const std::string setting = "--set " + key.label();
    std::vector<std::string> valid;
    std::string owner;
    // Owners are looked up as element, then node, then "solver", so an element or node that bears
    // the name "solver" takes precedence over the solver settings.
    if (const ScenarioElement* element = s.element(key.owner)) {
      owner = "element '" + key.owner + "'";
      // A positional text has no named parameters for an override to replace, so the key is
      // refused even if the catalogue knows its name.
      if (element->parameterText)
        throw std::invalid_argument(setting + ": element '" + key.owner +
                                    "' has a positional parameter text; give it as a table");
      valid = parameterNames;
    } else if (const ScenarioNode* node = s.node(key.owner)) {
      owner = "node '" + key.owner + "'";
      valid = scenarioNodeKeys(node->kind);
    } else if (key.owner == "solver") {
      owner = "[solver]";
      valid = scenarioSolverKeys();
    } else {
      // The candidates for the spelling hint are all the owners that would have been accepted.
      std::vector<std::string> owners{"solver"};
      for (const ScenarioElement& e : s.elements) owners.push_back(e.name);
      for (const ScenarioNode& n : s.nodes) owners.push_back(n.name);
      throw std::invalid_argument(setting + ": the scenario has no element or node named '" +
                                  key.owner + "' (nor is it \"solver\")" +
                                  didYouMean(key.owner, owners));
    }
    if (std::find(valid.begin(), valid.end(), key.key) == valid.end())
      throw std::invalid_argument(setting + ": unknown key '" + key.key + "' of " + owner +
                                  didYouMean(key.key, valid));
  }
}

int SweepTable::column(const std::string& name) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == name) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> sweepColumns(const std::string& text, const std::string& path,
                                      const std::vector<SweepKey>& keys, bool zip) {
  // The result is dropped; the call is made for the exception it throws on lists of unequal
  // length.
  sweepVariants(keys, zip);  // lists that --zip cannot pair are refused here too
  // The scenario as written: a variant's value that a run refuses is that run's failure.
  const Scenario base = parseScenario(text, path);
  // The order must agree with variantRow: one cell per key, the status, then the figures.
  std::vector<std::string> columns;
  for (const SweepKey& key : keys) columns.push_back(key.label());
  columns.push_back("status");
  for (const std::string& c : figureColumns(base)) columns.push_back(c);
  return columns;
}

std::vector<std::string> sweepColumns(const SweepOptions& options) {
  return sweepColumns(readScenarioText(options.scenarioPath), options.scenarioPath, options.keys,
                      options.zip);
}

namespace {

// One variant's row: its values, then "ok" and the run's figures, or why the run failed.
std::vector<std::string> variantRow(const std::string& text, const std::string& path,
                                    const std::vector<ScenarioOverride>& variant,
                                    const SharedComponent& component, std::size_t elements,
                                    std::size_t columns,
                                    const std::function<bool()>& interrupted = {}) {
  // The override values come first, one per key, so the status lands at index variant.size().
  // runSweep reads it there to count failures.
  std::vector<std::string> row;
  for (const ScenarioOverride& o : variant) row.push_back(o.value);
  // Every std::exception ends as a row. That confines a failure to its own variant, and it matters
  // on the worker threads too, where an exception leaving the thread function would terminate the
  // program.
  try {
    RunOptions run;
    run.shared = &component;
    run.interrupted = interrupted;
    const Scenario scenario = variantScenario(text, path, variant);
    try {
      const RunResult result = simulate(scenario, run);
      row.push_back("ok");
      for (std::string& c : figures(result, elements)) row.push_back(std::move(c));
    } catch (const RunInterrupted&) {
      throw;
    } catch (const SimulationError& e) {
      throw SimulationError(withDerivedSettings(scenario, e.what()));
    }
  } catch (const std::exception& e) {
    std::string reason = e.what();
    // Newlines become spaces and double quotes become single ones, so the reason stays on one
    // table line and writeSweepTable can quote a cell by simply wrapping it.
    for (char& c : reason)
      if (c == '\n' || c == '"') c = c == '\n' ? ' ' : '\'';
    row.push_back(reason);
    // Pads the missing figures with empty cells, so a failed row is as wide as the others.
    row.resize(columns);
  }
  return row;
}

// job(0) ... job(total - 1) on `threads` threads, each job once; progress, when set, hears on the
// calling thread how many are done as they finish.
void onThreads(int total, int threads, const std::function<void(int)>& job,
               const std::function<void(int, int)>& progress,
               const std::function<bool()>& interrupted) {
  // The workers share this counter, and the atomic next++ hands each index to exactly one of them.
  // A thread with a short job simply takes the next index, so long runs don't hold up a fixed
  // share of the work.
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;
  auto work = [&] {
    for (int i = next++; i < total; i = next++) {
      // A stop: the jobs not begun are counted as done without running.
      if (!interrupted || !interrupted()) job(i);
      // `done` changes under the mutex that the waiting thread holds while it tests its condition;
      // otherwise a notification could fall between the test and the wait and be lost.
      std::lock_guard<std::mutex> lock(mutex);
      ++done;
      finished.notify_one();
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back(work);
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Starting at -1 makes the first wait return at once, so progress is called early, usually
    // before a job has finished, and a total of 0 ends the loop too.
    int reported = -1;
    while (reported < total) {
      finished.wait(lock, [&] { return done != reported; });
      // Jobs that finish while progress is running are reported together, so the count may jump by
      // more than one between calls, but the last call has reported == total.
      reported = done;
      if (progress) {
        // The lock is released during the callback so that a slow progress display doesn't stop
        // the workers from counting their jobs.
        lock.unlock();
        progress(reported, total);
        lock.lock();
      }
    }
  }
  // When the count is complete, workers may still be leaving their loop. They use the mutex,
  // counter and condition variable on this stack frame, so they must end before it does.
  for (std::thread& worker : workers) worker.join();
}

}  // namespace

SweepTable runSweep(const SweepOptions& options) {
  // The file is read once, so later changes to it can't make variants of one sweep differ.
  const std::string text = readScenarioText(options.scenarioPath);
  const auto variants = sweepVariants(options.keys, options.zip);
  const SharedComponent component(options.componentPath.empty() ? defaultComponentPath()
                                                                : options.componentPath);
  // The scenario as written, whose own mistakes, and those of the keys, stop the sweep before
  // anything runs: a variant's value that a run refuses is that run's failure, the first
  // variant's too.
  const Scenario base = parseScenario(text, options.scenarioPath);
  // Has to come after the component is loaded, because its catalogue supplies the valid parameter
  // names.
  checkSweepKeys(base, options.keys, component.catalogue.parameterNames());

  SweepTable table;
  table.columns = sweepColumns(text, options.scenarioPath, options.keys, options.zip);
  // Sizing the rows beforehand lets each job write its own element without a lock, and keeps the
  // table in variant order whatever order the runs finish in.
  table.rows.resize(variants.size());

  const int total = static_cast<int>(variants.size());
  // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // No more threads than runs: 3 variants on 8 cores use 3 threads. There is at least one variant,
  // so the result is at least 1.
  table.threads = std::min(total, options.threads > 0 ? options.threads : cores);

  // The workers count in atomics; the table's plain integers are filled only after onThreads has
  // joined them.
  std::atomic<int> failed{0}, finished{0};
  const auto started = std::chrono::steady_clock::now();
  onThreads(
      total, table.threads,
      [&](int i) {
        std::vector<std::string> row =
            variantRow(text, options.scenarioPath, variants[static_cast<std::size_t>(i)], component,
                       base.elements.size(), table.columns.size(), options.interrupted);
        // Once a stop is requested the row is dropped, since it may only say where the run was
        // interrupted. It stays empty in the table and counts neither as failed nor as finished.
        if (options.interrupted && options.interrupted()) return;  // stopped within the run
        if (row[options.keys.size()] != "ok") ++failed;
        ++finished;
        table.rows[static_cast<std::size_t>(i)] = std::move(row);
      },
      options.progress, options.interrupted);
  table.failed = failed;
  table.finished = finished;
  table.interrupted = options.interrupted && options.interrupted();
  table.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return table;
}

std::vector<std::string> sweepRow(const std::string& text, const std::string& path,
                                  const std::vector<ScenarioOverride>& variant,
                                  const SharedComponent& component,
                                  const std::function<bool()>& interrupted) {
  // Parsing the unmodified text first means that mistakes in the scenario itself throw to the
  // caller, while those caused by the variant's values end up in the row. It also gives the width:
  // one key and two elements make 1 + 1 + 11 = 13 cells.
  const Scenario base = parseScenario(text, path);
  const std::size_t columns = variant.size() + 1 + figureColumns(base).size();
  return variantRow(text, path, variant, component, base.elements.size(), columns, interrupted);
}

std::vector<SweepElementText> sweepElementTexts(const SweepOptions& options,
                                                const Catalogue& catalogue) {
  const std::string text = readScenarioText(options.scenarioPath);
  const Scenario base = parseScenario(text, options.scenarioPath);
  std::vector<SweepElementText> texts;
  std::set<std::pair<std::string, std::string>> seen;  // element, text
  std::set<std::string> tried;  // the values that the variants give the elements' keys
  for (const auto& variant : sweepVariants(options.keys, options.zip)) {
    // Only overrides of elements go into this text, since node and solver values leave the
    // overrides of the elements unchanged. Two values of an element key crossed with five solver
    // values make ten variants, but only two are parsed.
    std::string elementValues;
    for (const ScenarioOverride& o : variant)
      if (base.element(o.owner) != nullptr) elementValues += o.label() + "=" + o.value + "\n";
    if (!tried.insert(elementValues).second) continue;
    Scenario s;
    try {
      s = parseScenario(text, options.scenarioPath, variant);
    } catch (const std::exception&) {
      continue;
    }
    for (ScenarioElement& element : s.elements) {
      std::string elementText;
      try {
        elementText = parameterText(element, catalogue);
      } catch (const std::exception&) {
        // Skips only this element; the variant's other elements are still collected.
        continue;
      }
      // An element that the keys don't touch has the same text in each variant and is kept only
      // the first time.
      if (!seen.insert({element.name, elementText}).second) continue;
      // Settings given by a key are located at their --set option, so that a message about them
      // points at the command line and not at the scenario file, whose value was replaced.
      for (ParameterSetting& setting : element.settings)
        for (const ScenarioOverride& o : variant)
          if (o.owner == element.name && o.key == setting.keyword)
            setting.where = {"--set " + o.label() + "=" + o.value, 0};
      texts.push_back({element, elementText});
    }
  }
  return texts;
}

std::string sweepColumnUnit(const Scenario& s, const Catalogue& catalogue,
                            const std::vector<SweepKey>& keys, const std::string& column) {
  // The keys are tested first because their labels contain a dot as well and would otherwise be
  // read as an element's figure.
  for (const SweepKey& key : keys)
    if (key.label() == column) return sweepKeyUnit(s, catalogue, key.owner, key.key);
  if (column == "energy_balance_error") return "J";
  // The last dot is used, since the element's name in front of it may contain dots. Columns
  // without one, such as "steps" and "status", have no unit.
  const auto dot = column.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string figure = column.substr(dot + 1);
  if (figure == "peak_DF") return "N";
  if (figure == "max_DS" || figure == "min_DS") return "m";
  return "";
}

void writeSweepTable(const SweepTable& table, std::ostream& out, bool header,
                     const std::vector<std::string>& units) {
  auto line = [&](const std::vector<std::string>& cells) {
    for (std::size_t c = 0; c < cells.size(); ++c) {
      // Only a comma calls for quotes, as it would otherwise split the cell in two.
      const bool quote = cells[c].find(',') != std::string::npos;
      out << (c == 0 ? "" : ",") << (quote ? "\"" : "") << cells[c] << (quote ? "\"" : "");
    }
    out << '\n';
  };
  if (header && units.empty()) line(table.columns);
  if (header && !units.empty()) {
    std::vector<std::string> named;
    // `units` may be shorter than the columns; those beyond its end, or with an empty unit, keep
    // their plain name.
    for (std::size_t c = 0; c < table.columns.size(); ++c)
      named.push_back(c < units.size() && !units[c].empty()
                          ? table.columns[c] + " [" + units[c] + "]"
                          : table.columns[c]);
    line(named);
  }
  for (const auto& row : table.rows) line(row);
}

void writeSweepJobs(const SweepOptions& options, const std::string& program, std::ostream& out) {
  const auto variants = sweepVariants(options.keys, options.zip);
  std::string common = shellQuoted(program) + " sweep " + shellQuoted(options.scenarioPath);
  if (!options.componentPath.empty())
    common += " --component " + shellQuoted(options.componentPath);
  common += " -q -j 1";
  // Every key is written with the one value it has in this variant, so the command is a sweep of a
  // single run. That is why --zip needn't be passed on: lists of one value pair up the same way
  // with or without it.
  auto sets = [](const std::vector<ScenarioOverride>& variant) {
    std::string text;
    for (const ScenarioOverride& o : variant)
      text += " --set " + shellQuoted(o.label() + "=" + o.value);
    return text;
  };
  // Any variant would do for the header, since the columns depend on the keys and not on their
  // values. front() is valid because sweepVariants returns at least one variant.
  out << common << sets(variants.front()) << " --header-only\n";
  for (const auto& variant : variants) out << common << sets(variant) << " --no-header\n";
}

}  // namespace trelvo::sim
