// The component's verdict on one parameter text, in words and as JSON: what trelvo-sim check
// prints, and what every other tool that shows the verdict (the explorer page) gives alike.
#include "check/text_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace trelvo::sim {

// The struct is zeroed before the component fills it, so its fields have defined contents whatever
// the call writes. Rows count from 0, so the row of token 3 is index 2.
Trelvo1ParameterInfo parameterInfo(int index) {
  Trelvo1ParameterInfo info{};
  Trelvo1InspectParameter(index, &info);
  return info;
}

int parameterCount() { return Trelvo1InspectParameterCount(); }

namespace {

// A parameter's index in the component's table (its token position less one).
int parameterIndex(const char* keyword) {
  // Compares whole keywords, case included, and reads each row afresh. The search is linear, which
  // is why the positions are looked up once and then kept.
  for (int i = 0; i < Trelvo1InspectParameterCount(); ++i)
    if (std::strcmp(parameterInfo(i).keyword, keyword) == 0) return i;
  // A keyword that this host names but the component's table lacks is a mismatch between the two,
  // not a user error. Throwing here keeps a wrong index from reaching the parameter array.
  throw std::logic_error(std::string("the component has no parameter ") + keyword);
}

// The parameters the check's sentences name, where the component's table puts them.
struct Positions {
  // Each member's initializer does its own lookup, so constructing this struct also tests that the
  // table has every keyword named here. A keyword added to the sentences below needs a member here
  // first.
  int C = parameterIndex("C"), KVSC = parameterIndex("KVSC"), CMUL = parameterIndex("CMUL"),
      CEXP = parameterIndex("CEXP"), KMUL = parameterIndex("KMUL"), KEXP = parameterIndex("KEXP"),
      KVSCMUL = parameterIndex("KVSCMUL"), KVSCEXP = parameterIndex("KVSCEXP"),
      CPGR = parameterIndex("CPGR"), KPGR = parameterIndex("KPGR"), CDGR = parameterIndex("CDGR"),
      KDGR = parameterIndex("KDGR"), DSBKLU = parameterIndex("DSBKLU"),
      DSBKLL = parameterIndex("DSBKLL"), CBKL = parameterIndex("CBKL"),
      KBKL = parameterIndex("KBKL"), KBKLEXP = parameterIndex("KBKLEXP"),
      KBKLCND = parameterIndex("KBKLCND"), DSSTPU = parameterIndex("DSSTPU"),
      DSSTPL = parameterIndex("DSSTPL"), CSTP = parameterIndex("CSTP"),
      KSTP = parameterIndex("KSTP"), KSTPEXP = parameterIndex("KSTPEXP"),
      KSTPCND = parameterIndex("KSTPCND"), FSTFCH = parameterIndex("FSTFCH"),
      KSTFCH = parameterIndex("KSTFCH"), FFRCCH = parameterIndex("FFRCCH"),
      KFRCCH = parameterIndex("KFRCCH"), FEXT = parameterIndex("FEXT"),
      KEXT = parameterIndex("KEXT"), DS0 = parameterIndex("DS0");
};
const Positions& positions() {
  // Built on the first call, not at program start. If a lookup throws, the static stays
  // unconstructed, so the exception reaches the caller and the next call tries again.
  static const Positions p;
  return p;
}

}  // namespace

bool isCharacteristicParameter(int index) {
  // A name in one of these two tokens stands for a whole curve, so there is no single number to
  // show for it. The value texts below ask this before they look for a known value.
  return index == positions().FSTFCH || index == positions().FFRCCH;
}

