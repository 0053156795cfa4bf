// Global-memory locking through the platform (kernel32, or our stand-in on POSIX).
#include "platform/block_lock.h"

#include "platform/global_memory.h"

namespace trelvo1 {

void* lockBlock(Trelvo1Handle handle) { return GlobalLock(static_cast<HGLOBAL>(handle)); }

void unlockBlock(Trelvo1Handle handle) { GlobalUnlock(static_cast<HGLOBAL>(handle)); }

}  // namespace trelvo1
