// The parameter-text check: the component's own intake and feature selection run on a private
// instance record, and the findings a person needs before the text goes into a model.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "force_model/feature_selection.h"
#include "inspect/zone_numbers.h"
#include "instance/feature_flags.h"
#include "instance/host_session.h"
#include "instance/instance_record.h"
#include "parameters/binding.h"
#include "parameters/intake.h"
#include "parameters/numeric_literal_parser.h"
#include "parameters/parameter_table.h"
#include "trelvo1_inspect.h"

namespace trelvo1 {

namespace {

// Keeps a whole check in one heap block: the public result together with the strings and findings
// it points to. TextCheck fills the block in a fixed order, first tokens and values, then the
// feature and zone states derived from them, then the findings, which draw on both. The entry
// point attaches the finding texts once no more are added, sorts the findings by position and
// hands out the address of the result. The caller gives that address back to
// Trelvo1InspectFreeCheck, which releases everything at once.
struct CheckStorage {
  Trelvo1TextCheck check{};
  std::string tokens[kParameterCount];
  std::vector<std::string> texts;
  std::vector<Trelvo1Finding> findings;
};

// Findings count positions from 1; kParameterCount + 1 stands for the first token beyond the
// table.
int position(Param p) { return static_cast<int>(p) + 1; }
const char* keyword(Param p) { return info(p).keyword; }

// The shortest text that reads back as the same double, without exponents for the everyday
// magnitudes: 10000, 0.0005, 1.5000000000000002, 1e16, 1e-16.
std::string formatNumber(double v) {
  char buffer[64];
  int digits = 1;
  // Tries 1 to 16 digits and stops at the first text that reads back equal. Otherwise digits ends
  // at 17, which is enough for every double. NaN equals nothing, so it also runs through to 17.
  for (; digits < 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    if (std::strtod(buffer, nullptr) == v) break;
  }
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
  if (!std::isfinite(v)) return buffer;
  const double magnitude = std::fabs(v);
  // %g changes to an exponent once the number has more places than digits: 10000 needs one digit
  // and comes out as 1e+04. Such everyday magnitudes are printed again in fixed notation.
  if (std::strchr(buffer, 'e') != nullptr && magnitude >= 1e-5 && magnitude < 1e15) {
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    // Keeps the same significant digits. For 0.00005, digits is 1 and exponent -5, so 5 decimals;
    // for 10000 the exponent is 4, the difference is negative and 0 decimals are used.
    const int decimals = digits - 1 - exponent > 0 ? digits - 1 - exponent : 0;
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
  }
  std::string text = buffer;
  const size_t e = text.find('e');
  if (e != std::string::npos) {
    // Shortens the exponent: 1e+16 becomes 1e16 and 1e-06 becomes 1e-6. The loop stops before the
    // last character, so at least one digit remains.
    size_t digitsAt = e + 1;
    if (text[digitsAt] == '+') text.erase(digitsAt, 1);
    if (text[digitsAt] == '-') ++digitsAt;
    while (digitsAt + 1 < text.size() && text[digitsAt] == '0') text.erase(digitsAt, 1);
  }
  return text;
}

// A name given for one of these two means a curve, so a single host value cannot settle it and
// readTokens leaves its value unknown.
bool isCharacteristic(Param p) { return p == Param::FSTFCH || p == Param::FFRCCH; }

const char kWhiteSpace[] = " \t\n\r\v\f";

// An empty token gives false, which keeps it apart from white space: the first means the default,
// the second a name.
bool isWhiteSpace(const std::string& token) {
  return !token.empty() && token.find_first_not_of(kWhiteSpace) == std::string::npos;
}

// What a token of white space holds, readably: "2 spaces and a tab".
std::string whiteSpaceOf(const std::string& token) {
  struct Kind {
    const char* characters;
    const char* one;
    const char* many;
  };
  const Kind kinds[] = {{" ", "a space", "spaces"},
                        {"\t", "a tab", "tabs"},
                        {"\n\r", "a line end", "line ends"},
                        {"\v\f", "a vertical tab or form feed", "vertical tabs or form feeds"}};
  std::vector<std::string> parts;
  for (const Kind& k : kinds) {
    // strchr would also find a terminating null, but a token copied from a C string contains none,
    // so only the listed characters count.
    const auto n = std::count_if(token.begin(), token.end(),
                                 [&](char c) { return std::strchr(k.characters, c) != nullptr; });
    if (n == 1) parts.emplace_back(k.one);
    if (n > 1) parts.push_back(std::to_string(n) + " " + k.many);
  }
  // Joins the parts with commas and a final "and": three parts read "2 spaces, a tab and a line
  // end".
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text;
}

// Meant for one run per object. It keeps references into the storage and the caller's host values,
// so both must outlive it, while the record it works on is its own.
class TextCheck {
 public:
  TextCheck(CheckStorage& storage, const Trelvo1HostValue* hostValues)
      : s_(storage), c_(storage.check), hostValues_(hostValues) {}

