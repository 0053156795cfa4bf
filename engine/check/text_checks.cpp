// The checks of parameter texts: the component's verdict on each text, the host's lookup of the
// names in it, and where each warning points in the scenario.
#include "check/text_checks.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace trelvo::sim {

namespace {

// Taken from the component's own struct, so the bound follows if the array there changes length.
constexpr int kCheckedParameters =
    sizeof(Trelvo1TextCheck::parameters) / sizeof(Trelvo1CheckedParameter);

// The words in brackets after a warning and the "kind" in the JSON, so scripts may depend on them.
// A finding without a case here is still reported, as "other".
const char* findingKind(int32_t kind) {
  switch (kind) {
    case TRELVO1_FINDING_NAME_LOOKS_LIKE_NUMBER:
      return "name-looks-like-number";
    case TRELVO1_FINDING_MILLI_NOT_MEGA:
      return "milli-not-mega";
    case TRELVO1_FINDING_CLAMPED:
      return "clamped";
    case TRELVO1_FINDING_SECOND_STEP_DROPPED:
      return "second-step-dropped";
    case TRELVO1_FINDING_NO_EFFECT:
      return "no-effect";
    case TRELVO1_FINDING_FRICTION_CHARACTERISTIC_NUMBER:
      return "friction-characteristic-number";
    case TRELVO1_FINDING_ZERO_WIDTH_ZONE:
      return "zero-width-zone";
    case TRELVO1_FINDING_NAN_EXPONENT:
      return "nan-exponent";
    case TRELVO1_FINDING_TOO_MANY_TOKENS:
      return "too-many-tokens";
    case TRELVO1_FINDING_NAME_WITH_BLANKS:
      return "name-with-blanks";
    case TRELVO1_FINDING_SLOPE_COUNTED_TWICE:
      return "slope-counted-twice";
    default:
      return "other";
  }
}

// The caller owns the result and must give it back with Trelvo1InspectFreeCheck. A null result is
// turned into std::bad_alloc, so callers need no test. Null `values` means that the host supplies
// none.
const Trelvo1TextCheck* checked(const std::string& text, const Trelvo1HostValue* values) {
  const Trelvo1TextCheck* check = Trelvo1InspectCheckText(text.c_str(), values);
  if (check == nullptr) throw std::bad_alloc();
  return check;
}

}  // namespace

Trelvo1ParameterInfo parameterInfo(int index) {
  // Zeroed first, so a field the call does not fill is null or 0 and not garbage.
  Trelvo1ParameterInfo info{};
  Trelvo1InspectParameter(index, &info);
  return info;
}

int parameterIndex(const std::string& keyword) {
  // A plain scan with an exact, case-sensitive comparison. The result counts from 0, one less than
  // the token position.
  for (int i = 0; i < Trelvo1InspectParameterCount(); ++i)
    if (keyword == parameterInfo(i).keyword) return i;
  return -1;
}

// For these two a name in the token means a curve of the scenario; for the other parameters it
// means a quantity. addElement and the report both branch on this.
bool isCharacteristic(int index) {
  const char* keyword = parameterInfo(index).keyword;
  return std::strcmp(keyword, "FSTFCH") == 0 || std::strcmp(keyword, "FFRCCH") == 0;
}

const char* featureKey(int feature) {
  const char* name = Trelvo1InspectFeatureName(feature);
  // Callers build strings and JSON keys from the result, which a null pointer would break.
  return name != nullptr ? name : "";
}

const Catalogue& componentCatalogue() {
  // Filled once, at the first call, from the component's own tables, and shared by reference from
  // then on.
  static const Catalogue catalogue = [] {
    Catalogue c;
    for (int i = 0; i < Trelvo1InspectParameterCount(); ++i) {
      const Trelvo1ParameterInfo info = parameterInfo(i);
      CatalogueEntry entry;
      // The index runs two ahead of i: the first parameter has i = 0, token position 1 and index
      // 2. Outputs below are given no index.
      entry.index = i + 2;
      entry.kind = TRELVO1_KIND_PARAMETER;
      entry.name = info.keyword;
      entry.description = info.description;
      c.parameters.push_back(entry);
    }
    for (int i = 0; i < Trelvo1InspectOutputCount(); ++i) {
      Trelvo1OutputInfo info{};
      Trelvo1InspectOutput(i, &info);
      CatalogueEntry entry;
      entry.kind = TRELVO1_KIND_OUTPUT;
      entry.name = info.keyword;
      entry.description = info.description;
      c.outputs.push_back(entry);
    }
    return c;
  }();
  return catalogue;
}

std::size_t CheckedText::warningCount() const {
  // Must count the same two sources that warnings() joins, since the reports print this number
  // above that list.
  return static_cast<std::size_t>(check->findingCount) + nameWarnings.size();
}

std::vector<CheckWarning> CheckedText::warnings() const {
  std::vector<CheckWarning> all;
  for (int32_t i = 0; i < check->findingCount; ++i)
    all.push_back({check->findings[i].position, findingKind(check->findings[i].kind),
                   check->findings[i].text});
  all.insert(all.end(), nameWarnings.begin(), nameWarnings.end());
  // Stable, so that at one position the component's findings stay ahead of the host's name
  // warnings, and each group keeps its own order.
  std::stable_sort(all.begin(), all.end(), [](const CheckWarning& a, const CheckWarning& b) {
    return a.position < b.position;
  });
  return all;
}

