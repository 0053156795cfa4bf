// The parameter guide (docs/parameters.md) stays true: its tables agree with the component's own
// parameter and output tables, and each figure's text is in the guide, has its picture, and
// switches on what docs/figures/laws.txt says, without a warning. The README's example of the
// check is the check's real output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commands/check_command.h"
#include "commands/cli.h"
#include "host_test_support.h"
#include "trelvo1_inspect.h"

namespace {

using trelvo::sim::testing::readFile;

const std::string kDocs = TRELVO_TEST_DOCS_DIR;

// Strips spaces and tabs only. Text of nothing but blanks returns early, because substr with npos
// as its start would throw.
std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") + 1 - first);
}

// Empty fields between two separators are kept, but an empty one after the last separator is
// dropped: "a||b" gives three fields, "a|b|" gives two.
std::vector<std::string> split(const std::string& s, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(s);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(trim(field));
  return fields;
}

// The guide writes minus signs as U+2212.
double number(std::string text) {
  // These are the three UTF-8 bytes of that sign; strtod accepts only the ASCII hyphen, so each
  // one is replaced before the conversion.
  const std::string minus = "\xE2\x88\x92";
  for (auto at = text.find(minus); at != std::string::npos; at = text.find(minus))
    text.replace(at, minus.size(), "-");
  // strtod stops at the first character it cannot use, so text after the number is ignored, and a
  // cell without a number reads as 0.
  return std::strtod(text.c_str(), nullptr);
}

TEST(ParameterGuide, TablesAgreeWithTheComponent) {
  const std::string guide = readFile(kDocs + "/parameters.md");
  ASSERT_FALSE(guide.empty());
  // | Pos | Keyword | Unit | Default | Range | ... and | Index | Keyword | ...
  const std::regex parameterRow(R"(^\| (\d+) \| `(\w+)` \| [^|]* \| ([^|]+) \| ([^|]+) \|)");
  const std::regex outputRow(R"(^\| (\d+) \| `(\w+)` \|)");
  int parameters = 0;
  int outputs = 0;
  std::string section;
  std::stringstream lines(guide);
  for (std::string line; std::getline(lines, line);) {
    // A "### " heading does not match, so subsections still count as part of the section around
    // them.
    if (line.rfind("## ", 0) == 0) section = line;
    std::smatch m;
    if (section == "## Parameters" && std::regex_search(line, m, parameterRow)) {
      const int position = std::stoi(m[1]);
      // Splitting "0 ... 5" at the dots gives "0", "", "", "5", which is why the bounds are fields
      // 0 and 3. A bound with a decimal point, such as 0.5, would add a field and stop the test
      // here.
      const std::vector<std::string> range = split(m[4], '.');  // "lo ... hi"
      ASSERT_EQ(range.size(), 4u) << line;
      Trelvo1ParameterInfo info{};
      // The guide numbers its rows from 1, the inspection functions from 0.
      ASSERT_EQ(1, Trelvo1InspectParameter(position - 1, &info)) << line;
      EXPECT_EQ(m[2], info.keyword) << line;
      EXPECT_EQ(number(m[3]), info.defaultValue) << line;
      EXPECT_EQ(number(range[0]), info.lowest) << line;
      EXPECT_EQ(number(range[3]), info.highest) << line;
      ++parameters;
    } else if (section == "## Outputs" && std::regex_search(line, m, outputRow)) {
      Trelvo1OutputInfo info{};
      ASSERT_EQ(1, Trelvo1InspectOutput(std::stoi(m[1]) - 1, &info)) << line;
      EXPECT_EQ(m[2], info.keyword) << line;
      ++outputs;
    }
  }
  // The loop checks only rows that match the patterns, so a missing or reformatted row shows up
  // only in these counts.
  EXPECT_EQ(parameters, Trelvo1InspectParameterCount());
  EXPECT_EQ(outputs, 29) << "the 28 computed outputs and one row for the echoed parameters";
}

struct Figure {
  std::string name, text;
  std::vector<std::string> contributions;
};