  // The order matters: selectAll needs the record with the host's values already put in by
  // readTokens, and the find functions need the features and secondStepDropped_ set by selectAll.
  // The count is taken last, after the final add.
  void run(const char* text) {
    readTokens(text);
    selectAll();
    findTokenMistakes();
    findZoneProblems();
    findIdleParameters();
    findLawInteractions();
    c_.findingCount = static_cast<int32_t>(s_.findings.size());
  }

 private:
  const Trelvo1CheckedParameter& param(Param p) const { return c_.parameters[static_cast<int>(p)]; }
  bool named(Param p) const { return param(p).tokenState == TRELVO1_TOKEN_NAME; }
  bool known(Param p) const { return param(p).valueKnown != 0; }
  double value(Param p) const { return param(p).value; }
  // Set by the text to something other than its default.
  bool given(Param p) const {
    // A name counts as given whatever its value. A number is compared after clamping, so one that
    // ends up at the default does not count, and neither does an empty or missing token.
    return named(p) ||
           (param(p).tokenState == TRELVO1_TOKEN_NUMBER && value(p) != info(p).defaultValue);
  }
  // on and off are not opposites: TRELVO1_DEPENDS_ON_HOST makes both false. A finding must
  // therefore ask for the state it needs, not for the negation of the other one.
  bool on(int feature) const { return c_.features[feature] == TRELVO1_ON; }
  bool off(int feature) const { return c_.features[feature] == TRELVO1_OFF; }

  // The finding's text pointer stays null here, because a growing vector moves its strings and
  // would leave earlier pointers dangling. Each call appends one entry to both vectors, so equal
  // indices belong together until the findings are sorted. Texts beyond 511 characters are cut.
  void add(int32_t kind, int32_t at, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    s_.texts.emplace_back(buffer);
    s_.findings.push_back(Trelvo1Finding{kind, at, nullptr});
  }

