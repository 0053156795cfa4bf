// Scenario files: every mistake is reported with the file, the line and the key; a table of
// parameters becomes the positional parameter text in the catalogue's order.
#include <gtest/gtest.h>

#include "element/element_catalogue.h"
#include "host_test_support.h"
#include "run/characteristic.h"

namespace trelvo::sim::testing {
namespace {

// Damages one small valid scenario text in a single place per case, runs or parses it, and checks
// the error that comes back. The text edits fix the line each case expects, so adding or moving a
// line here shifts the numbers in the table of cases below. The later tests take the settings an
// element carries after parsing, turn them into positional text, and compare that with the
// catalogue read from the component library. The last one also sends the token through the element
// itself, to see which number it reads.
const char* const kGood = R"(
[solver]
end_time = 0.01
[[node]]
name = "wall"
kind = "fixed"
[[node]]
name = "cart"
kind = "mass"
mass = 1
[[quantity]]
name = "push"
kind = "constant"
value = 1
[[element]]
name = "spring"
pins = { TR1 = "cart", TR2 = "wall" }
parameters = { C = 1e4 }
)";

std::string withLine(int line, const std::string& text) {
  std::string s = kGood;
  std::size_t at = 0;
  for (int i = 1; i < line; ++i) at = s.find('\n', at) + 1;
  return s.insert(at, text + "\n");
}

// Swaps the first occurrence. A text that does not occur makes std::string::replace throw
// std::out_of_range, so an edit of the scenario above cannot silently turn a case into the
// unchanged good text.
std::string replacing(const std::string& from, const std::string& to) {
  std::string s = kGood;
  return s.replace(s.find(from), from.size(), to);
}

struct BadScenario {
  const char* name;
  std::string toml;
  // Line in the edited text, not in the good one: a key added after the mass line is expected at
  // 11.
  int line;
  // Empty where the text is no valid TOML, as there is no key to blame yet.
  const char* key;
  // A part of the message; the rest of the wording may change freely.
  const char* says;
};
// GoogleTest would print the row's bytes, padding and all; its name says which row it is.
void PrintTo(const BadScenario& row, std::ostream* os) { *os << row.name; }

class ScenarioErrors : public ::testing::TestWithParam<BadScenario> {};

TEST_P(ScenarioErrors, NameFileLineAndKey) {
  const BadScenario& p = GetParam();
  try {
    runText(p.toml);
    FAIL() << "no error";
  } catch (const ScenarioError& e) {
    EXPECT_EQ(e.file(), "test.toml");
    EXPECT_EQ(e.line(), p.line) << e.what();
    EXPECT_EQ(e.key(), p.key) << e.what();
    EXPECT_NE(std::string(e.what()).find("test.toml:" + std::to_string(p.line) + ":"),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find(p.says), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScenarioErrors,
    ::testing::Values(
        BadScenario{"UnknownTopLevelKey", withLine(2, "titel = \"x\""), 2, "titel",
                    "unknown key 'titel'"},
        BadScenario{"UnknownSolverKey", withLine(4, "max_stpe = 1"), 4, "max_stpe", "in [solver]"},
        BadScenario{"UnknownNodeKey", replacing("mass = 1\n", "mass = 1\nvelocty = 2\n"), 11,
                    "velocty", "[[node]] 'cart'"},
        BadScenario{"NegativeMass", replacing("mass = 1\n", "mass = -1\n"), 10, "mass",
                    "greater than 0"},
        BadScenario{"MassAsText", replacing("mass = 1\n", "mass = \"heavy\"\n"), 10, "mass",
                    "must be a number"},
        BadScenario{"UnknownNodeKind", replacing("kind = \"fixed\"", "kind = \"rigid\""), 6, "kind",
                    "\"rigid\""},
        BadScenario{"MissingEndTime", replacing("end_time = 0.01", "max_step = 0.01"), 2,
                    "end_time", "missing"},
        BadScenario{"MinStepAboveMaxStep", withLine(4, "max_step = 1e-3\nmin_step = 1e-2"), 5,
                    "min_step", "must not exceed max_step"},
        BadScenario{"PinToUnknownNode", replacing("TR2 = \"wall\"", "TR2 = \"wal\""), 17, "TR2",
                    "no node named 'wal'"},
        BadScenario{"UnknownPin", replacing("TR2 = \"wall\"", "TR3 = \"wall\""), 17, "TR3",
                    "no pin of that name"},
        BadScenario{"UnknownParameter", replacing("{ C = 1e4 }", "{ C = 1e4, CC = 2 }"), 18, "CC",
                    "no parameter of that name"},
        BadScenario{"ParameterWithComma", replacing("{ C = 1e4 }", "{ C = \"1,5\" }"), 18, "C",
                    "comma"},
        BadScenario{"UnknownHostName", replacing("{ C = 1e4 }", "{ C = 1e4, FEXT = \"pushh\" }"),
                    18, "FEXT", "'pushh'"},
        BadScenario{"UnknownOutput", std::string(kGood) + "[output]\nsignals = [\"spring.DSS\"]\n",
                    20, "signals", "no output 'DSS'"},
        BadScenario{"UnknownSignalOwner",
                    std::string(kGood) + "[output]\nsignals = [\"spirng.DS\"]\n", 20, "signals",
                    "no node or element named 'spirng'"},
        BadScenario{"DuplicateName",
                    withLine(15, "[[curve]]\nname = \"push\"\nx = [0, 1]\ny = [0, 1]"), 15, "name",
                    "used twice"},
        BadScenario{"BadToml", withLine(3, "mass = = 1"), 3, "", "not valid TOML"}),
    [](const auto& info) { return std::string(info.param.name); });

// A curve that nobody reads as a value is no error.
TEST(ScenarioErrorsControl, AnUnusedCurveIsNoError) {
  // The curve goes in ahead of [[element]] under a name not used elsewhere, and C stays a number,
  // so nothing refers to it.
  EXPECT_NO_THROW(runText(withLine(15, "[[curve]]\nname = \"k\"\nx = [0, 1]\ny = [0, 1]")));
}

TEST(ScenarioErrorsByName, ACurveReadAsAValueNamesItsParameter) {
  const std::string toml = withLine(15, "[[curve]]\nname = \"k\"\nx = [0, 1]\ny = [0, 1]");
  try {
    // Cuts the text at the parameter table, which is the last thing in it, and closes it with C
    // naming the curve.
    runText(toml.substr(0, toml.find("{ C = 1e4 }")) + "{ C = \"k\" }\n");
    FAIL() << "no error";
  } catch (const ScenarioError& e) {
    EXPECT_EQ(e.key(), "C");
    EXPECT_NE(std::string(e.what()).find("curve 'k' is read as a value"), std::string::npos)
        << e.what();
  }
}

TEST(ScenarioFile, AMissingFileIsNamed) {
  try {
    loadScenarioFile("no-such-dir/none.toml");
    FAIL() << "no error";
  } catch (const ScenarioError& e) {
    EXPECT_EQ(e.file(), "no-such-dir/none.toml");
    // The whole message is compared: with no file to read, it carries neither a line nor a key.
    EXPECT_EQ(std::string(e.what()), "no-such-dir/none.toml: no such file");
  }
}

// Keywords land at their catalogue positions; strings pass as they are (names, or the element's
// own number syntax), trailing defaults are left out.
TEST(ParameterTable, BecomesThePositionalText) {
  ComponentLibrary component(componentPath());
  // The order comes from the library under test, so the expected positions are not written down
  // here.
  const Catalogue catalogue = Catalogue::read(component);
  ScenarioElement element;
  element.name = "e";
  // Deliberately not in catalogue order, as C comes before KVSC there; copying the settings in
  // sequence would fail.
  element.settings = {
      {"DS0", "0.01", {}}, {"C", "1.5k", {}}, {"FEXT", "push", {}}, {"KVSC", "2", {}}};
  const std::string text = parameterText(element, catalogue);
  std::vector<std::string> tokens;
  std::size_t from = 0;
  // Two commas in a row give an empty token, which keeps the later tokens at their catalogue
  // index.
  for (std::size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
    tokens.push_back(text.substr(from, comma - from));
  // The last token has no comma after it, so the loop leaves it over.
  tokens.push_back(text.substr(from));
  // Trailing defaults are dropped, so the sizes agree only while one of the four keywords set
  // above is the catalogue's last parameter.
  ASSERT_EQ(tokens.size(), catalogue.parameters.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& keyword = catalogue.parameters[i].name;
    const std::string expected = keyword == "C"      ? "1.5k"
                                 : keyword == "KVSC" ? "2"
                                 : keyword == "FEXT" ? "push"
                                 : keyword == "DS0"  ? "0.01"
                                                     : "";
    EXPECT_EQ(tokens[i], expected) << keyword;
  }

  // KVSC is the second parameter: an empty place for C, then 2, and nothing for those after it.
  element.settings = {{"KVSC", "2", {}}};
  EXPECT_EQ(parameterText(element, catalogue), ",2");
  // The KVSC setting is still there, so this also shows that the positional text wins over the
  // table.
  element.parameterText = "1,2,3";
  EXPECT_EQ(parameterText(element, catalogue), "1,2,3") << "a positional text is used as written";
}

// Compared without a tolerance: the token needs enough digits to give back the same double, also
// for values such as 0.1 that binary cannot hold exactly.
TEST(ParameterTable, NumbersReadBackExactly) {
  for (double v : {0.1, 1e-7, -3.25, 12345678.9, 1e16})
    EXPECT_EQ(std::stod(numberToken(v)), v) << v;
}

// The element reads f * 10^e with -308 <= e <= 308: a scenario number beyond that would become a
// name. It goes in as the nearest number the element holds, with a warning naming the key, and
// the element reads that token as a number.
TEST(ParameterTable, NumbersBeyondTheElementsGrammarAreClampedWithAWarning) {
  struct Row {
    const char* toml;
    const char* token;
    bool warned;
    double echo;  // KVSC as the element reads the token (its range is 0 ... 1e16)
  };
  // The echo shows the element's range at work: huge values end at 1e16 and negative ones at 0.
  // The rows at 9.9e307 and 1e-309 pass unclamped and without a warning, next to neighbours that
  // are changed.
  const Row rows[] = {
      {"1e308", "9.999999999999999e307", true, 1e16},
      {"-1e308", "-9.999999999999999e307", true, 0.0},
      {"9.9e307", "9.9e+307", false, 1e16},
      {"1e-309", "1e-309", false, 1e-309},
      {"1e-320", "0", true, 0.0},
      {"-1e-320", "-0", true, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.toml);
    const Scenario s =
        parseScenario(replacing("parameters = { C = 1e4 }",
                                std::string("parameters = { C = 1e4, KVSC = ") + row.toml + " }"),
                      "test.toml");
    const ScenarioElement& element = s.elements.front();
    // Guards the index below: C comes first as written in the scenario, KVSC second.
    ASSERT_EQ(2u, element.settings.size());
    EXPECT_EQ(row.token, element.settings[1].token);
    // Also requires that an unclamped number gives no warning, and stops before warnings[0] is
    // read from an empty list.
    ASSERT_EQ(row.warned ? 1u : 0u, element.warnings.size());
    if (row.warned) {
      EXPECT_NE(std::string::npos, element.warnings[0].find("test.toml:18: key 'KVSC'"))
          << element.warnings[0];
      EXPECT_NE(std::string::npos, element.warnings[0].find(std::string("written as ") + row.token))
          << element.warnings[0];
    }
    CharacteristicOptions options;
    options.componentPath = componentPath();
    // The leading comma leaves C at its default and puts the token in KVSC's place.
    options.parameterText = std::string(",") + row.token;  // a name would stop the sweep
    options.points = 2;
    options.outputs = {"KVSC"};
    const CharacteristicTable curve = sweepCharacteristic(options);
    // The one requested output stands at index 2 of the row. The comparison takes -0 and 0 as
    // equal, which the "-0" row relies on.
    EXPECT_DOUBLE_EQ(row.echo, curve.rows[0][2]);
  }
}

}  // namespace
}  // namespace trelvo::sim::testing
