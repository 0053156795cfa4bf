// The element FMU's variables as the importer reads and writes them: one element of a variable
// with the checks of the mode and the value, the FMI 3.0 arrays and FMI 2.0 scalars over them, and
// the start values from the resources.
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "element_model.h"
#include "text/number_text.h"

namespace trelvo1::fmu {

namespace {

// A number as trelvo-sim check shows it (10000, 0.0005, 1e16).
std::string shown(double value) {
  // A result of 0 from the formatter leaves nothing usable in the buffer, so "?" stands in and the
  // log message still gets built.
  char text[64];
  if (Trelvo1InspectFormatNumber(value, text, sizeof text) == 0) return "?";
  return text;
}

}  // namespace

// Works in two stages: the clamp first, then the token the element will read. `why` is only ever
// assigned, not cleared, so the caller must pass it empty for an empty result to mean "unchanged".
// If both stages change the number, the second message replaces the first.
double ElementModel::parameterValueUsed(const Variable& v, double value, std::string& why) {
  // With a range of 0 to 10, 12 becomes 10 and -1 becomes 0. A NaN fails both comparisons and
  // passes through, so callers check for finite values before they get here.
  double used = value < v.min ? v.min : v.max < value ? v.max : value;
  if (used != value)
    why = v.name + ": " + shown(value) + " lies outside " + shown(v.min) + " ... " + shown(v.max) +
          " and is clamped to " + shown(used);
  bool adjusted = false;
  const std::string token = trelvo::sim::elementNumberToken(used, adjusted);
  if (adjusted) {
    // Reading the token back, instead of keeping the clamped number, makes the value returned here
    // equal to what the element parses from its parameter text.
    Trelvo1InspectNumericLiteral(token.c_str(), &used);
    why = v.name + ": " + shown(value) +
          " lies beyond the numbers the element reads and is taken as " + token;
  }
  return used;
}

// Parses and checks line by line, collecting accepted lines in startValues_; the values reach the
// instance only through the reset() at the end. A missing file is a success with `found` false.
bool ElementModel::loadStartValues(const std::string& resourceDirectory, bool& found) {
  std::string path = resourceDirectory;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += kStartValuesResource;
  std::ifstream in(path);
  // A file that exists but cannot be opened also counts as not found.
  found = static_cast<bool>(in);
  if (!found) return true;  // the element's own defaults
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline leaves the carriage return of a CRLF file on the line, and the line is quoted in the
    // error message below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string name;
    // Blank lines and # lines are skipped after `number` has been raised, so messages give the
    // true line in the file.
    if (!(fields >> name) || name[0] == '#') continue;
    const Variable* v = nullptr;
    for (const Variable& candidate : variables())
      if (candidate.name == name) v = &candidate;
    // The null test here also protects the check further down: v->size is reached there only when
    // `settable` is true.
    const bool settable =
        v != nullptr && (v->role == Role::Parameter || v->role == Role::Input ||
                         v->role == Role::CurvePoints || v->role == Role::CurveColumn);
    std::vector<double> values;
    std::string text;
    bool numbers = true;
    while (fields >> text) {
      // Independent of the importer's locale.
      double value = 0.0;
      // The whole token must be consumed, so "1.5x" is refused. from_chars itself accepts "inf"
      // and "nan", hence the extra finite test.
      const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
      numbers = numbers && result.ec == std::errc() && result.ptr == text.data() + text.size() &&
                std::isfinite(value);
      // An integer variable takes whole numbers in writeInteger's range: 2.0 passes, while 2.5 and
      // -1 are refused.
      if (v != nullptr && v->integer)
        numbers = numbers && value == std::floor(value) && value >= 0.0 &&
                  value <= static_cast<double>(kCurveCapacity);
      values.push_back(value);
    }
    // A curve column may get fewer values than it has elements, but not more.
    if (!settable || !numbers || values.empty() || values.size() > v->size) {
      log(Status::Error, kLogCategories[kLogErrors],
          instanceName_ + ": " + function() + ": " + path + ":" + std::to_string(number) +
              ": not a start value of this FMU: " + line);
      return false;
    }
    // A start value is taken as a value the importer sets (reset() applies the rule); the lines
    // stay as the resources hold them, which the token names.
    if (v->role == Role::Parameter) {
      std::string why;
      parameterValueUsed(*v, values.front(), why);
      if (!why.empty())
        log(Status::Warning, kLogCategories[kLogWarnings],
            instanceName_ + ": " + function() + ": " + path + ":" + std::to_string(number) + ": " +
                why);
    }
    // A name given on two lines yields two entries, kept in file order.
    startValues_.push_back({v, values});
  }
  // Reached only once each line has been accepted; a bad line returns earlier, before anything is
  // applied.
  reset();
  return true;
}

