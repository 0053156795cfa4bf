// The POSIX stand-in for Windows global memory, as the component and the hosts use it: handles
// and lock counts, discarded and resized blocks, every misuse caught and counted, and blocks of
// many threads locked at once (the thread-sanitizer build runs this too).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "trelvo1_globalmem.h"

namespace {

// Drives blocks through allocation, locking, resizing, discarding and freeing, and checks both the
// returned values and the lock count that locks() masks out of GlobalFlags. Misuse is judged by
// how far TrelvoGlobalMisuseCount moves from a reading taken inside the same test, because the
// count belongs to the whole process and one test here raises it on purpose. The hooks that fail a
// lock or move blocks are process-wide too, so the test that turns moving on turns it off again
// before it ends.
uint32_t locks(HGLOBAL h) { return GlobalFlags(h) & GMEM_LOCKCOUNT; }

TEST(GlobalMemory, MovableBlocksCountTheirLocksAndKeepTheirBytes) {
  HGLOBAL h = GlobalAlloc(GHND, 24);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 24u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(p[i], 0) << "GMEM_ZEROINIT";
  // 23 characters and the terminating zero fill the 24-byte block exactly.
  std::memcpy(p, "twenty-four bytes here!", 24);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(locks(h), 2u);
  // The return value tells whether locks remain: from two locks the first unlock leaves one and
  // gives nonzero, the second leaves none and gives 0.
  EXPECT_NE(GlobalUnlock(h), 0) << "still locked once";
  EXPECT_EQ(GlobalUnlock(h), 0);
  EXPECT_EQ(locks(h), 0u);

  // Growing keeps the bytes and zeroes the new tail; shrinking keeps the head.
  ASSERT_EQ(GlobalReAlloc(h, 40, GHND), h);
  // The address is fetched again because a movable block may lie elsewhere after a resize; only
  // the handle is expected to stay the same.
  p = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "twenty-four bytes here!", 24), 0);
  for (int i = 24; i < 40; ++i) EXPECT_EQ(p[i], 0);
  GlobalUnlock(h);
  ASSERT_EQ(GlobalReAlloc(h, 6, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalSize(h), 6u);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

// A count that wrapped from 255 to 0 would make a block in use look unlocked, free to be moved or
// discarded. The refused lock must therefore leave the count at 255, and exactly 255 unlocks bring
// it back to zero.
TEST(GlobalMemory, TheLockCountStopsAtItsByte) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  for (int i = 0; i < 255; ++i) ASSERT_NE(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr) << "a 256th lock";
  EXPECT_EQ(locks(h), 255u);
  for (int i = 0; i < 255; ++i) GlobalUnlock(h);
  EXPECT_EQ(locks(h), 0u);
  GlobalFree(h);
}

TEST(GlobalMemory, DiscardedBlocksLockToNullUntilResized) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  GlobalLock(h);
  EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), nullptr) << "a locked block is not discarded";
  GlobalUnlock(h);
  // Read after the refused discard, so the test leaves open whether that refusal counts as a
  // misuse.
  const uint32_t misuse = TrelvoGlobalMisuseCount();
  ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalFlags(h), static_cast<uint32_t>(GMEM_DISCARDED));
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(TrelvoGlobalMisuseCount(), misuse) << "locking a discarded block is no misuse";
  // A nonzero size gives the discarded handle memory again: the flag goes away and locking works,
  // under the same handle.
  ASSERT_EQ(GlobalReAlloc(h, 8, GHND), h);
  EXPECT_EQ(GlobalFlags(h), 0u);
  EXPECT_NE(GlobalLock(h), nullptr);
  GlobalUnlock(h);
  GlobalFree(h);
}

// With GPTR the handle is the pointer itself, so locking returns it unchanged and there is no
// count to raise or lower. Holders use the address directly, which is why a resize that could move
// the block is refused.
TEST(GlobalMemory, FixedBlocksAreTheirOwnAddress) {
  HGLOBAL h = GlobalAlloc(GPTR, 12);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalFlags(h), 0u) << "fixed blocks count no locks";
  EXPECT_EQ(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalSize(h), 12u);
  EXPECT_EQ(GlobalReAlloc(h, 24, GMEM_MOVEABLE), nullptr) << "fixed blocks keep their size";
  EXPECT_EQ(GlobalFree(h), nullptr);
}

