// trelvo-sim check: the examples check clean, the table marks what the intake did, --strict
// gates on warnings, --json carries the same verdict, and a scenario's names are looked up.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/cli.h"
#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

// Puts the subcommand in front of the arguments a test gives, so the tests write only what follows
// "check". The vector is taken by value because it is changed here and then moved on.
Invocation check(std::vector<std::string> args) {
  args.insert(args.begin(), "check");
  return trelvoSim(std::move(args), false);
}

// The stream is a temporary that ends with its statement, so the text is flushed and the file
// closed before the path is returned and a command reads it. Opening truncates, so a second call
// with the same name replaces the earlier scenario.
std::string scenarioFile(const std::string& name, const std::string& toml) {
  const std::string path = temporaryPath("check_" + name);
  std::ofstream(path) << toml;
  return path;
}

struct Example {
  const char* file;
  // Must be written in sorted order: the test sorts what it collects and compares the two vectors
  // whole, so a feature that is on but not listed fails as much as a missing one.
  std::vector<std::string> on;  // the features of each element, "element:feature"
};

class ExampleTexts : public ::testing::TestWithParam<Example> {};

// Each example's texts switch on what its comments say, and nothing looks wrong.
TEST_P(ExampleTexts, CheckCleanWithTheirContributions) {
  // With --strict a warning changes the exit code, so kExitOk already says there was none; the
  // text is searched as well to hold the printed verdict to the same result.
  const Invocation r = check({"--scenario", examplePath(GetParam().file), "--strict"});
  EXPECT_EQ(r.code, kExitOk) << r.out << r.err;
  EXPECT_NE(r.out.find("no warnings"), std::string::npos) << r.out;
  const nlohmann::json j =
      nlohmann::json::parse(check({"--scenario", examplePath(GetParam().file), "--json"}).out);
  // Features in a state other than "on" are passed over. The elements come in the order of the
  // report, so the pairs are sorted by name before the comparison.
  std::vector<std::string> on;
  for (const auto& element : j["elements"])
    for (const auto& [feature, state] : element["features"].items())
      if (state == "on") on.push_back(element["element"].get<std::string>() + ":" + feature);
  std::sort(on.begin(), on.end());
  EXPECT_EQ(on, GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(
    All, ExampleTexts,
    ::testing::Values(
        Example{"linear_oscillator.toml",
                {"spring:linearFrictionOnly", "spring:linearRigidityOnly"}},
        Example{"backlash_contact.toml", {"stop:backlash"}},
        Example{"progressive_spring.toml",
                {"spring:linearFrictionOnly", "spring:progressiveRigidity"}},
        Example{"second_step.toml", {"buffer:backlash", "buffer:secondStep"}},
        Example{"characteristic_curve.toml",
                {"stop:characteristicRigidity", "stop:linearFrictionOnly"}},
        Example{"external_sine_force.toml",
                {"mount:externalForce", "mount:linearFrictionOnly", "mount:linearRigidityOnly"}},
        Example{"two_mass_chain.toml",
                {"coupling:linearFrictionOnly", "coupling:linearRigidityOnly", "hitch:backlash"}},
        Example{"end_stop.toml", {"buffer:backlash"}},
        Example{"gear_backlash_sine.toml", {"mesh:backlash"}}),
    [](const auto& info) {
      // GoogleTest takes only letters, digits and underscores in a parameter's name, so the name
      // is cut at the dot: "end_stop.toml" becomes "end_stop".
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

TEST(CheckCommand, TableMarksClampedAndDefaultedParameters) {
  const Invocation r = check({"-5,,1.5k"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // Cuts one row out of the table, from the given start to the end of its line, so that a remark
  // on another row cannot satisfy a check. A row that is missing gives an empty string, in which
  // the search fails. The blank after each keyword ends the match at the whole word.
  const auto rowOf = [&r](const std::string& start) {
    const auto at = r.out.find(start);
    return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
  };
  EXPECT_NE(rowOf("    1 C ").find("clamped, was -5"), std::string::npos) << r.out;
  EXPECT_NE(rowOf("    2 KVSC ").find("default (empty token)"), std::string::npos) << r.out;
  // Not 1500 but the next double above it, as doubles there lie about 2.3e-13 apart. The table
  // therefore has to print enough digits to show a difference in the last bit.
  EXPECT_NE(rowOf("    3 CMUL ").find("1500.0000000000002"), std::string::npos) << r.out;
  EXPECT_NE(rowOf("    4 CEXP ").find("default (no token)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("polynomial rigidity FSTFPOL: CMUL = 1500.0000000000002 N/m"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("token 1: C: -5 lies outside 0 ... 1e16 and is clamped to 0 [clamped]"),
            std::string::npos)
      << r.out;
}

// "1M" reads as 0.001, milli and not mega, which is worth a warning but is no error: the exit code
// changes only when --strict is given.
TEST(CheckCommand, StrictGatesOnWarnings) {
  EXPECT_EQ(check({"1M"}).code, kExitOk);
  EXPECT_EQ(check({"1M", "--strict"}).code, kExitWarnings);
  EXPECT_EQ(check({"1e4,2", "--strict"}).code, kExitOk);
  // A parameter text and a scenario exclude each other, --element needs a scenario to choose from,
  // and one of the two sources must be given; each breach is a usage error, not a warning.
  EXPECT_EQ(check({"1e4", "--scenario", examplePath("second_step.toml")}).code, kExitUsage);
  EXPECT_EQ(check({"1e4", "--element", "spring"}).code, kExitUsage);
  EXPECT_EQ(check({}).code, kExitUsage);
}

// The text holds 28 commas and so 29 tokens, two short of the 31 parameters. It brings together a
// clamped number, empty tokens, a name and parameters without a token, so one report shows each
// way of reading.
TEST(CheckCommand, JsonCarriesTheVerdict) {
  const Invocation r = check({"-5,,,,,,,,,,,,0.001,,,,,,,,,,,,,,,,shaker", "--json"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["tokenCount"], 29);
  ASSERT_EQ(j["parameters"].size(), 31u);
  const auto& c = j["parameters"][0];
  EXPECT_EQ(c["keyword"], "C");
  EXPECT_EQ(c["unit"], "N/m");
  EXPECT_EQ(c["readAs"], "number");
  EXPECT_EQ(c["value"], 0.0);
  EXPECT_EQ(c["valueBeforeClamping"], -5.0);
  // The array counts from 0 and positions from 1, so index 28 is token 29, 'shaker'. No scenario
  // is given to value the name, hence null and not 0, which would look like a number that was
  // read.
  EXPECT_EQ(j["parameters"][28]["readAs"], "name");
  EXPECT_TRUE(j["parameters"][28]["value"].is_null());
  // Position 31 lies past the last of the 29 tokens, so it is "missing" and not an empty token.
  EXPECT_EQ(j["parameters"][30]["readAs"], "missing");
  EXPECT_EQ(j["features"]["backlash"], "on");
  EXPECT_EQ(j["features"]["externalForce"], "on");
  EXPECT_EQ(j["features"]["linearRigidityOnly"], "off");
  EXPECT_EQ(j["initialZones"]["backlash"], "below") << "DS0 = 0 lies on the lower limit";
  // Only the clamping is warned. Without a scenario there is nothing to look 'shaker' up in, so
  // the name alone brings no warning.
  ASSERT_EQ(j["warnings"].size(), 1u) << r.out;
  EXPECT_EQ(j["warnings"][0]["kind"], "clamped");
  EXPECT_EQ(j["warnings"][0]["position"], 1);
  EXPECT_EQ(j["warnings"][0]["keyword"], "C");

  // These two bytes are not valid UTF-8, which the JSON parser refuses. That the report parses at
  // all shows they were not copied into it raw.
  const Invocation bytes = check({"1e4,\xff\xfe", "--json"});
  ASSERT_EQ(bytes.code, kExitOk) << bytes.err;
  EXPECT_EQ(nlohmann::json::parse(bytes.out)["parameters"][1]["readAs"], "name");
}

// A token of white space alone is a name to the element, whichever white space it is: a space
// was warned, a tab or a line end went through as a silent name.
TEST(CheckCommand, WhiteSpaceTokensAreWarnedAlike) {
  struct Case {
    const char* token;
    const char* holds;
  };
  // Each character counts by itself, so "\r\n" is 2 line ends, and a mixed token names its kinds
  // one after the other.
  const Case cases[] = {{" ", "a space"},
                        {"\t", "a tab"},
                        {"\n", "a line end"},
                        {"\r\n", "2 line ends"},
                        {"  \t", "2 spaces and a tab"}};
  for (const Case& c : cases) {
    const Invocation r = check({std::string("1e4,") + c.token + ",7", "--json"});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["warnings"].size(), 1u) << c.holds << ": " << r.out;
    const auto& w = j["warnings"][0];
    EXPECT_EQ(w["kind"], "name-with-blanks") << c.holds;
    EXPECT_EQ(w["position"], 2) << c.holds;
    EXPECT_EQ(w["text"], std::string("KVSC: the token is only white space (") + c.holds +
                             "), which the element takes for the name of a host quantity, not "
                             "for an empty token: the host is asked for that name; leave the "
                             "token empty for the default")
        << c.holds;
    // Here the white space is the last token, where trimming the end of the text would turn it
    // into an empty token and lose the warning; above it stands between two others.
    EXPECT_EQ(check({std::string("1e4,") + c.token, "--strict"}).code, kExitWarnings) << c.holds;
  }
  // Blanks around a name are still warned as such, and an empty token is no name at all.
  EXPECT_NE(check({"1e4, shaker"}).out.find("has leading blanks"), std::string::npos);
  EXPECT_EQ(check({"1e4,,7", "--strict"}).code, kExitOk);
}

// The scenario's quantities give the named parameters their values at t = 0, and names that
// the scenario cannot serve as the element reads them are warnings.
TEST(CheckCommand, ScenarioNamesAreLookedUp) {
  // The element 'stop' has one fault of each kind: KVSC names a curve, FSTFCH names a quantity,
  // FEXT names nothing in the scenario, and DSSTPU gets its value from 'gap'. The element 'spring'
  // is clean, so that warnings can be seen to stay with their element.
  const std::string path = scenarioFile("names.toml", R"(
[solver]
end_time = 1
[[node]]
name = "cart"
kind = "mass"
mass = 1
[[node]]
name = "wall"
kind = "fixed"
[[quantity]]
name = "gap"
kind = "constant"
value = 0.0005
[[quantity]]
name = "push"
kind = "constant"
value = 1
[[curve]]
name = "bump"
x = [0, 1]
y = [0, 1]
[[element]]
name = "stop"
pins = { TR1 = "cart", TR2 = "wall" }
parameters = { C = 1e4, KVSC = "bump", DSBKLU = 0.001, DSBKLL = -0.001, DSSTPU = "gap", DSSTPL = -0.002, CSTP = 1e5, FSTFCH = "push", FEXT = "shakr" }
[[element]]
name = "spring"
pins = { TR1 = "cart", TR2 = "wall" }
parameters = { C = 1e4 }
)");
  Invocation r = check({"--scenario", path, "--json"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["elements"].size(), 2u);
  const auto& stop = j["elements"][0];
  EXPECT_EQ(stop["element"], "stop");
  // Index 18 is position 19, DSSTPU, given only as the name 'gap'. Its 0.0005 lies inside the
  // backlash limit of 0.001, so the second step is dropped; that can be found only once the name
  // has been valued.
  EXPECT_EQ(stop["parameters"][18]["value"], 0.0005);
  EXPECT_EQ(stop["features"]["secondStep"], "off");
  std::vector<std::string> kinds;
  for (const auto& w : stop["warnings"])
    kinds.push_back(w["kind"].get<std::string>() + "@" + std::to_string(w["position"].get<int>()));
  EXPECT_EQ(kinds, (std::vector<std::string>{"curve-as-value@2", "second-step-dropped@19",
                                             "value-as-curve@25", "unknown-name@29"}));
  EXPECT_EQ(j["elements"][1]["warnings"].size(), 0u);
  // The count runs over the whole scenario: four from 'stop' and none from 'spring'.
  EXPECT_EQ(j["warningCount"], 4);

  // Choosing 'spring' narrows the verdict as well as the text: --strict passes although 'stop' in
  // the same file has four warnings.
  r = check({"--scenario", path, "--element", "spring", "--strict"});
  EXPECT_EQ(r.code, kExitOk) << r.out;
  EXPECT_EQ(r.out.find("'stop'"), std::string::npos) << r.out;
  EXPECT_EQ(check({"--scenario", path, "--element", "nothing"}).code, kExitUsage);
  std::remove(path.c_str());
}

// --warnings-only: the warnings alone, one a line with the file, line, element and key they point
// to, as every command prints them before it runs; nothing for a clean scenario.
TEST(CheckCommand, WarningsOnlyPlacesEachWarning) {
  const std::string path = scenarioFile("warnings_only.toml", R"(
[solver]
end_time = 1
[[node]]
name = "cart"
kind = "mass"
mass = 1
[[node]]
name = "wall"
kind = "fixed"
[[element]]
name = "stop"
pins = { TR1 = "cart", TR2 = "wall" }
parameters = { C = -1e4, KVSC = "1M" }
[[element]]
name = "spring"
pins = { TR1 = "cart", TR2 = "wall" }
parameters = "1e4,2"
)");
  Invocation r = check({"--scenario", path, "--warnings-only"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  std::vector<std::string> lines;
  std::istringstream text(r.out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0], path +
                          ":14: key 'C' in the parameters of [[element]] 'stop': -10000 lies "
                          "outside 0 ... 1e16 and is clamped to 0 [clamped]");
  EXPECT_EQ(lines[1], path +
                          ":14: key 'KVSC' in the parameters of [[element]] 'stop': '1M' reads as "
                          "0.001: M means milli (1e-3), never mega; write e6 for a million "
                          "[milli-not-mega]");
  EXPECT_EQ(check({"--scenario", path, "--warnings-only", "--strict"}).code, kExitWarnings);
  r = check({"--scenario", path, "--warnings-only", "--element", "spring"});
  EXPECT_EQ(r.code, kExitOk);
  // Not even a "no warnings" line may appear, as the output must be exactly empty.
  EXPECT_EQ(r.out, "") << "a clean element";
  EXPECT_EQ(check({"--scenario", path, "--warnings-only", "--json"}).code, kExitUsage);
}

struct CharacteristicNames {
  const char* name;
  const char* parameters;  // the element's, over a quantity 'weight' = 2 and a curve 'slip'
  std::vector<std::string> warnings;  // kind@position
  // Left empty where the case checks the warnings alone.
  const char* line;                   // the contribution's line
};

// A characteristic and its weight both named: the characteristic is a curve of the scenario, its
// weight a quantity valued at t = 0, never the other way round, for the rigidity's pair as for
// the friction's.
TEST(CheckCommand, CharacteristicIsACurveAndItsWeightAQuantity) {
  // The swapped friction line ends in "(host)" without a value, since 'slip' is a curve and has
  // none at t = 0, while 'weight' shows its 2. The last case names both pairs at once, to show
  // that neither disturbs the other.
  const CharacteristicNames cases[] = {
      {"friction",
       "FFRCCH = \"slip\", KFRCCH = \"weight\"",
       {},
       "characteristic friction FFRCCH_VAL: curve 'slip' (host curve) of DV, times KFRCCH = "
       "'weight' (host, 2 at t = 0)"},
      {"friction swapped",
       "FFRCCH = \"weight\", KFRCCH = \"slip\"",
       {"value-as-curve@27", "curve-as-value@28"},
       "characteristic friction FFRCCH_VAL: curve 'weight' (host curve) of DV, times KFRCCH = "
       "'slip' (host)"},
      {"rigidity",
       "FSTFCH = \"slip\", KSTFCH = \"weight\"",
       {},
       "characteristic rigidity FSTFCH_VAL: curve 'slip' (host curve) of DS, times KSTFCH = "
       "'weight' (host, 2 at t = 0)"},
      {"rigidity swapped",
       "FSTFCH = \"weight\", KSTFCH = \"slip\"",
       {"value-as-curve@25", "curve-as-value@26"},
       ""},
      {"both pairs",
       "FSTFCH = \"slip\", KSTFCH = \"weight\", FFRCCH = \"slip\", KFRCCH = \"weight\"",
       {},
       "characteristic friction FFRCCH_VAL: curve 'slip' (host curve) of DV, times KFRCCH = "
       "'weight' (host, 2 at t = 0)"},
  };
  for (const CharacteristicNames& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scenarioFile(
        "characteristic.toml",
        std::string("[solver]\nend_time = 0.1\n"
                    "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
                    "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\n"
                    "[[quantity]]\nname = \"weight\"\nkind = \"constant\"\nvalue = 2\n"
                    "[[curve]]\nname = \"slip\"\nx = [-1, 1]\ny = [-3, 3]\n"
                    "[[element]]\nname = \"stop\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
                    "parameters = { C = 1e4, ") +
            c.parameters + " }\n");
    const nlohmann::json j = nlohmann::json::parse(check({"--scenario", path, "--json"}).out);
    std::vector<std::string> kinds;
    for (const auto& w : j["elements"][0]["warnings"])
      kinds.push_back(w["kind"].get<std::string>() + "@" +
                      std::to_string(w["position"].get<int>()));
    EXPECT_EQ(kinds, c.warnings);
    // A second run, as text, because the contribution's line is looked for there; its exit code
    // must also agree with the list of warnings from the JSON run.
    const Invocation text = check({"--scenario", path, "--strict"});
    EXPECT_EQ(text.code, c.warnings.empty() ? kExitOk : kExitWarnings);
    if (*c.line != '\0') {
      // The line break closes the match, so a line that goes on with more text does not pass for
      // the expected one.
      EXPECT_NE(text.out.find(std::string("  ") + c.line + "\n"), std::string::npos) << text.out;
    }
  }
}

// Holds the catalogue's sizes and a few entries at fixed places, so an insertion or a change of
// order before them is noticed. Index 17 is position 18, and the default is compared as the string
// "1", not as a number.
TEST(CatalogueCommand, JsonListsTheCatalogue) {
  std::ostringstream out, err;
  ASSERT_EQ(
      runMain({"trelvo-sim", "catalogue", "--json", "--component", componentPath()}, out, err),
      kExitOk)
      << err.str();
  const nlohmann::json j = nlohmann::json::parse(out.str());
  EXPECT_EQ(j["pins"].size(), 2u);
  ASSERT_EQ(j["parameters"].size(), 31u);
  EXPECT_EQ(j["parameters"][17]["name"], "KBKLCND");
  EXPECT_EQ(j["parameters"][17]["default"], "1");
  EXPECT_EQ(j["parameters"][17]["position"], 18);
  ASSERT_EQ(j["outputs"].size(), 56u);
  EXPECT_EQ(j["outputs"][27]["name"], "FEXT_VAL");
}

}  // namespace
}  // namespace trelvo::sim::testing
