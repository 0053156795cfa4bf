// POSIX stand-in for Windows global memory: movable blocks behind opaque handles, lock
// counts, discarded blocks whose lock gives null. One shared library per process, so that
// the component and every host in it share one handle space.
//
// GlobalLock and GlobalUnlock of a movable block take no lock of the process and search
// nothing: the handle names its slot and the slot's generation, the slots never move (they
// live in chunks that are never freed while the library is loaded), and a slot's lock count,
// generation and state are one atomic word. Allocating, resizing and freeing take a mutex.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "trelvo1_globalmem.h"

namespace {

// A slot's state word: generation in the high 32 bits, then the flags, the lock count in the
// low byte (as GlobalFlags reports it).
constexpr uint64_t kLocks = 0xFFu;
constexpr uint64_t kInUse = 1u << 8;
constexpr uint64_t kDiscarded = 1u << 9;
constexpr uint32_t generationOf(uint64_t state) { return static_cast<uint32_t>(state >> 32); }

struct Slot {
  std::atomic<uint64_t> state{0};
  std::atomic<void*> data{nullptr};
  std::atomic<size_t> size{0};
};

// A movable handle: generation in the high word, slot index above the low four bits, which hold
// 8. malloc's addresses are 16-aligned, so no fixed block's address (its handle) ever looks like
// one.
constexpr uintptr_t kMovableTag = 8;
constexpr uintptr_t kTagMask = 15;
constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSlots = 1u << kChunkBits;
constexpr uint32_t kChunks = 1u << 14;  // 2^26 movable blocks at most
constexpr uint32_t kSlotLimit = kChunks * kChunkSlots;
constexpr uint32_t kGenerationMask = 0x7FFFFFFFu;

struct FixedBlock {
  size_t size;
};

struct Registry {
  std::atomic<Slot*> chunks[kChunks] = {};
  std::mutex mutex;                 // allocation, resizing, freeing and the fixed blocks
  uint32_t slotsMade = 0;           // slots handed out so far, under the mutex
  std::vector<uint32_t> freeSlots;  // movable slots to reuse
  std::unordered_map<void*, FixedBlock> fixed;  // keyed by address, which is the handle
  std::atomic<uint32_t> misuse{0};
  std::atomic<bool> hooks{false};  // a failing lock armed, or lock events recorded
  std::atomic<uint32_t> failLockOrdinal{0};
  std::atomic<bool> moveOnUnlock{false};
  std::atomic<bool> recordLockOrder{false};
  std::mutex recordMutex;
  std::vector<TrelvoLockEvent> lockOrder;

  ~Registry() {
    for (std::atomic<Slot*>& chunk : chunks) delete[] chunk.load(std::memory_order_relaxed);
  }
};

// The lock path is a handful of instructions; these helpers are kept inline in it.
#define TRELVO_GLOBALMEM_INLINE inline __attribute__((always_inline))

#if defined(TRELVO1_GLOBALMEM_UNLOADABLE)
// A copy private to a library that importers load and unload (the FMU): it goes with the
// library, whose instances free their blocks before it is unloaded.
Registry g_registry;
TRELVO_GLOBALMEM_INLINE Registry& registry() { return g_registry; }
#else
// Made when the library is loaded, before any host or component that links it runs, and never
// destroyed: hosts may free blocks at exit.
Registry* const g_registry = new Registry;
TRELVO_GLOBALMEM_INLINE Registry& registry() { return *g_registry; }
#endif

HGLOBAL movableHandle(uint32_t index, uint32_t generation) {
  const uint64_t v =
      (static_cast<uint64_t>(generation) << 32) | (static_cast<uint64_t>(index) << 4) | kMovableTag;
  return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(v));
}

TRELVO_GLOBALMEM_INLINE bool isMovable(HGLOBAL handle) {
  return (reinterpret_cast<uintptr_t>(handle) & kTagMask) == kMovableTag;
}

// The slot a movable handle names and the generation it was given with; null when no such slot
// was ever made.
TRELVO_GLOBALMEM_INLINE Slot* slotOf(Registry& r, HGLOBAL handle, uint32_t& generation) {
  const uint64_t bits = reinterpret_cast<uintptr_t>(handle);
  generation = static_cast<uint32_t>(bits >> 32);
  const uint64_t index = (bits >> 4) & 0x0FFFFFFFu;
  if (index >= kSlotLimit) return nullptr;
  Slot* chunk = r.chunks[index >> kChunkBits].load(std::memory_order_acquire);
  return chunk == nullptr ? nullptr : &chunk[index & (kChunkSlots - 1)];
}