  // The component's intake on a private record, then the parser once more on each token for the
  // number as it was read before clamping.
  void readTokens(const char* text) {
    const std::string original = text != nullptr ? text : "";
    // The intake gets a writable copy and the split further down gets a fresh one, so whatever the
    // first does to its buffer reaches neither the second pass nor the caller's text.
    std::vector<char> forIntake(original.begin(), original.end());
    forIntake.push_back('\0');
    HostSession noHost(record_, HostSession::NoHost{});
    parseParameters(record_, text != nullptr ? forIntake.data() : nullptr, noHost);

    // Each parameter starts as missing with a known value; only a name makes the value unknown
    // later. Parameters the text does not reach keep this state.
    for (Trelvo1CheckedParameter& p : c_.parameters) {
      p = Trelvo1CheckedParameter{TRELVO1_TOKEN_MISSING, 0, 1, 0.0, 0.0, ""};
    }
    if (text != nullptr) {
      std::vector<char> forSplit(original.begin(), original.end());
      forSplit.push_back('\0');
      size_t count = 0;
      splitParameterText(forSplit.data(), [&](size_t, const char* token) {
        // Tokens beyond the table are counted but not read. tokenCount can therefore exceed
        // kParameterCount, which is how findTokenMistakes notices the surplus.
        if (count < static_cast<size_t>(kParameterCount)) readToken(count, token);
        ++count;
      });
      c_.tokenCount = static_cast<int32_t>(count);
    }
    for (int i = 0; i < kParameterCount; ++i) {
      const Param p = static_cast<Param>(i);
      Trelvo1CheckedParameter& checked = c_.parameters[i];
      // Taken after the split, when the token strings no longer change. They sit in a fixed array
      // inside the heap block, so the pointer stays valid until the check is freed.
      checked.token = s_.tokens[i].c_str();
      if (checked.tokenState != TRELVO1_TOKEN_NAME) {
        checked.value = valueOf(record_, p);
        // An empty or missing token had no number to read, so the value in the record serves as
        // both the read and the final value.
        if (checked.tokenState != TRELVO1_TOKEN_NUMBER) checked.valueRead = checked.value;
        continue;
      }
      // What the binding does with the host's first value.
      checked.valueKnown = 0;
      checked.value = valueOf(record_, p);
      // A name gets a known value only when the caller supplied one at the same index. It is
      // clamped and written into the record, so the feature selection works with it. Without one,
      // valueKnown stays 0 and the findings that need the number are left out.
      if (hostValues_ != nullptr && hostValues_[i].known != 0 && !isCharacteristic(p)) {
        checked.valueKnown = 1;
        checked.valueRead = hostValues_[i].value;
        valueOf(record_, p) = clampToRange(p, hostValues_[i].value);
        checked.value = valueOf(record_, p);
        checked.clamped = !sameValue(checked.valueRead, checked.value);
      }
    }
    // The findings take names from the saved tokens and tokenState, so they do not need those held
    // by the record.
    releaseNames(record_);
  }

  static bool sameValue(double a, double b) {
    // Compares bytes, so 0.0 and -0.0 count as different, while two NaNs count as the same
    // whatever their bits.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
  }

  void readToken(size_t i, const char* token) {
    Trelvo1CheckedParameter& checked = c_.parameters[i];
    s_.tokens[i] = token;
    if (*token == '\0') {
      checked.tokenState = TRELVO1_TOKEN_EMPTY;
      return;
    }
    // Only a result of exactly 1 makes the token a number; any other non-empty token becomes a
    // name, and its value waits for the host.
    const NumericLiteralResult number = NumericLiteralParser::parse(token);
    if (number.valid == 1) {
      checked.tokenState = TRELVO1_TOKEN_NUMBER;
      checked.valueRead = number.value;
      checked.clamped = !sameValue(number.value, clampToRange(static_cast<Param>(i), number.value));
    } else {
      checked.tokenState = TRELVO1_TOKEN_NAME;
    }
  }

