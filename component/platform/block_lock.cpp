// Global-memory locking through the platform (kernel32, or our stand-in on POSIX).
#include "platform/block_lock.h"

#include "trelvo1_globalmem.h"

namespace trelvo1 {

#if defined(TRELVO1_LOCK_FAULTS)
namespace {
uint32_t g_failLockOrdinal = 0;
}  // namespace

void failLockAt(uint32_t ordinal) { g_failLockOrdinal = ordinal; }
#endif

void* lockBlock(Trelvo1Handle handle) {
#if defined(TRELVO1_LOCK_FAULTS)
  if (g_failLockOrdinal != 0 && --g_failLockOrdinal == 0) return nullptr;
#endif
  return GlobalLock(static_cast<HGLOBAL>(handle));
}

void unlockBlock(Trelvo1Handle handle) { GlobalUnlock(static_cast<HGLOBAL>(handle)); }

}  // namespace trelvo1
