// The element FMU's variables as the importer reads and writes them: one element of a variable
// with the checks of the mode and the value, the FMI 3.0 arrays and FMI 2.0 scalars over them, and
// the start values from the resources.
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "element_model.h"

namespace trelvo1::fmu {

bool ElementModel::loadStartValues(const std::string& resourceDirectory) {
  std::string path = resourceDirectory;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += "start_values.txt";
  std::ifstream in(path);
  if (!in) return true;  // the element's own defaults
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string name;
    if (!(fields >> name) || name[0] == '#') continue;
    const Variable* v = nullptr;
    for (const Variable& candidate : variables())
      if (candidate.name == name) v = &candidate;
    const bool settable =
        v != nullptr && (v->role == Role::Parameter || v->role == Role::Input ||
                         v->role == Role::CurvePoints || v->role == Role::CurveColumn);
    std::vector<double> values;
    std::string text;
    bool numbers = true;
    while (fields >> text) {
      // Independent of the importer's locale.
      double value = 0.0;
      const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
      numbers = numbers && result.ec == std::errc() && result.ptr == text.data() + text.size() &&
                std::isfinite(value);
      if (v != nullptr && v->integer)
        numbers = numbers && value == std::floor(value) && value >= 0.0 &&
                  value <= static_cast<double>(kCurveCapacity);
      values.push_back(value);
    }
    if (!settable || !numbers || values.empty() || values.size() > v->size) {
      log(Status::Error, kLogCategories[kLogErrors],
          instanceName_ + ": " + path + ":" + std::to_string(number) +
              ": not a start value of this FMU: " + line);
      return false;
    }
    startValues_.push_back({v, values});
  }
  reset();
  return true;
}

Status ElementModel::readReal(const Variable& v, std::size_t element, double& value) {
  callStatus_ = Status::OK;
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
      value = curves_[static_cast<std::size_t>(v.index)][static_cast<std::size_t>(v.axis)][element];
      return Status::OK;
    case Role::CurvePoints:
      return fail("GetFloat64", v.name + " is an integer");
    default:
      break;
  }
  if (!initialized) return fail("GetFloat64", v.name + " has no value before the initialization");
  switch (v.role) {
    case Role::State:
      if (ensureElement() != Status::OK) return Status::Error;
      value = ds_;
      break;
    case Role::Derivative:
      value = inputs_[static_cast<std::size_t>(Input::V1)] -
              inputs_[static_cast<std::size_t>(Input::V2)];
      break;
    case Role::Output:
      if (ensureEvaluated() != Status::OK) return Status::Error;
      value = v.index == known().df ? df_ : readOutput(v.index);
      break;
    case Role::EventIndicator: {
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

Status ElementModel::writeReal(const Variable& v, std::size_t element, double value) {
  const bool configurable = mode_ == Mode::Instantiated || mode_ == Mode::Initialization;
  switch (v.role) {
    case Role::Parameter:
    case Role::CurveColumn:
      if (!configurable)
        return fail("SetFloat64", v.name + " is a fixed parameter: it can be set only before " +
                                      "the end of the initialization");
      if (!std::isfinite(value)) return fail("SetFloat64", v.name + " must be a finite number");
      if (v.role == Role::Parameter)
        parameters_[static_cast<std::size_t>(v.index)] = value;
      else
        curves_[static_cast<std::size_t>(v.index)][static_cast<std::size_t>(v.axis)][element] =
            value;
      elementStale_ = true;
      evaluated_ = false;
      return Status::OK;
    case Role::Input:
      if (mode_ == Mode::Terminated) return fail("SetFloat64", "not allowed in Terminated");
      inputs_[static_cast<std::size_t>(v.index)] = value;
      evaluated_ = false;
      return Status::OK;
    case Role::State:
      if (mode_ != Mode::Event && mode_ != Mode::Continuous)
        return fail("SetFloat64", "DS is set from DS0 at the initialization; it can be set only " +
                                      std::string("in Event or Continuous-Time Mode"));
      return setState(value);
    case Role::Time:
      return fail("SetFloat64", "the independent variable cannot be set");
    default:
      return fail("SetFloat64", v.name + " is computed by the element and cannot be set");
  }
}

Status ElementModel::readInteger(const Variable& v, int32_t& value) {
  if (v.role != Role::CurvePoints) return fail("GetInt32", v.name + " is not an integer");
  value = curvePoints_[static_cast<std::size_t>(v.index)];
  return Status::OK;
}

Status ElementModel::writeInteger(const Variable& v, int32_t value) {
  if (v.role != Role::CurvePoints) return fail("SetInt32", v.name + " is not an integer");
  if (mode_ != Mode::Instantiated && mode_ != Mode::Initialization)
    return fail("SetInt32", v.name + " is a fixed parameter: it can be set only before the end " +
                                "of the initialization");
  if (value < 0 || value > static_cast<int32_t>(kCurveCapacity))
    return fail("SetInt32", v.name + " must lie in 0 ... " + std::to_string(kCurveCapacity));
  curvePoints_[static_cast<std::size_t>(v.index)] = value;
  elementStale_ = true;
  evaluated_ = false;
  return Status::OK;
}

namespace {

// Walks the references of an FMI 3.0 Float64 access, elements of arrays in order, and checks that
// the values fill nValues exactly.
template <typename Each>
Status eachFloat64(Model& m, const char* function, const uint32_t* references, std::size_t count,
                   std::size_t nValues, Each each) {
  if (count > 0 && references == nullptr) return m.fail(function, "no value references");
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Variable* v = findVariable(references[i]);
    if (v == nullptr || v->integer)
      return m.fail(function,
                    "no Float64 variable has the value reference " + std::to_string(references[i]));
    total += v->size;
  }
  if (total != nValues)
    return m.fail(function, "the references need " + std::to_string(total) +
                                " values, nValues is " + std::to_string(nValues));
  Status worst = Status::OK;
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Variable* v = findVariable(references[i]);
    for (std::size_t e = 0; e < v->size; ++e, ++at) {
      const Status s = each(*v, e, at);
      if (s >= Status::Error) return s;
      if (s > worst) worst = s;
    }
  }
  return worst;
}

// The FMI 2.0 scalar of a reference: a variable, or an element of a curve column.
bool resolve(Model& m, const char* function, uint32_t reference, bool integer, const Variable*& v,
             std::size_t& element) {
  if (!resolveFmi2(reference, v, element) || v->integer != integer) {
    m.fail(function, std::string("no ") + (integer ? "Integer" : "Real") +
                         " variable has the value reference " + std::to_string(reference));
    return false;
  }
  return true;
}

// Walks the references of an FMI 3.0 Int32 access, one value each; stops at the first that fails.
template <typename Each>
Status eachInt32(Model& m, const char* function, const uint32_t* references, std::size_t count,
                 std::size_t nValues, Each each) {
  if (nValues != count) return m.fail(function, "nValues differs from nValueReferences");
  for (std::size_t i = 0; i < count; ++i) {
    const Variable* v = findVariable(references[i]);
    if (v == nullptr || !v->integer)
      return m.fail(function,
                    "no Int32 variable has the value reference " + std::to_string(references[i]));
    if (each(*v, i) != Status::OK) return Status::Error;
  }
  return Status::OK;
}

// Walks the references of an FMI 2.0 access, one scalar each; stops at the first that fails.
template <typename Each>
Status eachScalar(Model& m, const char* function, const uint32_t* references, std::size_t count,
                  bool integer, Each each) {
  for (std::size_t i = 0; i < count; ++i) {
    const Variable* v = nullptr;
    std::size_t element = 0;
    if (!resolve(m, function, references[i], integer, v, element)) return Status::Error;
    if (each(*v, element, i) != Status::OK) return Status::Error;
  }
  return Status::OK;
}

}  // namespace

