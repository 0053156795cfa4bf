// The verdict on parameter texts as check prints it: the table of the tokens, the contributions,
// the initial zones and the warnings, for a person or as JSON for scripts and the explorer page.
#include "check/check_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "element/units.h"

namespace trelvo::sim {

namespace {

// A parameter's index in the component's table (its token position less one).
int indexOf(const char* keyword) {
  const int index = parameterIndex(keyword);
  // parameterIndex answers -1 for an unknown keyword. Throwing here keeps that -1 from being used
  // later as an index into the check's parameters.
  if (index < 0) throw std::logic_error(std::string("the component has no parameter ") + keyword);
  return index;
}

// The parameters the check's sentences name, where the component's table puts them.
struct Positions {
  // The places are looked up by keyword, not written as numbers, so the sentences below still name
  // the right parameters if the component's table is reordered.
  int C = indexOf("C"), KVSC = indexOf("KVSC"), CMUL = indexOf("CMUL"), CEXP = indexOf("CEXP"),
      KMUL = indexOf("KMUL"), KEXP = indexOf("KEXP"), KVSCMUL = indexOf("KVSCMUL"),
      KVSCEXP = indexOf("KVSCEXP"), CPGR = indexOf("CPGR"), KPGR = indexOf("KPGR"),
      CDGR = indexOf("CDGR"), KDGR = indexOf("KDGR"), DSBKLU = indexOf("DSBKLU"),
      DSBKLL = indexOf("DSBKLL"), CBKL = indexOf("CBKL"), KBKL = indexOf("KBKL"),
      KBKLEXP = indexOf("KBKLEXP"), KBKLCND = indexOf("KBKLCND"), DSSTPU = indexOf("DSSTPU"),
      DSSTPL = indexOf("DSSTPL"), CSTP = indexOf("CSTP"), KSTP = indexOf("KSTP"),
      KSTPEXP = indexOf("KSTPEXP"), KSTPCND = indexOf("KSTPCND"), FSTFCH = indexOf("FSTFCH"),
      KSTFCH = indexOf("KSTFCH"), FFRCCH = indexOf("FFRCCH"), KFRCCH = indexOf("KFRCCH"),
      FEXT = indexOf("FEXT"), KEXT = indexOf("KEXT"), DS0 = indexOf("DS0");
};
// Built at the first call, because every lookup scans the table. If a keyword is missing,
// std::logic_error leaves from that call, where a caller can catch it, and the next call tries
// again.
const Positions& positions() {
  static const Positions p;
  return p;
}

// Every parameter the check reads.
int parameterCount() { return Trelvo1InspectParameterCount(); }

// The component formats the number itself, so the report writes values its way. The text is copied
// into the returned string, since the buffer ends with the call.
std::string show(double v) {
  char buffer[64];
  Trelvo1InspectFormatNumber(v, buffer, sizeof buffer);
  return buffer;
}

// The host's unit of a parameter, "" for a pure number.
std::string unitOf(int index) {
  const Trelvo1ParameterInfo info = parameterInfo(index);
  return entryUnit(info.keyword, info.description);
}

// These words go into the table and into the JSON's "readAs", so scripts see a change here.
// "missing" also stands for a state not listed, and its seven letters just fill the table's
// column.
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

// "off" covers every value without a case of its own. The words are printed by printCheck and are
// also the values of "initialZones" in the JSON.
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

// Whatever is neither on nor off is reported as depending on the host, so an undecided feature
// does not pass for a decided one.
const char* stateName(int32_t state) {
  return state == TRELVO1_ON ? "on" : state == TRELVO1_OFF ? "off" : "depends on the host's values";
}

// Turns the entries of one check into the pieces of a sentence. It keeps a reference to the check,
// so it must not outlive it.
class Reader {
 public:
  explicit Reader(const Trelvo1TextCheck& c) : c_(c) {}
  const Trelvo1CheckedParameter& p(int index) const { return c_.parameters[index]; }
  std::string keyword(int index) const { return parameterInfo(index).keyword; }
  // False also for a feature that depends on the host. Code that has to report the undecided case
  // compares state() with TRELVO1_OFF instead, as rangeLines does for the second step.
  bool on(int feature) const { return c_.features[feature] == TRELVO1_ON; }
  int32_t state(int feature) const { return c_.features[feature]; }