// The live slot of a movable handle and its state, or null for an unknown or freed one.
Slot* liveSlot(Registry& r, HGLOBAL handle, uint64_t& state) {
  uint32_t generation;
  Slot* slot = slotOf(r, handle, generation);
  if (slot == nullptr) return nullptr;
  state = slot->state.load(std::memory_order_acquire);
  return (state & kInUse) && generationOf(state) == generation ? slot : nullptr;
}

void reportMisuse(Registry& r, const char* what, void* handle) {
  r.misuse.fetch_add(1, std::memory_order_relaxed);
  std::fprintf(stderr, "globalmem: %s (handle %p)\n", what, handle);
}

void recordLockEventNow(Registry& r, HGLOBAL handle, TrelvoLockEventKind kind) {
  std::lock_guard<std::mutex> guard(r.recordMutex);
  r.lockOrder.push_back(TrelvoLockEvent{handle, kind});
}

TRELVO_GLOBALMEM_INLINE void recordLockEvent(Registry& r, HGLOBAL handle,
                                             TrelvoLockEventKind kind) {
  if (r.recordLockOrder.load(std::memory_order_relaxed)) recordLockEventNow(r, handle, kind);
}

// The test hook's armed lock: true for the lock that must fail.
TRELVO_GLOBALMEM_INLINE bool lockMustFail(Registry& r) {
  uint32_t n = r.failLockOrdinal.load(std::memory_order_relaxed);
  while (n != 0) {
    if (r.failLockOrdinal.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return n == 1;
  }
  return false;
}

// One more lock of a live, undiscarded movable block, by one atomic exchange of its state.
TRELVO_GLOBALMEM_INLINE void* lockMovable(Registry& r, HGLOBAL handle) {
  uint32_t generation;
  Slot* slot = slotOf(r, handle, generation);
  if (slot != nullptr) {
    uint64_t state = slot->state.load(std::memory_order_acquire);
    while ((state & kInUse) && generationOf(state) == generation) {
      if (state & kDiscarded) return nullptr;
      if ((state & kLocks) == GMEM_LOCKCOUNT) return nullptr;  // the count lives in one byte
      if (slot->state.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel))
        return slot->data.load(std::memory_order_acquire);
    }
  }
  reportMisuse(r, "GlobalLock of an unknown handle", handle);
  return nullptr;
}

void* lockFixed(Registry& r, HGLOBAL handle) {
  std::lock_guard<std::mutex> guard(r.mutex);
  if (r.fixed.count(handle) != 0) return handle;
  reportMisuse(r, "GlobalLock of an unknown handle", handle);
  return nullptr;
}

// A movable block moves to a new address when its last lock goes (the test hook), under the
// mutex, so that no resize or free meets it half done.
void moveBlock(Registry& r, Slot& slot, HGLOBAL handle) {
  std::lock_guard<std::mutex> guard(r.mutex);
  uint64_t state;
  if (liveSlot(r, handle, state) != &slot || (state & kLocks) != 0) return;
  void* old = slot.data.load(std::memory_order_relaxed);
  if (old == nullptr) return;
  const size_t size = slot.size.load(std::memory_order_relaxed);
  void* moved = std::malloc(size == 0 ? 1 : size);
  if (moved == nullptr) return;
  std::memcpy(moved, old, size);
  slot.data.store(moved, std::memory_order_release);
  std::free(old);
}

TRELVO_GLOBALMEM_INLINE int unlockMovable(Registry& r, HGLOBAL handle) {
  uint32_t generation;
  Slot* slot = slotOf(r, handle, generation);
  if (slot != nullptr) {
    uint64_t state = slot->state.load(std::memory_order_acquire);
    while ((state & kInUse) && generationOf(state) == generation) {
      if ((state & kLocks) == 0) {
        reportMisuse(r, "GlobalUnlock of a block that is not locked", handle);
        return 0;
      }
      if (slot->state.compare_exchange_weak(state, state - 1, std::memory_order_acq_rel)) {
        const bool stillLocked = ((state - 1) & kLocks) != 0;
        if (!stillLocked && r.moveOnUnlock.load(std::memory_order_relaxed))
          moveBlock(r, *slot, handle);
        return stillLocked;
      }
    }
  }
  reportMisuse(r, "GlobalUnlock of an unknown handle", handle);
  return 0;
}

int unlockFixed(Registry& r, HGLOBAL handle) {
  std::lock_guard<std::mutex> guard(r.mutex);
  if (r.fixed.count(handle) == 0) reportMisuse(r, "GlobalUnlock of an unknown handle", handle);
  return 0;
}