// Rebuilt from the parsed values, so comments and blank lines drop out, and parameters appear as
// given, before any clamping. Empty when no start values were loaded.
std::string ElementModel::startValuesText() const {
  std::string text;
  for (const auto& start : startValues_) text += startValueLine(start.first->name, start.second);
  return text;
}

// The first switch serves values the instance holds itself, readable in any mode; the second
// serves those that exist only from the initialization on. callStatus_ is cleared first because
// messages of the element raise it during the calls below, and the final return passes it on.
Status ElementModel::readReal(const Variable& v, std::size_t element, double& value) {
  callStatus_ = Status::OK;
  // True already in Initialization Mode, not only after it, and still true in Terminated.
  const bool initialized = mode_ != Mode::Instantiated;
  switch (v.role) {
    case Role::Time:
      value = time_;
      return Status::OK;
    case Role::Parameter:
      value = parameters_[static_cast<std::size_t>(v.index)];
      return Status::OK;
    case Role::Input:
      value = inputs_[static_cast<std::size_t>(v.index)];
      return Status::OK;
    case Role::CurveColumn:
      // `element` is not checked here; resolve() supplies it.
      value = curves_[static_cast<std::size_t>(v.index)][static_cast<std::size_t>(v.axis)][element];
      return Status::OK;
    case Role::CurvePoints:
      return fail(v.name + " is an integer");
    default:
      break;
  }
  if (!initialized) return fail(v.name + " has no value before the initialization");
  switch (v.role) {
    case Role::State:
      // Comes before ds_ is read, so that an element that cannot be built fails the read instead
      // of giving out a state.
      if (ensureElement() != Status::OK) return Status::Error;
      value = ds_;
      break;
    case Role::Derivative:
      // Follows from the inputs alone, without evaluating the element: V1 = 0.3 and V2 = 0.1 give
      // 0.2.
      value = inputs_[static_cast<std::size_t>(Input::V1)] -
              inputs_[static_cast<std::size_t>(Input::V2)];
      break;
    case Role::Output:
      if (ensureEvaluated() != Status::OK) return Status::Error;
      // Both sources belong to the current point only after ensureEvaluated(), so the order
      // matters.
      value = v.index == known().df ? df_ : readOutput(v.index);
      break;
    case Role::EventIndicator: {
      // The indicators come as a full set, from which one is picked.
      double z[kEventIndicatorCount];
      if (eventIndicators(z, kEventIndicatorCount) != Status::OK) return Status::Error;
      value = z[v.index];
      break;
    }
    default:
      break;
  }
  return callStatus_;
}

// Each role has its own modes in which it may be set. A refusal goes through fail(), which also
// ends the instance's run by moving it to Terminated.
Status ElementModel::writeReal(const Variable& v, std::size_t element, double value) {
  const bool configurable = mode_ == Mode::Instantiated || mode_ == Mode::Initialization;
  switch (v.role) {
    case Role::Parameter:
    case Role::CurveColumn:
      if (!configurable)
        return fail(v.name + " is a fixed parameter: it can be set only before the end of the " +
                    "initialization");
      if (!std::isfinite(value)) return fail(v.name + " must be a finite number");
      // A parameter or curve value is built into the element, so both flags change; an input,
      // further down, only invalidates the evaluation and keeps the element.
      elementStale_ = true;
      evaluated_ = false;
      if (v.role == Role::CurveColumn) {
        curves_[static_cast<std::size_t>(v.index)][static_cast<std::size_t>(v.axis)][element] =
            value;
        return Status::OK;
      }
      {
        // The value read back is the value the element uses, as trelvo-sim check reports it.
        std::string why;
        parameters_[static_cast<std::size_t>(v.index)] = parameterValueUsed(v, value, why);
        if (why.empty()) return Status::OK;
        log(Status::Warning, kLogCategories[kLogWarnings],
            instanceName_ + ": " + function() + ": " + why);
        // The adjusted value is stored all the same; Warning lets eachValue() carry on with the
        // remaining values.
        return Status::Warning;
      }
    case Role::Input:
      if (mode_ == Mode::Terminated) return fail("not allowed in Terminated");
      inputs_[static_cast<std::size_t>(v.index)] = value;
      evaluated_ = false;
      return Status::OK;
    case Role::State:
      // Step Mode is refused too: there doStep moves DS.
      if (mode_ != Mode::Event && mode_ != Mode::Continuous)
        return fail(
            "DS is set from DS0 at the initialization; it can be set only in Event or "
            "Continuous-Time Mode");
      return setState(value);
    case Role::Time:
      return fail("the independent variable cannot be set");
    default:
      return fail(v.name + " is computed by the element and cannot be set");
  }
}

