// The reading of one table of a scenario file.
#include "scenario/field_reader.h"

#include <algorithm>
#include <cmath>

#include "text/nearest_name.h"
#include "text/number_text.h"

namespace trelvo::sim {

// The cast narrows toml++'s own line type to the plain int that SourcePlace and the messages work
// with.
int lineOf(const toml::source_region& region) { return static_cast<int>(region.begin.line); }

int keyLine(const toml::key& key, const toml::node& value) {
  return lineOf(key.source()) > 0 ? lineOf(key.source()) : lineOf(value.source());
}

// --- where it reads, and the errors that name a key

SourcePlace FieldReader::placeOf(std::string_view key) const {
  // The loop walks the table because the key object itself is needed: it carries the place where
  // the key was written. A key that is absent, such as one whose fallback failed a check, gets the
  // line of the table instead.
  for (auto&& [k, v] : table_)
    if (k.str() == key) return {file_, keyLine(k, v)};
  return tablePlace();
}

void FieldReader::fail(std::string_view key, const std::string& problem) const {
  throw ScenarioError(placeOf(key), std::string(key),
                      "key '" + std::string(key) + "' in " + context_ + ": " + problem);
}

// An absent key has no line of its own, so the error points at the table that lacks it.
void FieldReader::missing(std::string_view key) const {
  throw ScenarioError(tablePlace(), std::string(key),
                      "key '" + std::string(key) + "' is missing in " + context_);
}

// --- numbers

std::optional<double> FieldReader::optionalNumber(std::string_view key) {
  // find() marks the key as taken even when the table lacks it, so an optional key that was asked
  // for can still be suggested for a misspelt one.
  const toml::node* node = find(key);
  if (node == nullptr) return std::nullopt;
  // Integers count as numbers too, so 5 and 5.0 are both accepted.
  if (!node->is_number()) fail(key, "must be a number");
  const double value = node->value<double>().value_or(0.0);
  // TOML can write inf and nan as floats, so the type check alone would let them through.
  if (!std::isfinite(value)) fail(key, "must be a finite number");
  return value;
}

double FieldReader::number(std::string_view key) {
  auto value = optionalNumber(key);
  // missing() does not return, so the dereference below is reached only with a value.
  if (!value) missing(key);
  return *value;
}

double FieldReader::number(std::string_view key, double fallback) {
  return optionalNumber(key).value_or(fallback);
}

double FieldReader::positive(std::string_view key) {
  const double value = number(key);
  if (!(value > 0.0)) fail(key, "must be greater than 0");
  return value;
}

double FieldReader::positive(std::string_view key, double fallback) {
  // find() is called here only to mark the absent key as taken. The fallback goes back unchecked;
  // only a value from the file has to be above 0.
  if (!has(key)) {
    find(key);
    return fallback;
  }
  return positive(key);
}

double FieldReader::tolerance(std::string_view key, double fallback) {
  const double value = number(key, fallback);
  // The fallback goes through this range check as well. The lower bound itself passes and 1 fails.
  if (!(value >= kSmallestTolerance && value < 1.0))
    fail(key, "must lie from " + numberToken(kSmallestTolerance) +
                  " up to (not including) 1, not " + numberToken(value));
  return value;
}

// Only the form of the value is settled here. Whether a quantity of that name exists is checked by
// the caller, once all quantities are read.
NumberOrName FieldReader::numberOrName(std::string_view key) {
  const toml::node* node = find(key);
  if (node == nullptr) missing(key);
  NumberOrName result;
  if (node->is_string()) {
    result.isName = true;
    result.name = std::string(*node->value<std::string_view>());
    if (result.name.empty()) fail(key, "must not be an empty name");
  } else if (node->is_number()) {
    result.number = node->value<double>().value_or(0.0);
    if (!std::isfinite(result.number)) fail(key, "must be a finite number");
  } else {
    fail(key, "must be a number or the name of a quantity");
  }
  return result;
}

// An empty array passes and gives an empty vector, so callers that need points check the size
// themselves. One bad item fails the whole key, at the key's line.
std::vector<double> FieldReader::numbers(std::string_view key) {
  const toml::node* node = find(key);
  if (node == nullptr) missing(key);
  const toml::array* array = node->as_array();
  if (array == nullptr) fail(key, "must be an array of numbers");
  std::vector<double> values;
  for (const toml::node& item : *array) {
    if (!item.is_number()) fail(key, "must be an array of numbers");
    const double value = item.value<double>().value_or(0.0);
    if (!std::isfinite(value)) fail(key, "must hold finite numbers only");
    values.push_back(value);
  }
  return values;
}

// --- texts and flags

std::optional<std::string> FieldReader::optionalText(std::string_view key) {
  // An empty string is a valid text here; name() is the reader that refuses it.
  const toml::node* node = find(key);
  if (node == nullptr) return std::nullopt;
  if (!node->is_string()) fail(key, "must be a string");
  return std::string(*node->value<std::string_view>());
}

std::string FieldReader::text(std::string_view key) {
  auto value = optionalText(key);
  if (!value) missing(key);
  return *value;
}

std::string FieldReader::name(std::string_view key) {
  std::string value = text(key);
  if (value.empty()) fail(key, "must not be empty");
  return value;
}

bool FieldReader::flag(std::string_view key, bool fallback) {
  const toml::node* node = find(key);
  if (node == nullptr) return fallback;
  // Only a TOML boolean will do: 0, 1 and "true" are errors.
  if (!node->is_boolean()) fail(key, "must be true or false");
  return *node->value<bool>();
}

// --- tables within

const toml::table* FieldReader::subtable(std::string_view key) {
  // The returned pointer refers into the table being read and stays owned by it. Null means that
  // the key is absent, since a value of another type throws.
  const toml::node* node = find(key);
  if (node == nullptr) return nullptr;
  if (!node->is_table()) fail(key, "must be a table");
  return node->as_table();
}

// --- the keys nobody reads

void FieldReader::allowOnly(const std::vector<std::string>& keys) const {
  // This does not mark anything as taken. A key may pass here and still be rejected by
  // rejectUnknownKeys() when no reader asked for it.
  for (auto&& [k, v] : table_)
    if (std::find(keys.begin(), keys.end(), k.str()) == keys.end()) unknown(k, v, keys);
}

// Call this after the last read, since a key that is read later would still count as unknown. The
// suggestions come from all the keys asked for so far, including absent ones.
void FieldReader::rejectUnknownKeys() const {
  const std::vector<std::string> known(taken_.begin(), taken_.end());
  for (auto&& [k, v] : table_)
    if (taken_.count(std::string(k.str())) == 0) unknown(k, v, known);
}

void FieldReader::unknown(const toml::key& k, const toml::node& v,
                          const std::vector<std::string>& known) const {
  const std::string key(k.str());
  throw ScenarioError({file_, keyLine(k, v)}, key,
                      "unknown key '" + key + "' in " + context_ + didYouMean(key, known));
}

}  // namespace trelvo::sim
