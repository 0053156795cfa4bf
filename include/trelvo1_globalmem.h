// Windows global memory as the component, its tests and hosts see it: kernel32 on Windows,
// our POSIX stand-in (libtrelvo1_globalmem) elsewhere, with the same handle semantics.
#ifndef TRELVO1_GLOBALMEM_H
#define TRELVO1_GLOBALMEM_H

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <stddef.h>
#include <stdint.h>

#if defined(TRELVO1_BUILDING_GLOBALMEM)
#define TRELVO1_GLOBALMEM_API __attribute__((visibility("default")))
#else
#define TRELVO1_GLOBALMEM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* HGLOBAL;

enum {
  GMEM_FIXED = 0x0000,
  GMEM_MOVEABLE = 0x0002,
  GMEM_ZEROINIT = 0x0040,
  GPTR = GMEM_FIXED | GMEM_ZEROINIT,
  GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
  GMEM_DISCARDED = 0x4000,
  GMEM_LOCKCOUNT = 0x00FF,
  GMEM_INVALID_HANDLE = 0x8000
};

// Allocates a block; a movable block is reached only through GlobalLock. Null on failure.
TRELVO1_GLOBALMEM_API HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes);
// Resizes a block; bytes == 0 with GMEM_MOVEABLE discards an unlocked movable block,
// whose later locks give null. Gives the (possibly new) handle, or null on failure.
TRELVO1_GLOBALMEM_API HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, uint32_t flags);
// Gives the block's address and counts one lock; null for a discarded or unknown block.
TRELVO1_GLOBALMEM_API void* GlobalLock(HGLOBAL block);
// Releases one lock; nonzero while the block stays locked.
TRELVO1_GLOBALMEM_API int GlobalUnlock(HGLOBAL block);
// Frees the block; gives null on success and the handle itself on failure.
TRELVO1_GLOBALMEM_API HGLOBAL GlobalFree(HGLOBAL block);
// Lock count in the low byte, GMEM_DISCARDED for a discarded block; GMEM_INVALID_HANDLE
// for an unknown one.
TRELVO1_GLOBALMEM_API uint32_t GlobalFlags(HGLOBAL block);
// Size in bytes of the block, 0 when discarded or unknown.
TRELVO1_GLOBALMEM_API size_t GlobalSize(HGLOBAL block);

// Test hooks of the stand-in, not part of Windows.
// Makes the lock with the given ordinal (1 = the next GlobalLock call) give null; 0 disarms.
TRELVO1_GLOBALMEM_API void TrelvoGlobalFailLock(uint32_t ordinal);
// While enabled, a movable block moves to a new address whenever its last lock is released,
// so that a kept address is caught by the address sanitizer.
TRELVO1_GLOBALMEM_API void TrelvoGlobalMoveOnUnlock(int enabled);
// Number of misuses seen so far (an unlock without a lock, a freed or unknown handle).
TRELVO1_GLOBALMEM_API uint32_t TrelvoGlobalMisuseCount(void);
// While enabled (enabling starts a new record), records every GlobalLock and GlobalUnlock in the
// order of the calls, so that a test can compare the order with the protocol's.
typedef enum TrelvoLockEventKind {
  TRELVO_LOCKED = 1,       // GlobalLock gave the block's address
  TRELVO_LOCK_FAILED = 0,  // GlobalLock gave null
  TRELVO_UNLOCKED = -1     // GlobalUnlock
} TrelvoLockEventKind;
typedef struct TrelvoLockEvent {
  HGLOBAL block;
  TrelvoLockEventKind kind;
} TrelvoLockEvent;
TRELVO1_GLOBALMEM_API void TrelvoGlobalRecordLockOrder(int enabled);
// Copies up to `capacity` recorded events into `events`; gives the number recorded.
TRELVO1_GLOBALMEM_API size_t TrelvoGlobalLockOrder(TrelvoLockEvent* events, size_t capacity);

#ifdef __cplusplus
}
#endif
#endif  // _WIN32

#endif
