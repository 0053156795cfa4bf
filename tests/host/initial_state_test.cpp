// Initial node positions that the scenario leaves out follow from the elements' DS0 (whichever pin
// a node is on), and positions that contradict DS0 bring a warning naming the element and nodes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "bits.h"
#include "commands/cli.h"
#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

const char* const kSolver =
    "[solver]\nend_time = 1e-3\nmax_step = 1e-4\nmin_step = 1e-9\noutput_interval = 1e-3\n";

std::string node(const std::string& name, const std::string& kind, const std::string& position) {
  return "[[node]]\nname = \"" + name + "\"\nkind = \"" + kind + "\"\n" +
         (kind == "mass" ? "mass = 1\n" : "") +
         (position.empty() ? "" : "position = " + position + "\n");
}

std::string element(const std::string& name, const std::string& tr1, const std::string& tr2,
                    const std::string& ds0) {
  return "[[element]]\nname = \"" + name + "\"\npins = { TR1 = \"" + tr1 + "\", TR2 = \"" + tr2 +
         "\" }\nparameters = { C = 1e4, DS0 = " + ds0 + " }\n";
}

double startOf(const RunResult& r, const std::string& label) {
  return r.samples.front().values[static_cast<std::size_t>(r.column(label))];
}

struct PositionCase {
  const char* name;
  std::string network;
  double cart, trailer;  // expected initial positions
  std::size_t warnings;
};

// gtest prints parameters by name; their padding bytes are nobody's business.
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class InitialPositions : public ::testing::TestWithParam<PositionCase> {};

TEST_P(InitialPositions, FollowFromDS0AndWarnOnlyOnContradiction) {
  const PositionCase& c = GetParam();
  const RunResult r = runText(std::string(kSolver) + c.network +
                              "[output]\nsignals = [\"cart.x\", \"trailer.x\"]\n");
  EXPECT_TRUE(testhost::sameBits(startOf(r, "cart.x"), c.cart));
  EXPECT_TRUE(testhost::sameBits(startOf(r, "trailer.x"), c.trailer));
  EXPECT_EQ(r.warnings.size(), c.warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Networks, InitialPositions,
    ::testing::Values(
        // wall <- hitch - cart <- coupling - trailer, all left to the DS0 values.
        PositionCase{"CartAtTR1",
                     node("wall", "fixed", "") + node("cart", "mass", "") +
                         node("trailer", "mass", "") + element("hitch", "cart", "wall", "0.5") +
                         element("coupling", "trailer", "cart", "0.25"),
                     0.5, 0.5 + 0.25, 0},
        // With the pins the other way round the sign flips.
        PositionCase{"CartAtTR2",
                     node("wall", "fixed", "") + node("cart", "mass", "") +
                         node("trailer", "mass", "") + element("hitch", "wall", "cart", "0.5") +
                         element("coupling", "cart", "trailer", "0.25"),
                     -0.5, -0.5 - 0.25, 0},
        // Nothing given: the fixed wall is the anchor at 0 wherever it is listed, never the
        // first mass.
        PositionCase{"FixedListedLast",
                     node("cart", "mass", "") + node("trailer", "mass", "") +
                         node("wall", "fixed", "") +
                         element("coupling", "trailer", "cart", "0.25") +
                         element("hitch", "cart", "wall", "0.5"),
                     0.5, 0.5 + 0.25, 0},
        PositionCase{"FixedListedBetween",
                     node("trailer", "mass", "") + node("wall", "fixed", "") +
                         node("cart", "mass", "") + element("hitch", "wall", "cart", "0.5") +
                         element("coupling", "cart", "trailer", "0.25"),
                     -0.5, -0.5 - 0.25, 0},
        // A given position anywhere places the rest, also the fixed wall.
        PositionCase{"FromTheTrailer",
                     node("wall", "fixed", "") + node("cart", "mass", "") +
                         node("trailer", "mass", "1.5") + element("hitch", "cart", "wall", "0.5") +
                         element("coupling", "trailer", "cart", "0.25"),
                     1.5 - 0.25, 1.5, 0},
        // Given positions that agree with DS0 up to rounding of the decimals.
        PositionCase{"Consistent",
                     node("wall", "fixed", "0.1") + node("cart", "mass", "0.3") +
                         node("trailer", "mass", "") + element("hitch", "cart", "wall", "0.2") +
                         element("coupling", "trailer", "cart", "0"),
                     0.3, 0.3, 0},
        // Given positions are kept, and each contradicted element is named.
        PositionCase{"Contradicting",
                     node("wall", "fixed", "0") + node("cart", "mass", "0") +
                         node("trailer", "mass", "0") + element("hitch", "cart", "wall", "0.5") +
                         element("coupling", "trailer", "cart", "0.25"),
                     0.0, 0.0, 2},
        // A loop whose DS0 values do not add up: the element that the positions reach last is
        // reported.
        PositionCase{"Loop",
                     node("wall", "fixed", "") + node("cart", "mass", "") +
                         node("trailer", "mass", "") + element("hitch", "cart", "wall", "0.5") +
                         element("coupling", "trailer", "cart", "0.25") +
                         element("strut", "trailer", "wall", "2"),
                     0.5, 2.0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InitialPositions, ContradictionIsPrintedNamingElementAndBothNodes) {
  const std::string path = temporaryPath("positions.toml");
  std::ofstream(path) << kSolver << node("wall", "fixed", "0") << node("cart", "mass", "0")
                      << element("spring", "cart", "wall", "0.5");
  std::ostringstream out, err;
  EXPECT_EQ(runMain({"trelvo-sim", path, "--component", componentPath()}, out, err), kExitOk);
  // At the line of the element's DS0, as the scenario's other messages are.
  const std::string expected =
      path +
      ":18: element 'spring' starts at DS0 = 0.5 m, but its nodes are 0 m apart: cart.position = "
      "0 m (TR1), wall.position = 0 m (TR2)";
  EXPECT_NE(err.str().find("trelvo-sim: warning: " + expected), std::string::npos) << err.str();
  EXPECT_NE(out.str().find("warning    " + expected), std::string::npos) << out.str();
  std::remove(path.c_str());
}

}  // namespace
}  // namespace trelvo::sim::testing