Status ElementModel::getFloat64(const char* function, const uint32_t* references, std::size_t count,
                                double* values, std::size_t nValues) {
  if (nValues > 0 && values == nullptr) return fail(function, "values is null");
  return eachFloat64(
      *this, function, references, count, nValues,
      [&](const Variable& v, std::size_t e, std::size_t at) { return readReal(v, e, values[at]); });
}

Status ElementModel::setFloat64(const char* function, const uint32_t* references, std::size_t count,
                                const double* values, std::size_t nValues) {
  if (nValues > 0 && values == nullptr) return fail(function, "values is null");
  return eachFloat64(*this, function, references, count, nValues,
                     [&](const Variable& v, std::size_t e, std::size_t at) {
                       return writeReal(v, e, values[at]);
                     });
}

Status ElementModel::getInt32(const char* function, const uint32_t* references, std::size_t count,
                              int32_t* values, std::size_t nValues) {
  return eachInt32(*this, function, references, count, nValues,
                   [&](const Variable& v, std::size_t i) { return readInteger(v, values[i]); });
}

Status ElementModel::setInt32(const char* function, const uint32_t* references, std::size_t count,
                              const int32_t* values, std::size_t nValues) {
  return eachInt32(*this, function, references, count, nValues,
                   [&](const Variable& v, std::size_t i) { return writeInteger(v, values[i]); });
}

Status ElementModel::getReal(const char* function, const uint32_t* references, std::size_t count,
                             double* values) {
  Status worst = Status::OK;
  for (std::size_t i = 0; i < count; ++i) {
    const Variable* v = nullptr;
    std::size_t element = 0;
    if (!resolve(*this, function, references[i], false, v, element)) return Status::Error;
    const Status s = readReal(*v, element, values[i]);
    if (s >= Status::Error) return s;
    if (s > worst) worst = s;
  }
  return worst;
}

Status ElementModel::setReal(const char* function, const uint32_t* references, std::size_t count,
                             const double* values) {
  return eachScalar(*this, function, references, count, false,
                    [&](const Variable& v, std::size_t element, std::size_t i) {
                      return writeReal(v, element, values[i]);
                    });
}

Status ElementModel::getInteger(const char* function, const uint32_t* references, std::size_t count,
                                int32_t* values) {
  return eachScalar(*this, function, references, count, true,
                    [&](const Variable& v, std::size_t, std::size_t i) {
                      int32_t n = 0;
                      const Status s = readInteger(v, n);
                      if (s == Status::OK) values[i] = n;
                      return s;
                    });
}

Status ElementModel::setInteger(const char* function, const uint32_t* references, std::size_t count,
                                const int32_t* values) {
  return eachScalar(
      *this, function, references, count, true,
      [&](const Variable& v, std::size_t, std::size_t i) { return writeInteger(v, values[i]); });
}

Status ElementModel::noVariable(const char* function, const char* what, uint32_t reference) {
  return fail(function,
              std::string("no ") + what + " has the value reference " + std::to_string(reference));
}

}  // namespace trelvo1::fmu