// A new movable slot, under the mutex: a freed one, or the next one (with its chunk). Null when
// every slot is taken or no chunk can be had.
Slot* newSlot(Registry& r, uint32_t& index) {
  if (!r.freeSlots.empty()) {
    index = r.freeSlots.back();
    r.freeSlots.pop_back();
  } else {
    if (r.slotsMade == kSlotLimit) return nullptr;
    index = r.slotsMade;
    std::atomic<Slot*>& chunk = r.chunks[index >> kChunkBits];
    if (chunk.load(std::memory_order_relaxed) == nullptr) {
      Slot* made = new (std::nothrow) Slot[kChunkSlots];
      if (made == nullptr) return nullptr;
      chunk.store(made, std::memory_order_release);
    }
    ++r.slotsMade;
  }
  return &r.chunks[index >> kChunkBits].load(std::memory_order_relaxed)[index & (kChunkSlots - 1)];
}

// GlobalLock and GlobalUnlock in full: the test hooks, fixed blocks, misuse, contention.
__attribute__((noinline)) void* lockWithHooks(Registry& r, HGLOBAL handle) {
  void* address = nullptr;
  if (!lockMustFail(r) && handle != nullptr)
    address = isMovable(handle) ? lockMovable(r, handle) : lockFixed(r, handle);
  recordLockEvent(r, handle, address != nullptr ? TRELVO_LOCKED : TRELVO_LOCK_FAILED);
  return address;
}

__attribute__((noinline)) int unlockWithHooks(Registry& r, HGLOBAL handle) {
  recordLockEvent(r, handle, TRELVO_UNLOCKED);
  return isMovable(handle) ? unlockMovable(r, handle) : unlockFixed(r, handle);
}

void updateHooks(Registry& r) {
  r.hooks.store(r.failLockOrdinal.load(std::memory_order_relaxed) != 0 ||
                    r.recordLockOrder.load(std::memory_order_relaxed),
                std::memory_order_relaxed);
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes) {
  Registry& r = registry();
  void* data = std::malloc(bytes == 0 ? 1 : bytes);
  if (data == nullptr) return nullptr;
  if (flags & GMEM_ZEROINIT) std::memset(data, 0, bytes == 0 ? 1 : bytes);
  std::lock_guard<std::mutex> guard(r.mutex);
  if (!(flags & GMEM_MOVEABLE)) {
    r.fixed[data] = FixedBlock{bytes};
    return data;
  }
  uint32_t index;
  Slot* slot = newSlot(r, index);
  if (slot == nullptr) {
    std::free(data);
    return nullptr;
  }
  const uint32_t generation = generationOf(slot->state.load(std::memory_order_relaxed));
  slot->data.store(data, std::memory_order_relaxed);
  slot->size.store(bytes, std::memory_order_relaxed);
  slot->state.store(static_cast<uint64_t>(generation) << 32 | kInUse, std::memory_order_release);
  return movableHandle(index, generation);
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, size_t bytes, uint32_t flags) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  if (!isMovable(handle)) {
    // Fixed blocks keep their address and size here.
    if (r.fixed.count(handle) == 0) reportMisuse(r, "GlobalReAlloc of an unknown handle", handle);
    return nullptr;
  }
  uint64_t state;
  Slot* slot = liveSlot(r, handle, state);
  if (slot == nullptr) {
    reportMisuse(r, "GlobalReAlloc of an unknown handle", handle);
    return nullptr;
  }
  if (bytes == 0 && (flags & GMEM_MOVEABLE)) {
    // Discarding: only an unlocked block, and no lock may slip in meanwhile.
    if ((state & kLocks) != 0 ||
        !slot->state.compare_exchange_strong(state, state | kDiscarded, std::memory_order_acq_rel))
      return nullptr;
    std::free(slot->data.exchange(nullptr, std::memory_order_acq_rel));
    slot->size.store(0, std::memory_order_relaxed);
    return handle;
  }
  void* data = std::malloc(bytes == 0 ? 1 : bytes);
  if (data == nullptr) return nullptr;
  void* old = slot->data.load(std::memory_order_relaxed);
  const size_t size = slot->size.load(std::memory_order_relaxed);
  const size_t kept = size < bytes ? size : bytes;
  if (old != nullptr) std::memcpy(data, old, kept);
  if ((flags & GMEM_ZEROINIT) && bytes > kept)
    std::memset(static_cast<char*>(data) + kept, 0, bytes - kept);
  slot->size.store(bytes, std::memory_order_relaxed);
  slot->data.store(data, std::memory_order_release);
  slot->state.fetch_and(~kDiscarded, std::memory_order_acq_rel);
  std::free(old);
  return handle;
}