  // "10000", "'shaker' (host, 2.5 at t = 0)", "'shaker' (host)".
  std::string value(int index) const {
    const Trelvo1CheckedParameter& q = p(index);
    // Numbers, empty tokens and missing ones all take this way out. For the last two the value
    // shown is the default.
    if (q.tokenState != TRELVO1_TOKEN_NAME) return show(q.value);
    std::string s = "'" + std::string(q.token) + "'";
    // Asked before valueKnown, because a characteristic's name stands for a curve, which has no
    // single value at t = 0 to show.
    if (isCharacteristic(index)) return s + " (host curve)";
    if (q.valueKnown) return s + " (host, " + show(q.value) + " at t = 0)";
    return s + " (host)";
  }
  std::string setting(int index) const {
    const std::string unit = unitOf(index);
    // The unit follows a number but not a name, whose text already ends in its host remark: a FEXT
    // read as the name shaker, with 2.5 known, gives "FEXT = 'shaker' (host, 2.5 at t = 0)" and
    // nothing after it.
    return keyword(index) + " = " + value(index) +
           (unit.empty() || p(index).tokenState == TRELVO1_TOKEN_NAME ? "" : " " + unit);
  }

 private:
  const Trelvo1TextCheck& c_;
};

// The rigidity and the friction, which are always there, and the laws on top of them.
void lawLines(const Reader& r, const Positions& k, std::vector<std::string>& lines) {
  // One of the two rigidity lines is written in any case, and likewise one of the two friction
  // lines below, so the list is not empty even when no other law is on.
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
  // The sentence is put together before the call, whether or not the feature is on; the test
  // decides just whether it is kept. The order of the calls is the order of the lines in the
  // report.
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
  if (r.on(TRELVO1_FEATURE_BACKLASH)) {
    // The two ends use value() and not setting(), so the unit is written once, after the second:
    // names lo and hi without known values give "DS from 'lo' (host) to 'hi' (host) m".
    lines.push_back("backlash: DS from " + r.value(k.DSBKLL) + " to " + r.value(k.DSBKLU) + " m, " +
                    r.setting(k.CBKL) + ", " + r.setting(k.KBKL));
    // Nested in the backlash, so the conditioned viscosity is not listed without the range it
    // belongs to.
    if (r.on(TRELVO1_FEATURE_BACKLASH_CONDITIONED_VISCOSITY))
      lines.push_back("backlash viscosity conditioned (a bell over the range): " +
                      r.setting(k.KBKLEXP) + ", " + r.setting(k.KBKLCND));
  }
  // Compared with off rather than asked with on(): a second step that hangs on the host's limits
  // must still appear, with the condition added to its line.
  if (r.state(TRELVO1_FEATURE_SECOND_STEP) != TRELVO1_OFF) {
    std::string line = "second step: beyond DS from " + r.value(k.DSSTPL) + " to " +
                       r.value(k.DSSTPU) + " m, " + r.setting(k.CSTP) + ", " + r.setting(k.KSTP);
    if (r.state(TRELVO1_FEATURE_SECOND_STEP) == TRELVO1_DEPENDS_ON_HOST)
      line += "; on only if the host's limits enclose the backlash range";
    lines.push_back(line);
    // The same test as for the step itself, so a conditioned viscosity that is still undecided is
    // listed too.
    if (r.state(TRELVO1_FEATURE_SECOND_STEP_CONDITIONED_VISCOSITY) != TRELVO1_OFF)
      lines.push_back("second-step viscosity conditioned (a bell over the range): " +
                      r.setting(k.KSTPEXP) + ", " + r.setting(k.KSTPCND));
  }
}

// The characteristic forces and the external force.
void forceLines(const Reader& r, const Positions& k, std::vector<std::string>& lines) {
  if (r.on(TRELVO1_FEATURE_CHARACTERISTIC_RIGIDITY)) {
    // The kind of token decides the meaning: a name is a host curve over DS, while a number is
    // itself the force. KSTFCH multiplies either one.
    if (r.p(k.FSTFCH).tokenState == TRELVO1_TOKEN_NAME)
      lines.push_back("characteristic rigidity FSTFCH_VAL: curve " + r.value(k.FSTFCH) +
                      " of DS, times " + r.setting(k.KSTFCH));
    else
      lines.push_back("characteristic rigidity FSTFCH_VAL: the constant force " +
                      r.setting(k.FSTFCH) + " times " + r.setting(k.KSTFCH));
  }
  if (r.on(TRELVO1_FEATURE_CHARACTERISTIC_FRICTION)) {
    // Here a number is not the counterpart of the constant force above: it switches the feature on
    // but yields no force. The line says so and leaves KFRCCH out.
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
  // Both printCheck and checkJson take their lines from here, so a change of wording or order
  // shows in the table and in the JSON's "contributions" alike.
  const Reader r(c);
  std::vector<std::string> lines;
  lawLines(r, positions(), lines);
  rangeLines(r, positions(), lines);
  forceLines(r, positions(), lines);
  return lines;
}

std::string markOf(const Trelvo1CheckedParameter& q) {
  // The defaults are tested before the clamping, so a parameter without a token is noted as a
  // default whatever its clamped flag says. A name, or a number taken as it stands, gets no note.
  if (q.tokenState == TRELVO1_TOKEN_MISSING) return "default (no token)";
  if (q.tokenState == TRELVO1_TOKEN_EMPTY) return "default (empty token)";
  if (q.clamped) return "clamped, was " + show(q.valueRead);
  return "";
}

// Tokens are bytes as the user typed them, not necessarily UTF-8.
std::string dumpJson(const nlohmann::ordered_json& j) {
  // With the library's default handler a byte that is not valid UTF-8 would throw and the whole
  // output would be lost. With replace it becomes U+FFFD, and valid non-ASCII text stays
  // unescaped.
  return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json checkJson(const CheckedText& checked) {
  const Trelvo1TextCheck& c = *checked.check;
  // The ordered type writes keys in the order they are inserted, so the order of the statements
  // below is the layout of the output.
  nlohmann::ordered_json j;
  // A text of the command line has no element name, and its object then lacks the key instead of
  // carrying an empty one.
  if (!checked.element.empty()) j["element"] = checked.element;
  j["text"] = checked.text;
  j["tokenCount"] = c.tokenCount;
  nlohmann::ordered_json parameters = nlohmann::ordered_json::array();
  for (int i = 0; i < parameterCount(); ++i) {
    const Trelvo1CheckedParameter& q = c.parameters[i];
    const Trelvo1ParameterInfo info = parameterInfo(i);
    // Positions count from 1, as the tokens do, while i counts from 0. The clamped flag is
    // compared with 0 so that it comes out as true or false and not as a number.
    nlohmann::ordered_json p{
        {"position", i + 1},
        {"keyword", info.keyword},
        {"unit", unitOf(i)},
        {"token", q.token},
        {"readAs", tokenStateName(q.tokenState)},
        {"clamped", q.clamped != 0},
        {"default", q.tokenState == TRELVO1_TOKEN_MISSING || q.tokenState == TRELVO1_TOKEN_EMPTY}};
    // "value" is present in each entry: a number where one is known, null for a name the host has
    // yet to resolve. A script can therefore test for null without testing for the key.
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
    features[featureKey(f)] = stateName(c.features[f]);
  j["features"] = features;
  j["contributions"] = contributionLines(c);
  j["initialZones"] = {{"backlash", zoneName(c.backlashZone)},
                       {"secondStep", zoneName(c.secondStepZone)}};
  nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
  for (const CheckWarning& w : checked.warnings()) {
    nlohmann::ordered_json o{{"kind", w.kind}, {"position", w.position}};
    // A warning may belong to no parameter. Position 0, for example, would ask for index -1, so
    // the keyword is added just for positions inside the table.
    if (w.position >= 1 && w.position <= parameterCount())
      o["keyword"] = parameterInfo(w.position - 1).keyword;
    o["text"] = w.text;
    warnings.push_back(o);
  }
  j["warnings"] = warnings;
  return j;
}

}  // namespace

void printCheck(const CheckedText& checked, std::ostream& out) {
  const Trelvo1TextCheck& c = *checked.check;
  if (!checked.element.empty()) out << "element '" << checked.element << "'\n";
  out << "parameter text \"" << checked.text << "\" (" << c.tokenCount
      << (c.tokenCount == 1 ? " token" : " tokens") << ")\n\n";
  // snprintf stops at the buffer's size: a row longer than 511 characters is cut there and does
  // not run over.
  char line[512];
  // The widths here and in the row format below must agree, or the headings no longer stand over
  // their columns.
  std::snprintf(line, sizeof line, "  %3s %-8s %-5s %-16s %-7s %-22s %s\n", "pos", "keyword",
                "unit", "token", "read as", "value", "note");
  out << line;
  for (int i = 0; i < parameterCount(); ++i) {
    const Trelvo1CheckedParameter& q = c.parameters[i];
    const Trelvo1ParameterInfo info = parameterInfo(i);
    // A missing token leaves the column blank and an empty one shows as a pair of quotes, so the
    // two can be told apart.
    const std::string token =
        q.tokenState == TRELVO1_TOKEN_MISSING ? "" : "\"" + std::string(q.token) + "\"";
    // The same choice as in Reader::value, in the same order, but without the name, which the
    // token column already shows.
    std::string value;
    if (q.tokenState != TRELVO1_TOKEN_NAME)
      value = show(q.value);
    else if (isCharacteristic(i))
      value = "host curve";
    else if (q.valueKnown)
      value = show(q.value) + " (host, t = 0)";
    else
      value = "host's value";
    std::snprintf(line, sizeof line, "  %3d %-8s %-5s %-16s %-7s %-22s %s", i + 1, info.keyword,
                  unitOf(i).c_str(), token.c_str(), tokenStateName(q.tokenState), value.c_str(),
                  markOf(q).c_str());
    std::string row = line;
    // The padding leaves blanks at the end of a row without a note. They are cut from behind the
    // last other character.
    row.erase(row.find_last_not_of(' ') + 1);
    out << row << '\n';
  }
  out << "\ncontributions\n";
  for (const std::string& l : contributionLines(c)) out << "  " << l << '\n';
  out << "\ninitial zones for DS0 = " << Reader(c).value(positions().DS0)
      << "\n  backlash: " << zoneName(c.backlashZone)
      << "\n  second step: " << zoneName(c.secondStepZone) << '\n';
  // Counting does not build the list, and the number equals the size of warnings(), which adds up
  // the same two sources.
  const std::size_t n = checked.warningCount();
  if (n == 0) {
    out << "\nno warnings\n";
    return;
  }
  out << '\n' << n << (n == 1 ? " warning\n" : " warnings\n");
  // Positions from 1 up name a token; a warning at 0 concerns the text as a whole and is printed
  // without a place.
  auto print = [&out](int position, const char* kind, const std::string& text) {
    if (position > 0)
      out << "  token " << position << ": " << text << " [" << kind << "]\n";
    else
      out << "  " << text << " [" << kind << "]\n";
  };
  for (const CheckWarning& w : checked.warnings()) print(w.position, w.kind.c_str(), w.text);
}

void printCheckJson(const TextChecks& checks, bool fromScenario, const std::string& scenarioFile,
                    std::ostream& out) {
  if (!fromScenario) {
    // Without a scenario there must be at least one text, since front() of an empty list is
    // undefined. Just the first one is written.
    out << dumpJson(checkJson(checks.texts().front())) << '\n';
    return;
  }
  // Going through the writer, and not through one big object, keeps this output the same as that
  // of a caller who adds the elements one at a time.
  CheckJsonWriter writer(out, scenarioFile);
  for (const CheckedText& t : checks.texts()) writer.add(t);
  writer.finish(checks.warningCount());
}

// The layout of the whole object dumped at once: two spaces a level, the elements one level in.
CheckJsonWriter::CheckJsonWriter(std::ostream& out, const std::string& scenarioFile) : out_(out) {
  // The opening is written at construction, so the output is complete JSON only after finish().
  // The file name goes through dumpJson to get its quotes and escapes.
  out_ << "{\n  \"scenario\": " << dumpJson(nlohmann::ordered_json(scenarioFile))
       << ",\n  \"elements\": [";
}

void CheckJsonWriter::add(const CheckedText& checked) {
  const std::string object = dumpJson(checkJson(checked));
  // The separator comes before each object, not after it, because add() cannot know whether
  // another follows: the first gets a line break, later ones a comma and a line break.
  std::string indented = written_++ == 0 ? "\n    " : ",\n    ";
  // An eighth more is an estimate of the added indent, to spare reallocations. The string still
  // grows if it falls short.
  indented.reserve(object.size() + object.size() / 8);
  std::size_t from = 0;
  // Four blanks go in after each line break, so a key two blanks deep ends up six deep. Breaks
  // inside strings are escaped in the dump, so those found here are all layout.
  for (std::size_t end = object.find('\n'); end != std::string::npos;
       from = end + 1, end = object.find('\n', from))
    indented.append(object, from, end + 1 - from).append("    ");
  // The rest after the last line break, which is the closing brace.
  indented.append(object, from, std::string::npos);
  out_ << indented;
}

void CheckJsonWriter::finish(std::size_t warningCount) {
  // With nothing added the list closes on the same line as "[]"; otherwise the bracket gets its
  // own line. The count comes from the caller, as the writer keeps no sum of warnings.
  out_ << (written_ == 0 ? "]" : "\n  ]") << ",\n  \"warningCount\": " << warningCount << "\n}\n";
}

}  // namespace trelvo::sim