std::string CheckedText::placed(const CheckWarning& warning) const {
  // Positions outside the table, such as 0, have no keyword, and the warning is then placed at the
  // parameters as a whole.
  const bool onToken = warning.position >= 1 && warning.position <= kCheckedParameters;
  const std::string keyword = onToken ? parameterInfo(warning.position - 1).keyword : "";
  std::string says = warning.text;
  // The findings begin with the keyword they are about, which the place names already.
  if (!keyword.empty() && says.rfind(keyword + ": ", 0) == 0) says.erase(0, keyword.size() + 2);
  const std::string owner = "[[element]] '" + element + "'";
  // The place of the parameters is the fallback; it is replaced below if a setting of its own gave
  // the keyword.
  SourcePlace where = parametersWhere;
  std::string about;
  if (!onToken) {
    about = "key 'parameters' in " + owner;
  } else if (positional) {
    about = "token " + std::to_string(warning.position) + " (" + keyword +
            ") of the parameters of " + owner;
  } else {
    about = "key '" + keyword + "' in the parameters of " + owner;
    // There is no early exit, so if a keyword was set more than once the last setting gives the
    // place.
    for (const ParameterSetting& setting : settings)
      if (setting.keyword == keyword) where = setting.where;
  }
  if (element.empty()) {
    // A text of the command line: a setting says where it came from ("--set C"), a positional
    // text by its token.
    if (onToken && !positional && !where.file.empty())
      return where.file + ": " + says + " [" + warning.kind + "]";
    about = onToken ? "token " + std::to_string(warning.position) + " (" + keyword +
                          ") of the parameter text"
                    : "the parameter text";
  }
  return placeText(where) + about + ": " + says + " [" + warning.kind + "]";
}

TextChecks::~TextChecks() {
  // The list owns the checks, and a CheckedText does not free its own, so a copy of one must not
  // be used after the TextChecks is gone.
  for (CheckedText& t : texts_) Trelvo1InspectFreeCheck(const_cast<Trelvo1TextCheck*>(t.check));
}

std::size_t TextChecks::warningCount() const {
  std::size_t n = 0;
  for (const CheckedText& t : texts_) n += t.warningCount();
  return n;
}

std::vector<std::string> TextChecks::placedWarnings() const {
  std::vector<std::string> lines;
  for (const CheckedText& t : texts_)
    for (const CheckWarning& w : t.warnings()) lines.push_back(t.placed(w));
  return lines;
}

void TextChecks::addText(const std::string& text) {
  CheckedText t;
  t.text = text;
  // No scenario stands behind such a text, so no host values are passed and no name warnings
  // arise.
  t.check = checked(text, nullptr);
  texts_.push_back(std::move(t));
}

void TextChecks::addElement(const Scenario& scenario, const ScenarioElement& element,
                            const std::string& text) {
  // First pass for the names, then the values the scenario gives them at t = 0.
  const Trelvo1TextCheck* names = checked(text, nullptr);
  // All zero at first, which marks every value as not given. Entry i belongs to parameter i.
  Trelvo1HostValue values[kCheckedParameters] = {};
  std::vector<CheckWarning> warnings;
  for (int i = 0; i < Trelvo1InspectParameterCount() && i < kCheckedParameters; ++i) {
    const Trelvo1CheckedParameter& q = names->parameters[i];
    if (q.tokenState != TRELVO1_TOKEN_NAME) continue;
    const std::string name = q.token;
    const std::string keyword = parameterInfo(i).keyword;
    const HostQuantity* quantity = scenario.quantity(name);
    const bool curve = scenario.curve(name) != nullptr;
    // A characteristic needs a curve and any other parameter a quantity. A name found as the wrong
    // sort gets its own kind of warning: a quantity named in FSTFCH gives "value-as-curve", not
    // "unknown-name".
    if (isCharacteristic(i)) {
      if (!curve)
        warnings.push_back({i + 1, quantity != nullptr ? "value-as-curve" : "unknown-name",
                            keyword + ": the scenario has no curve '" + name + "'" +
                                (quantity != nullptr ? " (it is a quantity)" : "")});
    } else if (quantity != nullptr) {
      // The 1 marks the value as given, so a quantity that is 0 at t = 0 still differs from an
      // absent one.
      values[i] = {1, quantity->at(0.0)};
    } else {
      warnings.push_back({i + 1, curve ? "curve-as-value" : "unknown-name",
                          keyword + ": the scenario has no quantity '" + name + "'" +
                              (curve ? " (it is a curve)" : "")});
    }
  }
  // The names were copied into strings above, so nothing kept from the first pass points into this
  // check.
  Trelvo1InspectFreeCheck(const_cast<Trelvo1TextCheck*>(names));
  CheckedText t;
  t.element = element.name;
  t.text = text;
  t.nameWarnings = std::move(warnings);
  // An element with a parameter text of its own has its warnings placed by token; otherwise
  // placed() goes by the key.
  t.positional = element.parameterText.has_value();
  t.settings = element.settings;
  t.parametersWhere = element.parametersWhere;
  // The second pass judges the same text with the values at t = 0, and this verdict is the one
  // that is kept.
  t.check = checked(text, values);
  texts_.push_back(std::move(t));
}

}  // namespace trelvo::sim