namespace {

// "N/m" from "Rigidity (stiffness) [N/m]"; "" for a pure number.
std::string unitOf(const char* description) {
  // For "Rigidity (stiffness) [N/m]" the brackets are at 21 and 25, so three characters from 22
  // are taken: "N/m". Without an opening bracket the second search starts at npos and finds
  // nothing either, so the one test below covers both cases. Only the first bracket pair counts.
  const std::string d = description;
  const auto open = d.find('[');
  const auto close = d.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  return d.substr(open + 1, close - open - 1);
}

// The component's own formatter writes the number, so the table, the contribution lines and the
// clamping notes all show a given value in the same form.
std::string show(double v) {
  char buffer[64];
  Trelvo1InspectFormatNumber(v, buffer, sizeof buffer);
  return buffer;
}

// The default covers the missing state and also any state this switch does not know. These words
// appear both in the "read as" column and in the JSON, so a change here alters both outputs.
const char* tokenStateName(int32_t state) {
  switch (state) {
    case TRELVO1_TOKEN_NUMBER:
      return "number";
    case TRELVO1_TOKEN_NAME:
      return "name";
    case TRELVO1_TOKEN_EMPTY:
      return "empty";
    default:
      return "missing";
  }
}

// A zone code without a case of its own, the switched-off state included, reads as "off".
const char* zoneName(int32_t zone) {
  switch (zone) {
    case TRELVO1_ZONE_INSIDE:
      return "inside";
    case TRELVO1_ZONE_BELOW:
      return "below";
    case TRELVO1_ZONE_ABOVE:
      return "above";
    case TRELVO1_ZONE_DEPENDS_ON_HOST:
      return "depends on the host's values";
    default:
      return "off";
  }
}

// The three-way answer for a feature: whatever is neither on nor off is reported as depending on
// the host, so an unfamiliar state is not passed off as a definite one.
const char* stateName(int32_t state) {
  return state == TRELVO1_ON ? "on" : state == TRELVO1_OFF ? "off" : "depends on the host's values";
}

// These strings are the warning's kind in the JSON and the bracketed tag in the printed list, so
// they serve as identifiers rather than prose. A kind without a case still yields a warning,
// tagged "other", with the component's text intact.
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

// JSON keys and printed names of the features, in the order of TRELVO1_FEATURE_*.
const char* const kFeatureKeys[TRELVO1_FEATURE_COUNT] = {"polynomialRigidity",
                                                         "polynomialFriction",
                                                         "polynomialViscosity",
                                                         "progressiveRigidity",
                                                         "progressiveFriction",
                                                         "degressiveRigidity",
                                                         "degressiveFriction",
                                                         "backlash",
                                                         "backlashConditionedViscosity",
                                                         "secondStep",
                                                         "secondStepConditionedViscosity",
                                                         "characteristicRigidity",
                                                         "characteristicFriction",
                                                         "externalForce",
                                                         "linearRigidityOnly",
                                                         "linearFrictionOnly"};

// Turns table indices into the phrases of the contribution lines. It keeps only a reference, so
// the check must outlive it, and it does not test the indices: they must be valid rows or
// TRELVO1_FEATURE_* values.
class Reader {
 public:
  explicit Reader(const Trelvo1TextCheck& c) : c_(c) {}
  const Trelvo1CheckedParameter& p(int index) const { return c_.parameters[index]; }
  std::string keyword(int index) const { return parameterInfo(index).keyword; }
  // True for a definite yes only. A feature that depends on the host is not on here; code that
  // must tell that case apart asks state() instead.
  bool on(int feature) const { return c_.features[feature] == TRELVO1_ON; }
  int32_t state(int feature) const { return c_.features[feature]; }

  // "10000", "'shaker' (host, 2.5 at t = 0)", "'shaker' (host)".
  std::string value(int index) const {
    // The order of the tests matters. Anything but a name shows the number in effect, which
    // includes the default behind a missing or empty token. Among names, the curve test comes
    // before valueKnown, so a characteristic reads "'shaker' (host curve)" and never gets a number
    // at t = 0.
    const Trelvo1CheckedParameter& q = p(index);
    if (q.tokenState != TRELVO1_TOKEN_NAME) return show(q.value);
    std::string s = "'" + std::string(q.token) + "'";
    if (isCharacteristicParameter(index)) return s + " (host curve)";
    if (q.valueKnown) return s + " (host, " + show(q.value) + " at t = 0)";
    return s + " (host)";
  }
  std::string setting(int index) const {
    const std::string unit = unitOf(parameterInfo(index).description);
    // The unit follows only a number, as in "C = 10000 N/m". After a name it is left out, because
    // the value text then ends in a remark about the host, and a pure number has no unit to add.
    return keyword(index) + " = " + value(index) +
           (unit.empty() || p(index).tokenState == TRELVO1_TOKEN_NAME ? "" : " " + unit);
  }