  // The component's feature selection, once on the text and once with the backlash taken out,
  // which tells a second step that the enclosure test switched off.
  void selectAll() {
    // Copied before the first selection, so that both selections start from the same input and
    // differ only in the backlash limits.
    InstanceRecord withoutBacklash = record_;
    selectFeatures(record_);
    for (Param p : {Param::DSBKLU, Param::DSBKLL}) {
      // The limits are marked as numbers as well as set to 0, so a limit given by name is replaced
      // too.
      slotOf(withoutBacklash, p).givenAsNumber = 1;
      valueOf(withoutBacklash, p) = 0.0;
    }
    selectFeatures(withoutBacklash);
    const ForceModelState& m = record_.model;
    for (int f = 0; f < TRELVO1_FEATURE_COUNT; ++f)
      c_.features[f] = m.*kFeatureFlags[f].flag ? TRELVO1_ON : TRELVO1_OFF;

    const bool limitsKnown = known(Param::DSBKLU) && known(Param::DSBKLL) && known(Param::DSSTPU) &&
                             known(Param::DSSTPL);
    const bool secondStepWanted = withoutBacklash.model.secondStepOn != 0;
    // With a backlash range of [-2, 2] and a second-step range of [-1, 3], the second step is on
    // without the backlash and off with it, so it was dropped. This is certain only when all four
    // limits are known; otherwise the answer is left to the host.
    secondStepDropped_ = m.backlashOn && secondStepWanted && !m.secondStepOn && limitsKnown;
    if (m.backlashOn && secondStepWanted && !limitsKnown) {
      // The enclosure is tested with the host's values at Initialize.
      c_.features[TRELVO1_FEATURE_SECOND_STEP] = TRELVO1_DEPENDS_ON_HOST;
      // If this feature is off even without the backlash, the enclosure test cannot change that
      // and it stays off. Otherwise it shares the open answer of the second step.
      c_.features[TRELVO1_FEATURE_SECOND_STEP_CONDITIONED_VISCOSITY] =
          withoutBacklash.model.secondStepConditionedViscosityOn ? TRELVO1_DEPENDS_ON_HOST
                                                                 : TRELVO1_OFF;
    }

    c_.backlashZone = zoneNumber(m.backlashZone);
    // The selected zone rests on the record's values. If a limit or DS0 is a name without a known
    // value, that zone may differ from the one the host's values give, so it is not reported.
    if (m.backlashOn && !(known(Param::DSBKLU) && known(Param::DSBKLL) && known(Param::DS0)))
      c_.backlashZone = TRELVO1_ZONE_DEPENDS_ON_HOST;
    c_.secondStepZone = zoneNumber(m.secondStepZone);
    // Reads the feature state that may have been changed to TRELVO1_DEPENDS_ON_HOST above, so it
    // has to come after that step.
    if (c_.features[TRELVO1_FEATURE_SECOND_STEP] == TRELVO1_DEPENDS_ON_HOST ||
        (m.secondStepOn && !(known(Param::DSSTPU) && known(Param::DSSTPL) && known(Param::DS0))))
      c_.secondStepZone = TRELVO1_ZONE_DEPENDS_ON_HOST;
  }