void* GlobalLock(HGLOBAL handle) {
  Registry& r = registry();
  if (!r.hooks.load(std::memory_order_relaxed) && isMovable(handle)) {
    // The common case in a handful of instructions: a live, unlocked or locked movable block.
    uint32_t generation;
    Slot* slot = slotOf(r, handle, generation);
    if (slot != nullptr) {
      uint64_t state = slot->state.load(std::memory_order_acquire);
      if ((state & (kInUse | kDiscarded)) == kInUse && generationOf(state) == generation &&
          (state & kLocks) != GMEM_LOCKCOUNT &&
          slot->state.compare_exchange_strong(state, state + 1, std::memory_order_acq_rel))
        return slot->data.load(std::memory_order_acquire);
    }
  }
  return lockWithHooks(r, handle);
}

int GlobalUnlock(HGLOBAL handle) {
  Registry& r = registry();
  if (!r.hooks.load(std::memory_order_relaxed) && !r.moveOnUnlock.load(std::memory_order_relaxed) &&
      isMovable(handle)) {
    uint32_t generation;
    Slot* slot = slotOf(r, handle, generation);
    if (slot != nullptr) {
      uint64_t state = slot->state.load(std::memory_order_acquire);
      if ((state & kInUse) && generationOf(state) == generation && (state & kLocks) != 0 &&
          slot->state.compare_exchange_strong(state, state - 1, std::memory_order_acq_rel))
        return ((state - 1) & kLocks) != 0;
    }
  }
  return unlockWithHooks(r, handle);
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  if (!isMovable(handle)) {
    if (r.fixed.erase(handle) == 0) {
      reportMisuse(r, "GlobalFree of an unknown or freed handle", handle);
      return handle;
    }
    std::free(handle);
    return nullptr;
  }
  uint64_t state;
  Slot* slot = liveSlot(r, handle, state);
  if (slot == nullptr) {
    reportMisuse(r, "GlobalFree of an unknown or freed handle", handle);
    return handle;
  }
  // The next generation makes every copy of the handle unknown.
  const uint64_t next = static_cast<uint64_t>((generationOf(state) + 1) & kGenerationMask) << 32;
  slot->state.store(next, std::memory_order_release);
  std::free(slot->data.exchange(nullptr, std::memory_order_acq_rel));
  slot->size.store(0, std::memory_order_relaxed);
  r.freeSlots.push_back(
      static_cast<uint32_t>((reinterpret_cast<uintptr_t>(handle) >> 4) & 0x0FFFFFFFu));
  return nullptr;
}

uint32_t GlobalFlags(HGLOBAL handle) {
  Registry& r = registry();
  if (!isMovable(handle)) {
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.fixed.count(handle) != 0 ? 0u : static_cast<uint32_t>(GMEM_INVALID_HANDLE);
  }
  uint64_t state;
  if (liveSlot(r, handle, state) == nullptr) return GMEM_INVALID_HANDLE;
  return ((state & kDiscarded) ? static_cast<uint32_t>(GMEM_DISCARDED) : 0u) |
         static_cast<uint32_t>(state & kLocks);
}

size_t GlobalSize(HGLOBAL handle) {
  Registry& r = registry();
  if (!isMovable(handle)) {
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.fixed.find(handle);
    return it == r.fixed.end() ? 0 : it->second.size;
  }
  uint64_t state;
  Slot* slot = liveSlot(r, handle, state);
  return slot == nullptr ? 0 : slot->size.load(std::memory_order_acquire);
}

void TrelvoGlobalFailLock(uint32_t ordinal) {
  Registry& r = registry();
  r.failLockOrdinal.store(ordinal, std::memory_order_relaxed);
  updateHooks(r);
}

void TrelvoGlobalMoveOnUnlock(int enabled) {
  registry().moveOnUnlock.store(enabled != 0, std::memory_order_relaxed);
}

void TrelvoGlobalRecordLockOrder(int enabled) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.recordMutex);
  r.lockOrder.clear();
  r.recordLockOrder.store(enabled != 0, std::memory_order_relaxed);
  updateHooks(r);
}

size_t TrelvoGlobalLockOrder(TrelvoLockEvent* events, size_t capacity) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.recordMutex);
  for (size_t i = 0; i < r.lockOrder.size() && i < capacity; ++i) events[i] = r.lockOrder[i];
  return r.lockOrder.size();
}

uint32_t TrelvoGlobalMisuseCount(void) { return registry().misuse.load(std::memory_order_relaxed); }

}  // extern "C"
