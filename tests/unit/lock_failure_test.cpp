// Lock failures at the platform seam, on every platform: the unit tests link the seam's build that
// can make any lock fail, and drive the entry points with the test host.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/block_lock.h"
#include "test_host.h"

using testhost::TestHost;
using testhost::TestInstance;

namespace {

// Each of the four locks of an Evaluate fails in turn: the call reports it and gives back every
// lock it took (the fixture checks the counts).
TEST(FrameNested, EveryLockOfAnEvaluateMayFail) {
  TestHost host;
  TestInstance inst;
  inst.parse("100,2");
  inst.initialize();
  for (uint32_t nth = 1; nth <= 4; ++nth) {
    trelvo1::failLockAt(nth);
    EXPECT_EQ(TRELVO1_LOCK_FAILED, inst.evaluate(0.001, 0.001)) << "lock " << nth;
    trelvo1::failLockAt(0);
  }
  EXPECT_EQ(TRELVO1_OK, inst.evaluate(0.001, 0.001));
}

}  // namespace