  void findTokenMistakes() {
    for (int i = 0; i < kParameterCount; ++i) {
      const Param p = static_cast<Param>(i);
      const Trelvo1CheckedParameter& checked = c_.parameters[i];
      const std::string& token = s_.tokens[i];
      if (checked.tokenState == TRELVO1_TOKEN_NAME && isWhiteSpace(token)) {
        // A tab or a line end is no blank to the parser, and white space alone is no empty token.
        add(TRELVO1_FINDING_NAME_WITH_BLANKS, i + 1,
            "%s: the token is only white space (%s), which the element takes for the name of a "
            "host "
            "quantity, not for an empty token: the host is asked for that name; leave the token "
            "empty for the default",
            keyword(p), whiteSpaceOf(token).c_str());
      } else if (checked.tokenState == TRELVO1_TOKEN_NAME) {
        // Judges a name by its first character after blanks and tabs: 12kN starts with a digit but
        // ends in two letters, so it is a name that was probably meant as a number.
        const size_t first = token.find_first_not_of(" \t");
        if (first != std::string::npos && std::strchr("0123456789.,+-", token[first]) != nullptr)
          add(TRELVO1_FINDING_NAME_LOOKS_LIKE_NUMBER, i + 1,
              "%s: '%s' is not a number the element can read (digits, one '.' or ',', one sign, "
              "an exponent E within +-308, or one unit letter k m u n p at the end), so it "
              "becomes the name of a host quantity",
              keyword(p), token.c_str());
        // Separate from the test above, so a token like 12kN with a leading blank gives both
        // findings. front and back need a non-empty token, which holds because readToken never
        // marks an empty one as a name.
        if (token.front() == ' ' || token.back() == ' ')
          add(TRELVO1_FINDING_NAME_WITH_BLANKS, i + 1,
              "%s: the name '%s' has %s blanks, which the element keeps: the host is asked for "
              "'%s' with them",
              keyword(p), token.c_str(),
              token.front() == ' ' ? (token.back() == ' ' ? "leading and trailing" : "leading")
                                   : "trailing",
              token.c_str());
      }
      if (checked.tokenState == TRELVO1_TOKEN_NUMBER) {
        // Relies on the parser not accepting blanks alone as a number; a numeric token then has a
        // last character that is no blank.
        const size_t last = token.find_last_not_of(' ');
        const char unit = token[last];
        // Millimetres written as 2m are what the letter means; a rigidity of 1m N/m is not.
        const bool length =
            std::strcmp(info(p).description + std::strlen(info(p).description) - 3, "[m]") == 0;
        if (unit == 'M' || (unit == 'm' && !length))
          add(TRELVO1_FINDING_MILLI_NOT_MEGA, i + 1,
              "%s: '%s' reads as %s: %c means milli (1e-3), never mega; write e6 for a million",
              keyword(p), token.c_str(), formatNumber(checked.valueRead).c_str(), unit);
      }
      if (checked.clamped) {
        const ParameterInfo& row = info(p);
        if (checked.tokenState == TRELVO1_TOKEN_NAME)
          add(TRELVO1_FINDING_CLAMPED, i + 1,
              "%s: the host's value %s of '%s' lies outside %s ... %s and is clamped to %s",
              row.keyword, formatNumber(checked.valueRead).c_str(), token.c_str(),
              formatNumber(row.lowest).c_str(), formatNumber(row.highest).c_str(),
              formatNumber(checked.value).c_str());
        else
          add(TRELVO1_FINDING_CLAMPED, i + 1, "%s: %s lies outside %s ... %s and is clamped to %s",
              row.keyword, formatNumber(checked.valueRead).c_str(),
              formatNumber(row.lowest).c_str(), formatNumber(row.highest).c_str(),
              formatNumber(checked.value).c_str());
      }
    }
    if (c_.tokenCount > kParameterCount)
      add(TRELVO1_FINDING_TOO_MANY_TOKENS, kParameterCount + 1,
          "the text has %d tokens, the element takes %d: it reports \"Trelvo1: Too many "
          "parameters in model definition!\" and ignores token %d and the ones after it",
          static_cast<int>(c_.tokenCount), kParameterCount, kParameterCount + 1);
  }

