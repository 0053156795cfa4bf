// The CSV reads back to the very doubles of the run, and its t = 0 row carries the element's
// outputs at the initial state.
#include <gtest/gtest.h>

#include <charconv>
#include <sstream>
#include <system_error>

#include "bits.h"
#include "host_test_support.h"
#include "output/report.h"

namespace trelvo::sim::testing {
namespace {

// Splits on bare commas with no notion of quoting, and keeps empty cells: "1,,2" gives "1", "",
// "2", and a trailing comma gives a last empty cell. The test needs this, because an empty cell is
// how a NaN appears.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(',', from)) != std::string::npos; from = at + 1)
    out.push_back(line.substr(from, at - from));
  out.push_back(line.substr(from));
  return out;
}

// TR1 is the cart and TR2 the fixed wall, so DS and DV take the sign of the cart's own motion.
const char* const kDamped =
    "[solver]\nend_time = 0.01\nmax_step = 1e-4\n"
    "[[node]]\nname = \"wall\"\nkind = \"fixed\"\n"
    "[[node]]\nname = \"cart\"\nkind = \"mass\"\nmass = 1\nvelocity = 0.3\n"
    "[[element]]\nname = \"spring\"\npins = { TR1 = \"cart\", TR2 = \"wall\" }\n"
    "parameters = { C = 1e4, KVSC = 20, CPGR = 50, DS0 = 0.004 }\n"
    "[output]\nsignals = [\"cart.x\", \"cart.a\", \"spring.DS\", \"spring.DV\", \"spring.FSTF\", "
    "\"spring.FFRC\", \"spring.DF\", \"spring.friction_power\", \"network.balance_error\"]\n";

TEST(Csv, EveryNumberReadsBackToTheSameDouble) {
  const RunResult r = runText(kDamped, true);
  std::ostringstream csv;
  writeCsv(r, csv);
  std::istringstream in(csv.str());
  std::string line;
  // The header line is dropped here so that the rows below line up with r.samples.
  std::getline(in, line);
  std::size_t row = 0, numbers = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = fields(line);
    const Sample& sample = r.samples[row++];
    // The two extra cells are t and h, which come before the chosen signals.
    ASSERT_EQ(cells.size(), sample.values.size() + 2);
    std::vector<double> written{sample.t, sample.h};
    written.insert(written.end(), sample.values.begin(), sample.values.end());
    for (std::size_t c = 0; c < cells.size(); ++c) {
      // A NaN has to be handled before parsing, since from_chars reports an error on an empty
      // cell.
      if (std::isnan(written[c])) {
        EXPECT_EQ(cells[c], "");
        continue;
      }
      double back = 0.0;
      const auto parsed = std::from_chars(cells[c].data(), cells[c].data() + cells[c].size(), back);
      ASSERT_EQ(parsed.ec, std::errc()) << cells[c];
      // Comparing bits also tells -0.0 from 0.0, which == would not.
      ASSERT_TRUE(testhost::sameBits(back, written[c])) << "row " << row << ", column " << c;
      ++numbers;
    }
  }
  EXPECT_EQ(row, r.samples.size());
  // Keeps the loop from passing on next to nothing: 100 rows of 11 numbers already give 1100.
  EXPECT_GT(numbers, 1000u);
}

// At t = 0 the element shows DS0, the pins' velocity difference, its laws' forces there and a
// difference force that is their sum; only the nodes' accelerations are not known yet.
TEST(Csv, TheFirstRowCarriesTheElementsInitialOutputs) {
  const RunResult r = runText(kDamped);
  const Sample& first = r.samples.front();
  auto at = [&](const char* label) {
    return first.values[static_cast<std::size_t>(r.column(label))];
  };
  EXPECT_EQ(first.t, 0.0);
  EXPECT_TRUE(std::isnan(at("cart.a")));
  EXPECT_TRUE(testhost::sameBits(at("spring.DS"), at("cart.x")));
  EXPECT_DOUBLE_EQ(at("spring.DS"), 0.004);
  EXPECT_TRUE(testhost::sameBits(at("spring.DV"), 0.3));
  // With these parameters the spring force is 200 * sinh(0.2), about 40.27; friction adds 20 * 0.3
  // = 6, so DF is about 46.27 and the friction power 1.8.
  EXPECT_NEAR(at("spring.FSTF"), 1e4 / 50 * std::sinh(50 * 0.004), 1e-9);
  EXPECT_NEAR(at("spring.FFRC"), 20 * 0.3, 1e-12);
  EXPECT_NEAR(at("spring.DF"), at("spring.FSTF") + at("spring.FFRC"), 1e-12);
  EXPECT_NEAR(at("spring.friction_power"), at("spring.FFRC") * 0.3, 1e-12);
  EXPECT_EQ(at("network.balance_error"), 0.0);
}

}  // namespace
}  // namespace trelvo::sim::testing