// Each misuse gives the answer Windows gives a bad handle and is counted once.
TEST(GlobalMemory, EveryMisuseIsCaughtAndCounted) {
  HGLOBAL freed = GlobalAlloc(GHND, 8);
  GlobalFree(freed);
  // Allocated before the cases run, so that the stale handle probably points at a slot in use
  // again. A check of the slot alone would then accept it and free or resize this block.
  HGLOBAL reused = GlobalAlloc(GHND, 8);  // likely the freed slot, in a new generation
  HGLOBAL unlocked = GlobalAlloc(GHND, 8);
  // The shift binds tighter than the or, so the handle's value is 0x77770 | 8 = 0x77778.
  HGLOBAL foreign = reinterpret_cast<HGLOBAL>(uintptr_t{0x7777} << 4 | 8);  // no such slot
  int local = 0;
  HGLOBAL address = &local;  // no block's address

  struct Case {
    const char* what;
    bool (*misuse)(HGLOBAL);
    HGLOBAL handle;
  };
  // The lambdas capture nothing, so they convert to plain function pointers. Each returns true
  // when the call gave its failure answer; for GlobalFree that is the handle itself, since null
  // means success.
  const Case cases[] = {
      {"lock of a freed handle", [](HGLOBAL h) { return GlobalLock(h) == nullptr; }, freed},
      {"unlock of a freed handle", [](HGLOBAL h) { return GlobalUnlock(h) == 0; }, freed},
      {"free of a freed handle", [](HGLOBAL h) { return GlobalFree(h) == h; }, freed},
      {"resize of a freed handle", [](HGLOBAL h) { return GlobalReAlloc(h, 16, GHND) == nullptr; },
       freed},
      {"lock of a foreign handle", [](HGLOBAL h) { return GlobalLock(h) == nullptr; }, foreign},
      {"free of a foreign handle", [](HGLOBAL h) { return GlobalFree(h) == h; }, foreign},
      {"lock of an address", [](HGLOBAL h) { return GlobalLock(h) == nullptr; }, address},
      {"unlock of an address", [](HGLOBAL h) { return GlobalUnlock(h) == 0; }, address},
      {"unlock of an unlocked block", [](HGLOBAL h) { return GlobalUnlock(h) == 0; }, unlocked},
      {"unlock of a null handle", [](HGLOBAL h) { return GlobalUnlock(h) == 0; }, nullptr},
  };
  // The count is read anew for each case, so a misuse counted twice or not at all is reported
  // under its own name.
  for (const Case& c : cases) {
    const uint32_t before = TrelvoGlobalMisuseCount();
    EXPECT_TRUE(c.misuse(c.handle)) << c.what;
    EXPECT_EQ(TrelvoGlobalMisuseCount(), before + 1) << c.what;
  }
  EXPECT_EQ(GlobalFlags(freed), static_cast<uint32_t>(GMEM_INVALID_HANDLE));
  EXPECT_EQ(GlobalSize(freed), 0u);
  // Locking null stays uncounted, unlike unlocking null, which is a counted case in the table
  // above.
  const uint32_t before = TrelvoGlobalMisuseCount();
  EXPECT_EQ(GlobalLock(nullptr), nullptr);
  EXPECT_EQ(TrelvoGlobalMisuseCount(), before) << "a null handle locks to null quietly";
  EXPECT_NE(GlobalLock(reused), nullptr) << "the slot's new block is not the old handle's";
  GlobalUnlock(reused);
  GlobalFree(reused);
  GlobalFree(unlocked);
}

TEST(GlobalMemory, TheTestHooksFailOneLockAndMoveUnlockedBlocks) {
  HGLOBAL h = GlobalAlloc(GHND, 32);
  // The hook counts locks from here on: the first succeeds, the second fails, the third succeeds.
  // Two locks are then held, hence two unlocks.
  TrelvoGlobalFailLock(2);
  EXPECT_NE(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr) << "the second lock fails";
  EXPECT_NE(GlobalLock(h), nullptr) << "and only that one";
  GlobalUnlock(h);
  GlobalUnlock(h);

  TrelvoGlobalMoveOnUnlock(1);
  auto* first = static_cast<char*>(GlobalLock(h));
  std::strcpy(first, "moves");
  GlobalUnlock(h);
  // The address must come from a new lock, as the one in first is stale once the block is
  // unlocked. Only the contents are compared.
  auto* second = static_cast<char*>(GlobalLock(h));
  EXPECT_STREQ(second, "moves");
  GlobalUnlock(h);
  TrelvoGlobalMoveOnUnlock(0);
  GlobalFree(h);
}

// Instances on threads of their own: each thread's blocks are locked, written and checked while
// the others allocate, resize and free theirs. Lock counts and contents stay each thread's own.
TEST(GlobalMemory, BlocksOfManyThreadsAtOnce) {
  constexpr int kThreads = 6, kBlocks = 16, kRounds = 3000;
  // Threads only add to this counter; the main thread judges it once after joining them.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  const uint32_t misuse = TrelvoGlobalMisuseCount();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      HGLOBAL blocks[kBlocks];
      for (HGLOBAL& b : blocks) b = GlobalAlloc(GHND, sizeof(uint64_t));
      for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kBlocks; ++i) {
          auto* v = static_cast<uint64_t*>(GlobalLock(blocks[i]));
          auto* again = static_cast<uint64_t*>(GlobalLock(blocks[i]));
          if (v == nullptr || again != v || (GlobalFlags(blocks[i]) & GMEM_LOCKCOUNT) != 2) {
            ++wrong;
            continue;
          }
          // Each block holds its thread in the upper half and the last round in the lower. Thread
          // 3 in round 5 expects 0x300000004 and writes 0x300000005; round 0 expects the zeroes of
          // GHND. A mixed-up block or a lost write shows as another value.
          const uint64_t expected = round == 0 ? 0 : static_cast<uint64_t>(t) << 32 | (round - 1);
          if (*v != expected) ++wrong;
          *v = static_cast<uint64_t>(t) << 32 | round;
          GlobalUnlock(blocks[i]);
          GlobalUnlock(blocks[i]);
        }
        // Rounds 0, 100, ... 2900 do this, 30 times per thread, so slots are freed and reused
        // while other threads hold locks.
        if (round % 100 == 0) {
          // Churn: a block freed and another allocated, and one resized.
          HGLOBAL spare = GlobalAlloc(GHND, 64);
          GlobalReAlloc(spare, 128, GHND);
          GlobalFree(spare);
        }
      }
      for (HGLOBAL b : blocks) GlobalFree(b);
    });
  }
  // The threads refer to wrong by reference, so they must end before it is read or goes out of
  // scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(TrelvoGlobalMisuseCount(), misuse);
}

}  // namespace