 private:
  const Trelvo1TextCheck& c_;
};

// The rigidity and the friction, which are always there, and the laws on top of them.
void lawLines(const Reader& r, const Positions& k, std::vector<std::string>& lines) {
  // One line is pushed in either case, so the rigidity is listed even when no further law is
  // active. The feature decides between implicit and explicit treatment; the setting of C is shown
  // both ways.
  if (r.on(TRELVO1_FEATURE_LINEAR_RIGIDITY_ONLY))
    lines.push_back("rigidity: linear, " + r.setting(k.C) + ", implicit (C enters the Jacobian)");
  else
    lines.push_back("rigidity: explicit (the force enters the right-hand side), " + r.setting(k.C));
  if (r.on(TRELVO1_FEATURE_LINEAR_FRICTION_ONLY))
    lines.push_back("friction: linear, " + r.setting(k.KVSC) +
                    ", implicit (KVSC enters the Jacobian)");
  else
    lines.push_back("friction: explicit (the force enters the right-hand side), " +
                    r.setting(k.KVSC));
  // Adds a line only when its feature is definitely on. The sentence is an argument, so it is put
  // together even for a law that is off; building it must therefore work for every state of the
  // parameters.
  auto law = [&](int feature, const std::string& what) {
    if (r.on(feature)) lines.push_back(what);
  };
  law(TRELVO1_FEATURE_POLYNOMIAL_RIGIDITY,
      "polynomial rigidity FSTFPOL: " + r.setting(k.CMUL) + ", " + r.setting(k.CEXP));
  law(TRELVO1_FEATURE_PROGRESSIVE_RIGIDITY, "progressive rigidity FSTFPGR: " + r.setting(k.CPGR));
  law(TRELVO1_FEATURE_DEGRESSIVE_RIGIDITY, "degressive rigidity FSTFDGR: " + r.setting(k.CDGR));
  law(TRELVO1_FEATURE_POLYNOMIAL_FRICTION,
      "polynomial friction FFRCPOL: " + r.setting(k.KMUL) + ", " + r.setting(k.KEXP));
  law(TRELVO1_FEATURE_POLYNOMIAL_VISCOSITY, "position-dependent viscosity KVSCPOL: " +
                                                r.setting(k.KVSCMUL) + ", " + r.setting(k.KVSCEXP));
  law(TRELVO1_FEATURE_PROGRESSIVE_FRICTION, "progressive friction FFRCPGR: " + r.setting(k.KPGR));
  law(TRELVO1_FEATURE_DEGRESSIVE_FRICTION, "degressive friction FFRCDGR: " + r.setting(k.KDGR));
}

// The backlash and the second step, each with its conditioned viscosity.
void rangeLines(const Reader& r, const Positions& k, std::vector<std::string>& lines) {
  // The limits are given lower first, then upper, and as bare values because the sentence supplies
  // the metres itself. The conditioned viscosity is nested, so it is not mentioned without its
  // backlash.
  if (r.on(TRELVO1_FEATURE_BACKLASH)) {
    lines.push_back("backlash: DS from " + r.value(k.DSBKLL) + " to " + r.value(k.DSBKLU) + " m, " +
                    r.setting(k.CBKL) + ", " + r.setting(k.KBKL));
    if (r.on(TRELVO1_FEATURE_BACKLASH_CONDITIONED_VISCOSITY))
      lines.push_back("backlash viscosity conditioned (a bell over the range): " +
                      r.setting(k.KBKLEXP) + ", " + r.setting(k.KBKLCND));
  }
  // Tests for "not off" rather than "on": when the limits are host names, the component may be
  // unable to decide, and the line must then still appear, with the condition added below. Using
  // on() here would silently drop an undecided second step.
  if (r.state(TRELVO1_FEATURE_SECOND_STEP) != TRELVO1_OFF) {
    std::string line = "second step: beyond DS from " + r.value(k.DSSTPL) + " to " +
                       r.value(k.DSSTPU) + " m, " + r.setting(k.CSTP) + ", " + r.setting(k.KSTP);
    if (r.state(TRELVO1_FEATURE_SECOND_STEP) == TRELVO1_DEPENDS_ON_HOST)
      line += "; on only if the host's limits enclose the backlash range";
    lines.push_back(line);
    // The same "not off" test as for the step itself, so an undecided viscosity is listed too. The
    // condition is not repeated, since the line just before already carries it.
    if (r.state(TRELVO1_FEATURE_SECOND_STEP_CONDITIONED_VISCOSITY) != TRELVO1_OFF)
      lines.push_back("second-step viscosity conditioned (a bell over the range): " +
                      r.setting(k.KSTPEXP) + ", " + r.setting(k.KSTPCND));
  }
}

// The characteristic forces and the external force.
void forceLines(const Reader& r, const Positions& k, std::vector<std::string>& lines) {
  if (r.on(TRELVO1_FEATURE_CHARACTERISTIC_RIGIDITY)) {
    // A name means a curve over DS. Any other token state leaves a plain number, which acts as a
    // constant force, still scaled by KSTFCH.
    if (r.p(k.FSTFCH).tokenState == TRELVO1_TOKEN_NAME)
      lines.push_back("characteristic rigidity FSTFCH_VAL: curve " + r.value(k.FSTFCH) +
                      " of DS, times " + r.setting(k.KSTFCH));
    else
      lines.push_back("characteristic rigidity FSTFCH_VAL: the constant force " +
                      r.setting(k.FSTFCH) + " times " + r.setting(k.KSTFCH));
  }
  if (r.on(TRELVO1_FEATURE_CHARACTERISTIC_FRICTION)) {
    // Unlike the rigidity characteristic, a number here produces no force although it switches the
    // feature on. The line says so, because the feature list alone would show the friction as
    // active.
    if (r.p(k.FFRCCH).tokenState == TRELVO1_TOKEN_NAME)
      lines.push_back("characteristic friction FFRCCH_VAL: curve " + r.value(k.FFRCCH) +
                      " of DV, times " + r.setting(k.KFRCCH));
    else
      lines.push_back("characteristic friction: switched on by the number " + r.value(k.FFRCCH) +
                      ", but no force");
  }
  if (r.on(TRELVO1_FEATURE_EXTERNAL_FORCE))
    lines.push_back("external force FEXT_VAL: " + r.setting(k.FEXT) + " times " +
                    r.setting(k.KEXT) + " (right-hand side only, not in FSTF or FFRC)");
}

// The active contributions, one line each, in words.
std::vector<std::string> contributionLines(const Trelvo1TextCheck& c) {
  // The three helpers append to one list, so their call order is the order of the output: base
  // laws, then ranges, then forces. The printed report and the JSON both take their lines from
  // here and cannot differ.
  const Reader r(c);
  std::vector<std::string> lines;
  lawLines(r, positions(), lines);
  rangeLines(r, positions(), lines);
  forceLines(r, positions(), lines);
  return lines;
}

std::string markOf(const Trelvo1CheckedParameter& q) {
  // The first match wins, so a default is reported as such and not as clamped. For a token that
  // was given, a read value of -5 that was moved to 0 shows 0 in the value column and "clamped,
  // was -5" here.
  if (q.tokenState == TRELVO1_TOKEN_MISSING) return "default (no token)";
  if (q.tokenState == TRELVO1_TOKEN_EMPTY) return "default (empty token)";
  if (q.clamped) return "clamped, was " + show(q.valueRead);
  return "";
}

}  // namespace