// Reads one figure per line with fields separated by '|': the name is first, the space-separated
// contributions eighth and the parameter text last. A file that cannot be opened gives an empty
// list, which the caller's minimum count catches.
std::vector<Figure> figures() {
  std::vector<Figure> result;
  std::ifstream in(kDocs + "/figures/laws.txt");
  for (std::string line; std::getline(in, line);) {
    if (trim(line).empty() || trim(line)[0] == '#') continue;
    const std::vector<std::string> f = split(line, '|');
    if (f.size() != 9) {
      // ASSERT macros need a void function, so a malformed line is recorded as a failure and
      // skipped.
      ADD_FAILURE() << "a figure has 9 fields: " << line;
      continue;
    }
    result.push_back({f[0], f[8], split(f[7], ' ')});
  }
  return result;
}

TEST(ParameterGuide, FigureTextsSwitchOnWhatTheGuideSays) {
  const std::string guide = readFile(kDocs + "/parameters.md");
  const std::vector<Figure> all = figures();
  EXPECT_GE(all.size(), 8u);
  for (const Figure& figure : all) {
    SCOPED_TRACE(figure.name);
    EXPECT_NE(guide.find("`" + figure.text + "`"), std::string::npos) << "the guide shows the text";
    EXPECT_NE(guide.find("(figures/" + figure.name + ".png)"), std::string::npos);
    EXPECT_TRUE(std::ifstream(kDocs + "/figures/" + figure.name + ".png").good())
        << "run scripts/parameter-figures";
    // The result is owned here until Trelvo1InspectFreeCheck below. The checks after the null test
    // are non-fatal, so the loop body always reaches that call.
    Trelvo1TextCheck* c = Trelvo1InspectCheckText(figure.text.c_str(), nullptr);
    ASSERT_NE(nullptr, c);
    std::vector<std::string> on;
    // Keys are collected in feature index order and compared element by element, so laws.txt must
    // list them in that same order.
    for (int f = 0; f < TRELVO1_FEATURE_COUNT; ++f)
      if (c->features[f] == TRELVO1_ON) on.push_back(trelvo::sim::featureKey(f));
    EXPECT_EQ(figure.contributions, on) << figure.text;
    for (int32_t i = 0; i < c->findingCount; ++i) ADD_FAILURE() << c->findings[i].text;
    Trelvo1InspectFreeCheck(c);
  }
}

// The first "trelvo-sim check" command of the README's check section and the indented block after
// it are what the command prints.
TEST(ParameterGuide, ReadmeExampleIsTheRealOutput) {
  const std::string readme = readFile(kDocs + "/../README.md");
  const auto section = readme.find("## Check your parameter text");
  ASSERT_NE(section, std::string::npos);
  const std::string command = "trelvo-sim check \"";
  const auto start = readme.find(command, section);
  ASSERT_NE(start, std::string::npos);
  const auto textStart = start + command.size();
  // The parameter text ends at the next double quote, so the README example cannot contain one
  // itself.
  const std::string text = readme.substr(textStart, readme.find('"', textStart) - textStart);
  std::stringstream lines(readme.substr(readme.find('\n', start) + 1));
  std::string shown;
  for (std::string line; std::getline(lines, line);) {
    // Blank lines belong to the block; the first non-blank line indented by fewer than four spaces
    // ends it.
    if (!line.empty() && line.rfind("    ", 0) != 0) break;
    shown += (line.empty() ? "" : line.substr(4)) + "\n";
  }
  shown = shown.substr(shown.find_first_not_of('\n'));
  // Trailing newlines are cut here and from the printed text, so the blank lines between the block
  // and the next paragraph do not count.
  shown.erase(shown.find_last_not_of('\n') + 1);
  std::ostringstream out, err;
  trelvo::sim::runMain({"trelvo-sim", "check", text}, out, err);
  std::string printed = out.str();
  printed.erase(printed.find_last_not_of('\n') + 1);
  EXPECT_EQ(shown, printed);
}

}  // namespace
