// The variable table: the element's parameters and outputs as its inspection interface lists them,
// with the inputs, the state, the event indicators and the curve tables that the FMU adds.
#include "description/variables.h"

#include <cstdio>
#include <cstring>

#include "element/units.h"
#include "text/fingerprint.h"
#include "text/number_text.h"
#include "trelvo1_inspect.h"

namespace trelvo1::fmu {

const char* const kStartValuesResource = "start_values.txt";
const char* const kLogCategories[3] = {"logEvents", "logStatusWarning", "logStatusError"};

namespace {

// Outputs that are another variable of the FMU already: DV and DS are the derivative and the
// state, V1 and V2 the inputs.
bool outputIsVariable(const char* keyword) {
  // Whole keywords are compared, so a longer keyword that merely begins with DS is still an output
  // of its own.
  for (const char* taken : {"DV", "DS", "V1", "V2"})
    if (std::strcmp(keyword, taken) == 0) return true;
  return false;
}

// The value reference follows the position in the component's table, not the position in our list.
// A parameter that is left out therefore leaves a gap and does not shift the references of those
// after it.
Variable parameterVariable(int index, const Trelvo1ParameterInfo& info) {
  Variable v;
  v.name = info.keyword;
  v.valueReference = kFirstParameterReference + static_cast<uint32_t>(index);
  v.role = Role::Parameter;
  v.description = info.description;
  v.unit = trelvo::sim::entryUnit(info.keyword, info.description);
  v.index = index;
  v.hasStart = true;
  v.start = info.defaultValue;
  v.hasRange = true;
  v.min = info.lowest;
  v.max = info.highest;
  return v;
}

// The unit is derived from the name and the description together, so rewording a description can
// change the unit. Start value and range keep their defaults; callers that need them set them
// afterwards.
Variable plain(const char* name, uint32_t reference, Role role, const char* description,
               int index) {
  Variable v;
  v.name = name;
  v.valueReference = reference;
  v.role = role;
  v.description = description;
  v.unit = trelvo::sim::entryUnit(name, description);
  v.index = index;
  return v;
}

// The enumerator gives both the value reference and the index, so reordering Input renumbers the
// FMU's variables. The start value stays at its default unless the caller sets it, as for FEXT.
Variable input(const char* name, Input which, const char* description) {
  Variable v = plain(name, kInputReference + static_cast<uint32_t>(which), Role::Input, description,
                     static_cast<int>(which));
  v.hasStart = true;
  return v;
}

void addCurve(std::vector<Variable>& out, Curve curve, const char* keyword, const char* axisName,
              const char* xUnit) {
  // Each curve has a block of 10 references: the point count at the base, the abscissae at +1, the
  // forces at +2. Curve number 1 thus uses +10, +11 and +12 from the first curve reference.
  const uint32_t base = kFirstCurveReference + 10 * static_cast<uint32_t>(curve);
  const int number = static_cast<int>(curve);
  const std::string k = keyword;
  Variable points = plain((k + "_POINTS").c_str(), base, Role::CurvePoints,
                          "Points in use of the characteristic (0 = none)", number);
  points.integer = true;
  points.hasStart = true;
  points.hasRange = true;
  points.max = static_cast<double>(kCurveCapacity);
  out.push_back(points);
  for (CurveAxis axis : {CurveAxis::X, CurveAxis::Y}) {
    const bool isX = axis == CurveAxis::X;
    const std::string name = k + (isX ? "_" + std::string(axisName) : "_F");
    const std::string description =
        isX ? std::string("Characteristic abscissae, increasing [") + xUnit + "]"
            : std::string("Characteristic forces at the abscissae [N]");
    // FSTFCH with the axis name DS yields the columns FSTFCH_DS and FSTFCH_F. Both keep the
    // curve's number as their index and differ in their axis, from which fmi2ElementReference
    // tells them apart.
    Variable column =
        plain(name.c_str(), base + (isX ? 1u : 2u), Role::CurveColumn, description.c_str(), number);
    column.axis = axis;
    column.size = kCurveCapacity;
    column.hasStart = true;
    out.push_back(column);
  }
}

std::vector<Variable> build() {
  std::vector<Variable> out;
  out.push_back(plain("time", kTimeReference, Role::Time, "Simulation time [s]", 0));

  const int parameters = Trelvo1InspectParameterCount();
  for (int i = 0; i < parameters; ++i) {
    Trelvo1ParameterInfo info{};
    Trelvo1InspectParameter(i, &info);
    // This check goes through known(), which reads only the inspection tables. It must not come to
    // use variables(), whose table is still being built at this point.
    if (isParameterOffered(i)) out.push_back(parameterVariable(i, info));
  }
  addCurve(out, Curve::Rigidity, "FSTFCH", "DS", "m");
  addCurve(out, Curve::Friction, "FFRCCH", "DV", "m/s");

  out.push_back(input("V1", Input::V1, "Predecessor velocity [m/s]"));
  out.push_back(input("V2", Input::V2, "Successor velocity [m/s]"));
  out.push_back(input("A1", Input::A1, "Predecessor acceleration [m/s^2]"));
  out.push_back(input("A2", Input::A2, "Successor acceleration [m/s^2]"));
  {
    // FEXT is a parameter of the component but an input of the FMU. Its description and default
    // value still come from the parameter table, so the two cannot drift apart.
    Trelvo1ParameterInfo info{};
    Trelvo1InspectParameter(known().fext, &info);
    Variable fext = input("FEXT", Input::FEXT, info.description);
    fext.start = info.defaultValue;
    out.push_back(fext);
  }

  out.push_back(plain("DS", kStateReference, Role::State, "Position difference [m]", 0));
  out.push_back(
      plain("DV", kDerivativeReference, Role::Derivative, "Velocity difference [m/s]", 0));

  const int outputs = Trelvo1InspectOutputCount();
  for (int i = 0; i < outputs; ++i) {
    Trelvo1OutputInfo info{};
    Trelvo1InspectOutput(i, &info);
    // Outputs that echo a parameter are that parameter itself.
    if (info.echoedParameter >= 0 || outputIsVariable(info.keyword)) continue;
    // As with the parameters, the reference and the index use the position in the component's
    // table, so skipped outputs leave gaps and the index still leads straight to the component's
    // own entry.
    out.push_back(plain(info.keyword, kFirstOutputReference + static_cast<uint32_t>(i),
                        Role::Output, info.description, i));
  }

  // The array is sized by the constant: too many rows do not compile, but too few leave null names
  // for the loop below.
  const char* indicators[kEventIndicatorCount][2] = {
      {"backlashUpperIndicator", "Distance of DS from DSBKLU, positive on its side [m]"},
      {"backlashLowerIndicator", "Distance of DS from DSBKLL, positive on its side [m]"},
      {"secondStepUpperIndicator", "Distance of DS from DSSTPU, positive on its side [m]"},
      {"secondStepLowerIndicator", "Distance of DS from DSSTPL, positive on its side [m]"}};
  for (std::size_t i = 0; i < kEventIndicatorCount; ++i)
    out.push_back(plain(indicators[i][0], kFirstIndicatorReference + static_cast<uint32_t>(i),
                        Role::EventIndicator, indicators[i][1], static_cast<int>(i)));
  return out;
}

}  // namespace

// Built at the first call and never changed afterwards, so pointers to its entries stay valid for
// the life of the program; findVariable and resolveFmi2 hand out such pointers.
const std::vector<Variable>& variables() {
  static const std::vector<Variable> table = build();
  return table;
}

const Variable* findVariable(uint32_t valueReference) {
  // Importers look variables up at every get and set: a table by value reference, built once.
  static const std::vector<const Variable*> byReference = [] {
    std::vector<const Variable*> table;
    for (const Variable& v : variables()) {
      // The table grows to the highest reference in use, so references should stay small and
      // dense. If two variables shared a reference, the earlier one would be found.
      if (v.valueReference >= table.size()) table.resize(v.valueReference + 1, nullptr);
      if (table[v.valueReference] == nullptr) table[v.valueReference] = &v;
    }
    return table;
  }();
  // A reference in a gap gives null just as one beyond the end does.
  return valueReference < byReference.size() ? byReference[valueReference] : nullptr;
}

// FMI 2.0 has no arrays, so each element of a column gets its own reference, in blocks of 100 per
// column. With index 1, axis value 1 and element 4, the block is 3 and the offset 304. A curve
// capacity above 100 would make the blocks overlap.
uint32_t fmi2ElementReference(const Variable& column, std::size_t element) {
  const uint32_t block =
      2 * static_cast<uint32_t>(column.index) + static_cast<uint32_t>(column.axis);
  return kFirstFmi2ElementReference + 100 * block + static_cast<uint32_t>(element);
}

bool resolveFmi2(uint32_t reference, const Variable*& variable, std::size_t& element) {
  if (reference < kFirstFmi2ElementReference) {
    variable = findVariable(reference);
    element = 0;
    // Scalars have the same reference in both versions. A whole column is refused here, since 2.0
    // reaches it only through its elements. The variable may be set even when the result is false,
    // so callers must test the result first.
    return variable != nullptr && variable->size == 1;
  }
  for (const Variable& v : variables()) {
    if (v.role != Role::CurveColumn) continue;
    const uint32_t first = fmi2ElementReference(v, 0);
    // Only the references within the column's size belong to it; the rest of its block of 100
    // resolves to nothing.
    if (reference >= first && reference < first + v.size) {
      variable = &v;
      element = reference - first;
      return true;
    }
  }
  return false;
}

// These lines are both stored in the resources and hashed into the token, so any change of format
// here also changes the token of an exported element.
std::string startValueLine(const std::string& name, const std::vector<double>& values) {
  std::string line = name;
  for (const double v : values) line += ' ' + trelvo::sim::numberToken(v);
  return line + '\n';
}

namespace {

// The closing dash keeps versions apart: without it, the prefix of version 1 would also match a
// token of version 12.
std::string tokenPrefix(int version) { return "{trelvo1-" + std::to_string(version) + "-"; }

}  // namespace

std::string instantiationToken(int version, const std::string& startValues) {
  // Sixteen hexadecimal digits, padded with zeros, and the terminating null.
  char hash[17];
  std::snprintf(
      hash, sizeof hash, "%016llx",
      static_cast<unsigned long long>(trelvo::sim::Fingerprint().add(startValues).value()));
  return tokenPrefix(version) + hash + "}";
}

// Compares the prefix alone, so it accepts a token with any start values; a null token is refused.
bool isTokenOfVersion(const char* token, int version) {
  return token != nullptr && std::string(token).rfind(tokenPrefix(version), 0) == 0;
}

bool isParameterOffered(int index) { return index != known().fext; }

namespace {

// The inspection call returns 0 past the last row, which ends the loop without a separate count.
int parameterIndex(const char* keyword) {
  Trelvo1ParameterInfo info{};
  for (int i = 0; Trelvo1InspectParameter(i, &info) != 0; ++i)
    if (std::strcmp(info.keyword, keyword) == 0) return i;
  return -1;
}

int outputIndex(const char* keyword) {
  Trelvo1OutputInfo info{};
  for (int i = 0; Trelvo1InspectOutput(i, &info) != 0; ++i)
    if (std::strcmp(info.keyword, keyword) == 0) return i;
  return -1;
}

// The output that echoes a parameter, or -1.
int echoOutputOf(const char* keyword) {
  // Outputs refer to the parameter they echo by its row, so the keyword is turned into a row
  // first.
  const int parameter = parameterIndex(keyword);
  Trelvo1OutputInfo info{};
  for (int i = 0; Trelvo1InspectOutput(i, &info) != 0; ++i)
    if (info.echoedParameter == parameter) return i;
  return -1;
}

}  // namespace

// The values are matched to the fields of KnownIndices by position, so a field added or moved
// there needs the same change here. The tables are searched once, at the first call.
const KnownIndices& known() {
  static const KnownIndices k{
      outputIndex("DF"),      outputIndex("KVSCRES"),   echoOutputOf("DSBKLU"),
      echoOutputOf("DSBKLL"), echoOutputOf("DSSTPU"),   echoOutputOf("DSSTPL"),
      parameterIndex("FEXT"), parameterIndex("FSTFCH"), parameterIndex("FFRCCH")};
  return k;
}

}  // namespace trelvo1::fmu