// Tokens are bytes as the user typed them, not necessarily UTF-8.
std::string dumpCheckJson(const nlohmann::ordered_json& j) {
  // Two-space indent, with non-ASCII characters written as they are. The replace handler turns
  // invalid UTF-8 into U+FFFD; the library's default handler would throw instead, and one odd byte
  // in a token would cost the whole result.
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// An ordered_json keeps its keys in insertion order, so the order of the assignments below is the
// order in the output. The check pointer is dereferenced at once and must not be null.
nlohmann::ordered_json checkJson(const CheckedText& checked) {
  const Trelvo1TextCheck& c = *checked.check;
  nlohmann::ordered_json j;
  if (!checked.element.empty()) j["element"] = checked.element;
  j["text"] = checked.text;
  j["tokenCount"] = c.tokenCount;
  // Starting from an explicit array matters for the warnings further down too: a
  // default-constructed value that nothing is pushed to would be written as null, not as [].
  nlohmann::ordered_json parameters = nlohmann::ordered_json::array();
  for (int i = 0; i < parameterCount(); ++i) {
    const Trelvo1CheckedParameter& q = c.parameters[i];
    const Trelvo1ParameterInfo info = parameterInfo(i);
    // The position is the token's, counted from 1, while i counts from 0. "default" is derived
    // from the token state, so a number typed by the user that happens to equal the default is
    // still false here.
    nlohmann::ordered_json p{
        {"position", i + 1},
        {"keyword", info.keyword},
        {"unit", unitOf(info.description)},
        {"token", q.token},
        {"readAs", tokenStateName(q.tokenState)},
        {"clamped", q.clamped != 0},
        {"default", q.tokenState == TRELVO1_TOKEN_MISSING || q.tokenState == TRELVO1_TOKEN_EMPTY}};
    // A number is written when the text or its default gives one, or when the host's value is
    // known. A clamped parameter carries both the value in effect and the one read; an unserved
    // name gets null, so the key is there in every entry.
    if (q.tokenState != TRELVO1_TOKEN_NAME || q.valueKnown) {
      p["value"] = q.value;
      if (q.clamped) p["valueBeforeClamping"] = q.valueRead;
    } else {
      p["value"] = nullptr;  // the host's, at Initialize
    }
    parameters.push_back(p);
  }
  j["parameters"] = parameters;
  nlohmann::ordered_json features;
  for (int f = 0; f < TRELVO1_FEATURE_COUNT; ++f)
    features[kFeatureKeys[f]] = stateName(c.features[f]);
  j["features"] = features;
  j["contributions"] = contributionLines(c);
  j["initialZones"] = {{"backlash", zoneName(c.backlashZone)},
                       {"secondStep", zoneName(c.secondStepZone)}};
  nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
  // Goes through the merged list, so the host's own warnings stand among the component's in token
  // order.
  for (const CheckWarning& w : checked.warnings()) {
    nlohmann::ordered_json o{{"kind", w.kind}, {"position", w.position}};
    // Position 0 concerns the whole text, and a position past the table has no row to name. Both
    // leave the keyword out rather than look up a row that does not exist.
    if (w.position >= 1 && w.position <= parameterCount())
      o["keyword"] = parameterInfo(w.position - 1).keyword;
    o["text"] = w.text;
    warnings.push_back(o);
  }
  j["warnings"] = warnings;
  return j;
}

const char* featureKey(int feature) {
  // An index outside the table gives an empty string, so a caller can pass any int without reading
  // past the array.
  return feature >= 0 && feature < TRELVO1_FEATURE_COUNT ? kFeatureKeys[feature] : "";
}

std::size_t CheckedText::warningCount() const {
  // Has to match the size of warnings(), which joins the same two sources. It is computed without
  // building and sorting that list.
  return static_cast<std::size_t>(check->findingCount) + nameWarnings.size();
}

std::vector<CheckWarning> CheckedText::warnings() const {
  std::vector<CheckWarning> all;
  for (int32_t i = 0; i < check->findingCount; ++i)
    all.push_back({check->findings[i].position, findingKind(check->findings[i].kind),
                   check->findings[i].text});
  all.insert(all.end(), nameWarnings.begin(), nameWarnings.end());
  // The sort must be stable: the component's findings were put in first, so they stay ahead of the
  // host's on the same token. Findings at 3 and 0 with a host warning at 3 come out as 0, 3
  // (component), 3 (host). Warnings on the whole text lead.
  std::stable_sort(all.begin(), all.end(), [](const CheckWarning& a, const CheckWarning& b) {
    return a.position < b.position;
  });
  return all;
}

void printCheck(const CheckedText& checked, std::ostream& out) {
  const Trelvo1TextCheck& c = *checked.check;
  if (!checked.element.empty()) out << "element '" << checked.element << "'\n";
  out << "parameter text \"" << checked.text << "\" (" << c.tokenCount
      << (c.tokenCount == 1 ? " token" : " tokens") << ")\n\n";
  char line[512];
  // The column widths here must match those of the row format in the loop, or the headings no
  // longer stand above their columns.
  std::snprintf(line, sizeof line, "  %3s %-8s %-5s %-16s %-7s %-22s %s\n", "pos", "keyword",
                "unit", "token", "read as", "value", "note");
  out << line;
  for (int i = 0; i < parameterCount(); ++i) {
    const Trelvo1CheckedParameter& q = c.parameters[i];
    const Trelvo1ParameterInfo info = parameterInfo(i);
    // Keeps two kinds of default apart: a missing token leaves the cell blank, while an empty one
    // shows as a pair of quotes.
    const std::string token =
        q.tokenState == TRELVO1_TOKEN_MISSING ? "" : "\"" + std::string(q.token) + "\"";
    std::string value;
    if (q.tokenState != TRELVO1_TOKEN_NAME)
      value = show(q.value);
    else if (isCharacteristicParameter(i))
      value = "host curve";
    else if (q.valueKnown)
      value = show(q.value) + " (host, t = 0)";
    else
      value = "host's value";
    // Widths are minimums, so a long token pushes the later columns right instead of being cut. A
    // row longer than the buffer is truncated by snprintf. The line end is left out of the format,
    // so it survives truncation and the blanks can be trimmed first.
    std::snprintf(line, sizeof line, "  %3d %-8s %-5s %-16s %-7s %-22s %s", i + 1, info.keyword,
                  unitOf(info.description).c_str(), token.c_str(), tokenStateName(q.tokenState),
                  value.c_str(), markOf(q).c_str());
    std::string row = line;
    // Without a note the padded value column leaves blanks at the end of the row. They are removed
    // here.
    row.erase(row.find_last_not_of(' ') + 1);
    out << row << '\n';
  }
  out << "\ncontributions\n";
  for (const std::string& l : contributionLines(c)) out << "  " << l << '\n';
  out << "\ninitial zones for DS0 = " << Reader(c).value(positions().DS0)
      << "\n  backlash: " << zoneName(c.backlashZone)
      << "\n  second step: " << zoneName(c.secondStepZone) << '\n';
  const std::size_t n = checked.warningCount();
  if (n == 0) {
    out << "\nno warnings\n";
    return;
  }
  out << '\n' << n << (n == 1 ? " warning\n" : " warnings\n");
  // Only warnings that belong to a token get the "token 3: " prefix; position 0 speaks of the text
  // as a whole.
  auto print = [&out](int position, const char* kind, const std::string& text) {
    if (position > 0)
      out << "  token " << position << ": " << text << " [" << kind << "]\n";
    else
      out << "  " << text << " [" << kind << "]\n";
  };
  for (const CheckWarning& w : checked.warnings()) print(w.position, w.kind.c_str(), w.text);
}

std::string textCheckJson(const std::string& text) {
  // No host values are passed, so names stay unresolved. From here on this function owns the
  // result and must free it exactly once on every path.
  Trelvo1TextCheck* check = Trelvo1InspectCheckText(text.c_str(), nullptr);
  if (check == nullptr) throw std::bad_alloc();
  // The empty element name keeps the "element" key out of the JSON. This object only borrows the
  // check and does not free it.
  const CheckedText checked{"", text, check, {}};
  std::string json;
  // Building or dumping the JSON can throw. The check is then freed before the exception goes on;
  // on success it is freed after the string is complete, since the string holds its own copy of
  // everything.
  try {
    json = dumpCheckJson(checkJson(checked));
  } catch (...) {
    Trelvo1InspectFreeCheck(check);
    throw;
  }
  Trelvo1InspectFreeCheck(check);
  return json;
}

}  // namespace trelvo::sim
