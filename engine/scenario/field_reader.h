// The reading of one table of a scenario file: each key read as the type it must have, an error
// that names the key, its table and its line, and the keys that no reader took.
#pragma once

#include <toml++/toml.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scenario/scenario.h"

namespace trelvo::sim {

// Below this no step of double precision can meet an error tolerance.
constexpr double kSmallestTolerance = 1e-14;

// The line a region starts on (0 where toml++ left it empty).
int lineOf(const toml::source_region& region);

// The line of a key: where the key is written, else where its value is (toml++ leaves the source
// of some keys empty).
int keyLine(const toml::key& key, const toml::node& value);

// Reads the keys of one table and remembers which ones were taken. Every reader throws
// ScenarioError for a value of the wrong type or range, and the readers without a fallback for a
// missing key.
class FieldReader {
 public:
  FieldReader(const toml::table& table, std::string file, std::string context)
      : table_(table), file_(std::move(file)), context_(std::move(context)) {}

  // --- where it reads: the table's words in errors ("[[element]] 'stop'"), its file, its lines
  void setContext(std::string context) { context_ = std::move(context); }
  const std::string& context() const { return context_; }
  const std::string& file() const { return file_; }
  SourcePlace placeOf(std::string_view key) const;
  SourcePlace tablePlace() const { return {file_, lineOf(table_.source())}; }

  // --- keys: taking one, and the errors that name one
  const toml::node* find(std::string_view key) {
    taken_.insert(std::string(key));
    return table_.get(key);
  }
  bool has(std::string_view key) const { return table_.contains(key); }
  [[noreturn]] void fail(std::string_view key, const std::string& problem) const;
  [[noreturn]] void missing(std::string_view key) const;

  // --- numbers: finite always
  std::optional<double> optionalNumber(std::string_view key);
  double number(std::string_view key);
  double number(std::string_view key, double fallback);
  double positive(std::string_view key);
  double positive(std::string_view key, double fallback);
  // An error tolerance: from kSmallestTolerance up to (not including) 1, from which on it lets
  // any step pass.
  double tolerance(std::string_view key, double fallback);
  NumberOrName numberOrName(std::string_view key);
  std::vector<double> numbers(std::string_view key);

  // --- texts and flags
  std::optional<std::string> optionalText(std::string_view key);
  std::string text(std::string_view key);
  std::string name(std::string_view key);  // a text that is not empty
  bool flag(std::string_view key, bool fallback);

  // --- tables within
  const toml::table* subtable(std::string_view key);

  // --- the keys nobody reads
  // A key outside `keys` is an error, found before any key is missing: a misspelt key is named
  // as the mistake it is, with the one that was probably meant.
  void allowOnly(const std::vector<std::string>& keys) const;
  // Each key of the table that no reader took is an error.
  void rejectUnknownKeys() const;

 private:
  [[noreturn]] void unknown(const toml::key& k, const toml::node& v,
                            const std::vector<std::string>& known) const;

  const toml::table& table_;
  std::string file_;
  std::string context_;
  std::set<std::string> taken_;
};

}  // namespace trelvo::sim