  void findZoneProblems() {
    if (secondStepDropped_) {
      // Picks the limit to blame. With a backlash range of [-1, 3] and a second-step range of [-2,
      // 2], 3 > 2 points to DSSTPU; otherwise the lower limit is named. If both fall short, the
      // finding sits at the upper one.
      const bool upperShort = value(Param::DSBKLU) > value(Param::DSSTPU);
      add(TRELVO1_FINDING_SECOND_STEP_DROPPED, position(upperShort ? Param::DSSTPU : Param::DSSTPL),
          "the second-step range [%s, %s] does not enclose the backlash range [%s, %s], so the "
          "element switches the second step off without a word: CSTP, KSTP, KSTPEXP and KSTPCND "
          "do nothing",
          formatNumber(value(Param::DSSTPL)).c_str(), formatNumber(value(Param::DSSTPU)).c_str(),
          formatNumber(value(Param::DSBKLL)).c_str(), formatNumber(value(Param::DSBKLU)).c_str());
    }
    struct Range {
      int feature, conditioned;
      Param upper, lower, exponent;
      const char* name;
      const char* coefficient;
    };
    const Range ranges[] = {
        {TRELVO1_FEATURE_BACKLASH, TRELVO1_FEATURE_BACKLASH_CONDITIONED_VISCOSITY, Param::DSBKLU,
         Param::DSBKLL, Param::KBKLEXP, "backlash", "KVSCBKL"},
        {TRELVO1_FEATURE_SECOND_STEP, TRELVO1_FEATURE_SECOND_STEP_CONDITIONED_VISCOSITY,
         Param::DSSTPU, Param::DSSTPL, Param::KSTPEXP, "second-step", "KVSCSTP"},
    };
    for (const Range& r : ranges) {
      // Skips a range that depends on the host as well as one that is off, so the findings below
      // describe only zones that are certain to exist.
      if (!on(r.feature)) continue;
      if (known(r.upper) && known(r.lower) && value(r.upper) == value(r.lower))
        add(TRELVO1_FINDING_ZERO_WIDTH_ZONE, position(r.upper),
            "the %s range [%s, %s] has no width%s", r.name, formatNumber(value(r.lower)).c_str(),
            formatNumber(value(r.upper)).c_str(),
            on(r.conditioned) ? ": its conditioned viscosity divides by the width and is NaN at "
                                "the range's middle"
                              : "");
      if (!on(r.conditioned) || !known(r.exponent)) continue;
      const double exponent = value(r.exponent);
      // A fractional power of a negative number is NaN: 2.5 has floor 2 and is reported here.
      // Whole exponents go on to the parity test, where 3 leaves a remainder of 1 and 2 leaves 0.
      // Comparing with 0 also catches -3, whose remainder is -1.
      if (std::floor(exponent) != exponent)
        add(TRELVO1_FINDING_NAN_EXPONENT, position(r.exponent),
            "%s = %s is not a whole number: below the middle of the %s range the distance to the "
            "middle is negative, its power is NaN, and so are %s and the friction force there",
            keyword(r.exponent), formatNumber(exponent).c_str(), r.name, r.coefficient);
      else if (std::fmod(exponent, 2.0) != 0.0)
        add(TRELVO1_FINDING_NAN_EXPONENT, position(r.exponent),
            "%s = %s is odd: below the middle of the %s range the bell turns into a growing "
            "exponential and %s runs away (up to 1e16 times the difference of the two "
            "coefficients); an even exponent gives the bell",
            keyword(r.exponent), formatNumber(exponent).c_str(), r.name, r.coefficient);
    }
  }

  // Silent for parameters left at their default, so callers can list everything a feature governs
  // and only what the text really set is reported.
  void idle(Param p, const char* why) {
    if (given(p))
      add(TRELVO1_FINDING_NO_EFFECT, position(p), "%s has no effect: %s", keyword(p), why);
  }

