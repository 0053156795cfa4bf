// The component's only way into host memory: one lock of a global-memory handle, held for
// the guard's lifetime and released on every path.
#ifndef TRELVO1_BLOCK_LOCK_H
#define TRELVO1_BLOCK_LOCK_H

#include <cstdint>

#include "trelvo1.h"

namespace trelvo1 {

void* lockBlock(Trelvo1Handle handle);
void unlockBlock(Trelvo1Handle handle);

#if defined(TRELVO1_LOCK_FAULTS)
// Fault injection for the unit tests' build of this seam: the lock with the given ordinal
// (1 = the next lockBlock) gives null without reaching the platform; 0 disarms.
void failLockAt(uint32_t ordinal);
#endif

class BlockLock {
 public:
  BlockLock() = default;
  explicit BlockLock(Trelvo1Handle handle) { acquire(handle); }
  ~BlockLock() { release(); }
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;

  // Locks `handle` (a guard holds at most one lock); false when the lock gives null.
  bool acquire(Trelvo1Handle handle) {
    release();
    handle_ = handle;
    address_ = lockBlock(handle);
    return address_ != nullptr;
  }
  bool locked() const { return address_ != nullptr; }
  void* address() const { return address_; }
  // Gives the lock back now; later calls do nothing.
  void release() {
    if (address_ != nullptr) unlockBlock(handle_);
    address_ = nullptr;
  }

 private:
  Trelvo1Handle handle_ = nullptr;
  void* address_ = nullptr;
};

}  // namespace trelvo1

#endif