// No mode check: the point counts can be read at any time.
Status ElementModel::readInteger(const Variable& v, int32_t& value) {
  if (v.role != Role::CurvePoints) return fail(v.name + " is not an integer");
  value = curvePoints_[static_cast<std::size_t>(v.index)];
  return Status::OK;
}

Status ElementModel::writeInteger(const Variable& v, int32_t value) {
  if (v.role != Role::CurvePoints) return fail(v.name + " is not an integer");
  if (mode_ != Mode::Instantiated && mode_ != Mode::Initialization)
    return fail(v.name + " is a fixed parameter: it can be set only before the end of the " +
                "initialization");
  // Checked before the store, so a refused count leaves the old one and the element as they were.
  // 0 is accepted.
  if (value < 0 || value > static_cast<int32_t>(kCurveCapacity))
    return fail(v.name + " must lie in 0 ... " + std::to_string(kCurveCapacity));
  curvePoints_[static_cast<std::size_t>(v.index)] = value;
  elementStale_ = true;
  evaluated_ = false;
  return Status::OK;
}

const Variable* ElementModel::resolve(uint32_t reference, std::size_t& first,
                                      std::size_t& count) const {
  if (version_ == 3) {
    const Variable* v = findVariable(reference);
    first = 0;
    count = v == nullptr ? 0 : v->size;
    return v;
  }
  // FMI 2.0 has scalars only: an element of a curve column has a value reference of its own.
  const Variable* v = nullptr;
  first = 0;
  count = 1;
  return resolveFmi2(reference, v, first) ? v : nullptr;
}

// Gives 0 both for an unknown reference and for one of the other type, so a caller can check
// references and buffer sizes before reading or writing.
std::size_t ElementModel::valueCount(ValueType type, uint32_t reference) const {
  std::size_t first = 0, count = 0;
  const Variable* v = resolve(reference, first, count);
  if (v == nullptr) return 0;
  const bool wanted = v->integer ? type == ValueType::Int32 : type == ValueType::Float64;
  return wanted ? count : 0;
}

// Precondition: each reference names a variable. `at` runs on across references: sizes 1, 3 and 1
// use values[0], values[1] to values[3], and values[4]. In FMI 2.0, element 2 of a column still
// takes just one place in the values.
template <typename Each>
Status ElementModel::eachValue(const uint32_t* references, std::size_t count, Each each) {
  Status worst = Status::OK;
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t first = 0, n = 0;
    const Variable* v = resolve(references[i], first, n);
    for (std::size_t e = first; e < first + n; ++e, ++at) {
      const Status s = each(*v, e, at);
      // Relies on Status being ordered by severity. Elements handled before the failure stay read
      // or written; nothing is rolled back.
      if (s >= Status::Error) return s;
      if (s > worst) worst = s;
    }
  }
  return worst;
}

// `values` needs room for the sum of valueCount() over the references, which can exceed `count`
// when columns are read as arrays.
Status ElementModel::getFloat64(const uint32_t* references, std::size_t count, double* values) {
  return eachValue(references, count, [&](const Variable& v, std::size_t e, std::size_t at) {
    return readReal(v, e, values[at]);
  });
}

Status ElementModel::setFloat64(const uint32_t* references, std::size_t count,
                                const double* values) {
  return eachValue(references, count, [&](const Variable& v, std::size_t e, std::size_t at) {
    return writeReal(v, e, values[at]);
  });
}

Status ElementModel::getInt32(const uint32_t* references, std::size_t count, int32_t* values) {
  // The element index is dropped, since a point count is a single number per curve.
  return eachValue(references, count, [&](const Variable& v, std::size_t, std::size_t at) {
    return readInteger(v, values[at]);
  });
}

Status ElementModel::setInt32(const uint32_t* references, std::size_t count,
                              const int32_t* values) {
  return eachValue(references, count, [&](const Variable& v, std::size_t, std::size_t at) {
    return writeInteger(v, values[at]);
  });
}

}  // namespace trelvo1::fmu