  void findIdleParameters() {
    if (off(TRELVO1_FEATURE_POLYNOMIAL_RIGIDITY))
      idle(Param::CEXP, "the polynomial rigidity is off (CMUL is 0)");
    if (off(TRELVO1_FEATURE_POLYNOMIAL_FRICTION))
      idle(Param::KEXP, "the polynomial friction is off (KMUL is 0)");
    if (off(TRELVO1_FEATURE_POLYNOMIAL_VISCOSITY))
      idle(Param::KVSCEXP, "the position-dependent viscosity is off (KVSCMUL is 0)");

    // The value must be known, since a name may still turn out nonzero. With C at 0 the factor in
    // front of sinh or asinh is 0, so CPGR and CDGR change nothing; KVSC does the same for KPGR
    // and KDGR.
    const bool cZero = known(Param::C) && value(Param::C) == 0.0;
    const bool kvscZero = known(Param::KVSC) && value(Param::KVSC) == 0.0;
    if (cZero && on(TRELVO1_FEATURE_PROGRESSIVE_RIGIDITY))
      idle(Param::CPGR, "the progressive law is C/CPGR sinh(CPGR DS) and C is 0");
    if (cZero && on(TRELVO1_FEATURE_DEGRESSIVE_RIGIDITY))
      idle(Param::CDGR, "the degressive law is C/CDGR asinh(CDGR DS) and C is 0");
    if (kvscZero && on(TRELVO1_FEATURE_PROGRESSIVE_FRICTION))
      idle(Param::KPGR, "the progressive law is KVSC/KPGR sinh(KPGR DV) and KVSC is 0");
    if (kvscZero && on(TRELVO1_FEATURE_DEGRESSIVE_FRICTION))
      idle(Param::KDGR, "the degressive law is KVSC/KDGR asinh(KDGR DV) and KVSC is 0");

    if (off(TRELVO1_FEATURE_BACKLASH)) {
      for (Param p : {Param::CBKL, Param::KBKL, Param::KBKLEXP, Param::KBKLCND})
        idle(p, "the backlash is off (DSBKLU and DSBKLL are 0)");
    } else if (off(TRELVO1_FEATURE_BACKLASH_CONDITIONED_VISCOSITY)) {
      idle(Param::KBKLCND, "the backlash viscosity is not conditioned (KBKLEXP is 0)");
    }
    // A dropped second step is left out because findZoneProblems has already said that these four
    // parameters do nothing. A second step that depends on the host fails both conditions and
    // gives no finding.
    if (off(TRELVO1_FEATURE_SECOND_STEP) && !secondStepDropped_) {
      for (Param p : {Param::CSTP, Param::KSTP, Param::KSTPEXP, Param::KSTPCND})
        idle(p, "the second step is off (DSSTPU and DSSTPL are 0)");
    } else if (on(TRELVO1_FEATURE_SECOND_STEP) &&
               off(TRELVO1_FEATURE_SECOND_STEP_CONDITIONED_VISCOSITY)) {
      idle(Param::KSTPCND, "the second-step viscosity is not conditioned (KSTPEXP is 0)");
    }

    if (off(TRELVO1_FEATURE_CHARACTERISTIC_RIGIDITY))
      idle(Param::KSTFCH, "there is no characteristic rigidity force (FSTFCH)");
    // A number in FFRCCH leaves the feature on but brings no force, so KFRCCH is idle in that case
    // too.
    if (off(TRELVO1_FEATURE_CHARACTERISTIC_FRICTION))
      idle(Param::KFRCCH, "there is no characteristic friction force (FFRCCH)");
    else if (!named(Param::FFRCCH))
      idle(Param::KFRCCH, "FFRCCH is a number, which gives no force");
    if (off(TRELVO1_FEATURE_EXTERNAL_FORCE)) idle(Param::KEXT, "there is no external force (FEXT)");

    if (on(TRELVO1_FEATURE_CHARACTERISTIC_FRICTION) && !named(Param::FFRCCH))
      add(TRELVO1_FINDING_FRICTION_CHARACTERISTIC_NUMBER, position(Param::FFRCCH),
          "FFRCCH: the number %s adds no force, yet it switches the friction side to the "
          "explicit path (KVSC leaves the Jacobian); a characteristic friction force needs the "
          "name of a curve f(DV)",
          formatNumber(value(Param::FFRCCH)).c_str());

    // With a nonlinear friction law the friction force is the laws' sum; the zone and
    // position-dependent viscosities are still computed, but only show in KVSCRES.
    if (on(TRELVO1_FEATURE_POLYNOMIAL_FRICTION) || on(TRELVO1_FEATURE_PROGRESSIVE_FRICTION) ||
        on(TRELVO1_FEATURE_DEGRESSIVE_FRICTION)) {
      const char* why =
          "with a friction law of KMUL, KPGR or KDGR on, the friction force is the laws' sum, and "
          "the zone and position-dependent viscosities only show in KVSCRES";
      if (on(TRELVO1_FEATURE_BACKLASH)) idle(Param::KBKL, why);
      // Asks for not off instead of on: if the second step depends on the host, KSTP has no effect
      // on the force whether the step survives or not.
      if (!off(TRELVO1_FEATURE_SECOND_STEP)) idle(Param::KSTP, why);
      if (on(TRELVO1_FEATURE_POLYNOMIAL_VISCOSITY)) idle(Param::KVSCMUL, why);
    }
  }

