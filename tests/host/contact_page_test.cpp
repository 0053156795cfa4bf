// The contact modeller's page (docs/contact-modelling.md) stays true: every figure it names is
// there, and the one-sided end stop still does what the page and the example's header say of it —
// its damper pulls on the sled beyond the play before it lets go, and the sled leaves with the
// damped rebound ratio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>

#include "host_test_support.h"

namespace trelvo::sim::testing {
namespace {

TEST(ContactPage, NamesOnlyFiguresThatAreThere) {
  const std::string docs = TRELVO_TEST_DOCS_DIR;
  const std::string page = readFile(docs + "/contact-modelling.md");
  ASSERT_FALSE(page.empty());
  const std::regex figure(R"(figures/[\w.-]+\.png)");
  int named = 0;
  for (std::sregex_iterator it(page.begin(), page.end(), figure), end; it != end; ++it, ++named)
    EXPECT_TRUE(std::filesystem::exists(docs + "/" + it->str())) << it->str();
  EXPECT_GT(named, 0);
}

TEST(ContactPage, TheEndStopPullsBeforeItLetsGo) {
  const RunResult r = runText(readFile(examplePath("end_stop.toml")), true);
  const Series ds = series(r, "buffer.DS"), df = series(r, "buffer.DF"), v = series(r, "sled.v");
  ASSERT_EQ(ds.v.size(), df.v.size());
  ASSERT_FALSE(ds.v.empty());
  double strongestPull = 0.0, peak = 0.0;
  for (std::size_t i = 0; i < ds.v.size(); ++i) {
    peak = std::max(peak, df.v[i]);
    if (ds.v[i] >= 0.01) strongestPull = std::min(strongestPull, df.v[i]);
  }
  EXPECT_NEAR(peak, 408.0, 2.0) << "the buffer's peak force";
  EXPECT_LT(strongestPull, -45.0) << "the damper pulls beyond the play";
  EXPECT_GT(strongestPull, -52.0);
  // exp(-zeta pi / sqrt(1 - zeta^2)) with zeta = 60 / (2 sqrt(1e5 * 2)).
  const double zeta = 60.0 / (2.0 * std::sqrt(2e5));
  EXPECT_NEAR(-v.v.back(), std::exp(-zeta * std::acos(-1.0) / std::sqrt(1.0 - zeta * zeta)), 0.01)
      << "the sled leaves with the damped rebound ratio";
}

}  // namespace
}  // namespace trelvo::sim::testing