  void findLawInteractions() {
    struct Side {
      int laws[3];
      Param parameters[3];
      const char* slope;
    };
    const Side sides[] = {
        {{TRELVO1_FEATURE_POLYNOMIAL_RIGIDITY, TRELVO1_FEATURE_PROGRESSIVE_RIGIDITY,
          TRELVO1_FEATURE_DEGRESSIVE_RIGIDITY},
         {Param::CMUL, Param::CPGR, Param::CDGR},
         "C (and the backlash force at the limit)"},
        {{TRELVO1_FEATURE_POLYNOMIAL_FRICTION, TRELVO1_FEATURE_PROGRESSIVE_FRICTION,
          TRELVO1_FEATURE_DEGRESSIVE_FRICTION},
         {Param::KMUL, Param::KPGR, Param::KDGR},
         "KVSC"},
    };
    for (const Side& side : sides) {
      std::string names;
      int count = 0;
      Param lastOn = side.parameters[0];
      // Collects the laws that are on. With CMUL and CDGR on, names becomes "CMUL and CDGR", count
      // is 2 and lastOn is CDGR, where the finding is placed. A single law holds the linear term
      // once and is not reported.
      for (int l = 0; l < 3; ++l) {
        if (!on(side.laws[l])) continue;
        names += (count == 0 ? "" : " and ");
        names += keyword(side.parameters[l]);
        lastOn = side.parameters[l];
        ++count;
      }
      if (count >= 2)
        add(TRELVO1_FINDING_SLOPE_COUNTED_TWICE, position(lastOn),
            "%s are on together: each law carries its own linear term with %s, so the force holds "
            "it %d times",
            names.c_str(), side.slope, count);
    }
  }

  CheckStorage& s_;
  Trelvo1TextCheck& c_;
  // May be null; otherwise it is read by parameter index and needs kParameterCount entries.
  const Trelvo1HostValue* hostValues_;
  InstanceRecord record_{};
  // Set by selectAll; tells a second step removed by the enclosure test from one that was never
  // wanted.
  bool secondStepDropped_ = false;
};

}  // namespace

}  // namespace trelvo1

extern "C" {

Trelvo1TextCheck* Trelvo1InspectCheckText(const char* text, const Trelvo1HostValue* hostValues) {
  auto* storage = new (std::nothrow) trelvo1::CheckStorage;
  if (storage == nullptr) return nullptr;
  trelvo1::TextCheck(*storage, hostValues).run(text);
  // Findings in the order of the text; their texts are in place now.
  std::vector<Trelvo1Finding>& findings = storage->findings;
  // Has to run before the sort, while texts[i] still belongs to findings[i]. The sort moves the
  // findings but not the strings, so the pointers stay valid.
  for (size_t i = 0; i < findings.size(); ++i) findings[i].text = storage->texts[i].c_str();
  // Stable, so findings at the same position keep the order in which they were found, with token
  // mistakes first.
  std::stable_sort(
      findings.begin(), findings.end(),
      [](const Trelvo1Finding& a, const Trelvo1Finding& b) { return a.position < b.position; });
  storage->check.findings = storage->findings.empty() ? nullptr : storage->findings.data();
  // Leads from the public result back to the block that contains it, which Trelvo1InspectFreeCheck
  // needs to delete the whole.
  storage->check.storage = storage;
  return &storage->check;
}

int32_t Trelvo1InspectFormatNumber(double value, char* buffer, int32_t size) {
  const std::string text = trelvo1::formatNumber(value);
  // The size includes the terminating null: 10000 needs 6 bytes. A smaller buffer is left
  // untouched and the result is 0.
  if (buffer == nullptr || size < static_cast<int32_t>(text.size()) + 1) return 0;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 1;
}

// Ends the life of the result and of the token and finding texts it points to, so callers must
// copy what they want to keep and pass each result only once. Null is accepted.
void Trelvo1InspectFreeCheck(Trelvo1TextCheck* check) {
  if (check == nullptr) return;
  delete static_cast<trelvo1::CheckStorage*>(check->storage);
}

}  // extern "C"
