// POSIX stand-in for Windows global memory: movable blocks behind opaque handles, lock
// counts, discarded blocks whose lock gives null. One shared library per process, so that
// the component and every host in it share one handle space.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "trelvo1_globalmem.h"

namespace {

struct Block {
  void* data = nullptr;
  size_t size = 0;
  bool movable = false;
  bool discarded = false;
  uint32_t locks = 0;
  uint32_t generation = 0;  // movable slots: bumped on every free, so a stale handle is unknown
  bool inUse = false;
};

// A movable handle names its slot: generation in the high word, slot index above the low four
// bits, which hold 8. malloc's addresses are 16-aligned, so no fixed block's address (its
// handle) ever looks like one, and a lock finds its block without a search.
constexpr uintptr_t kMovableTag = 8;
constexpr uintptr_t kTagMask = 15;
constexpr uint32_t kIndexLimit = 1u << 28;

struct Registry {
  std::mutex mutex;
  std::vector<Block> movable;              // by slot index
  std::vector<uint32_t> freeSlots;         // movable slots to reuse
  std::unordered_map<void*, Block> fixed;  // keyed by address, which is the handle
  uint32_t misuse = 0;
  uint32_t failLockOrdinal = 0;
  bool moveOnUnlock = false;
  bool recordLockOrder = false;
  std::vector<TrelvoLockEvent> lockOrder;
};

HGLOBAL movableHandle(uint32_t index, uint32_t generation) {
  const uint64_t v =
      (static_cast<uint64_t>(generation) << 32) | (static_cast<uint64_t>(index) << 4) | kMovableTag;
  return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(v));
}

// The live block of a handle, or null for an unknown or freed one.
Block* find(Registry& r, HGLOBAL handle) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if ((v & kTagMask) == kMovableTag) {
    const uint64_t bits = v;
    const uint32_t index = static_cast<uint32_t>((bits >> 4) & (kIndexLimit - 1));
    const uint32_t generation = static_cast<uint32_t>(bits >> 32);
    if (index >= r.movable.size()) return nullptr;
    Block& b = r.movable[index];
    return b.inUse && b.generation == generation ? &b : nullptr;
  }
  auto it = r.fixed.find(handle);
  return it == r.fixed.end() ? nullptr : &it->second;
}

void recordLockEvent(Registry& r, HGLOBAL handle, TrelvoLockEventKind kind) {
  if (r.recordLockOrder) r.lockOrder.push_back(TrelvoLockEvent{handle, kind});
}

Registry& registry() {
#if defined(TRELVO1_GLOBALMEM_UNLOADABLE)
  // A copy private to a library that importers load and unload (the FMU): it goes with the
  // library, whose instances free their blocks before it is unloaded.
  static Registry r;
  return r;
#else
  static Registry* r = new Registry;  // never destroyed: hosts may free blocks at exit
  return *r;
#endif
}

void reportMisuse(Registry& r, const char* what, void* handle) {
  ++r.misuse;
  std::fprintf(stderr, "globalmem: %s (handle %p)\n", what, handle);
}

void* lockBlock(Registry& r, HGLOBAL handle) {
  if (r.failLockOrdinal != 0 && --r.failLockOrdinal == 0) return nullptr;
  Block* found = find(r, handle);
  if (found == nullptr) {
    if (handle != nullptr) reportMisuse(r, "GlobalLock of an unknown handle", handle);
    return nullptr;
  }
  Block& b = *found;
  if (b.discarded) return nullptr;
  if (b.movable) {
    if (b.locks == GMEM_LOCKCOUNT) return nullptr;  // the count lives in one byte
    ++b.locks;
  }
  return b.data;
}

int unlockBlock(Registry& r, HGLOBAL handle) {
  Block* found = find(r, handle);
  if (found == nullptr) {
    reportMisuse(r, "GlobalUnlock of an unknown handle", handle);
    return 0;
  }
  Block& b = *found;
  if (!b.movable) return 0;
  if (b.locks == 0) {
    reportMisuse(r, "GlobalUnlock of a block that is not locked", handle);
    return 0;
  }
  if (--b.locks == 0 && r.moveOnUnlock && b.data != nullptr) {
    void* moved = std::malloc(b.size == 0 ? 1 : b.size);
    if (moved != nullptr) {
      std::memcpy(moved, b.data, b.size);
      std::free(b.data);
      b.data = moved;
    }
  }
  return b.locks != 0;
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(uint32_t flags, size_t bytes) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  void* data = std::malloc(bytes == 0 ? 1 : bytes);
  if (data == nullptr) return nullptr;
  if (flags & GMEM_ZEROINIT) std::memset(data, 0, bytes == 0 ? 1 : bytes);
  Block block;
  block.data = data;
  block.size = bytes;
  block.inUse = true;
  block.movable = (flags & GMEM_MOVEABLE) != 0;
  if (!block.movable) {
    r.fixed[data] = block;
    return data;
  }
  uint32_t index;
  if (!r.freeSlots.empty()) {
    index = r.freeSlots.back();
    r.freeSlots.pop_back();
    block.generation = r.movable[index].generation;
    r.movable[index] = block;
  } else if (r.movable.size() < kIndexLimit) {
    index = static_cast<uint32_t>(r.movable.size());
    r.movable.push_back(block);
  } else {
    std::free(data);
    return nullptr;
  }
  return movableHandle(index, block.generation);
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, size_t bytes, uint32_t flags) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  Block* found = find(r, handle);
  if (found == nullptr) {
    reportMisuse(r, "GlobalReAlloc of an unknown handle", handle);
    return nullptr;
  }
  Block& b = *found;
  if (bytes == 0 && (flags & GMEM_MOVEABLE) && b.movable) {
    if (b.locks != 0) return nullptr;  // a locked block cannot be discarded
    std::free(b.data);
    b.data = nullptr;
    b.size = 0;
    b.discarded = true;
    return handle;
  }
  if (!b.movable) return nullptr;  // fixed blocks keep their address and size here
  void* data = std::malloc(bytes == 0 ? 1 : bytes);
  if (data == nullptr) return nullptr;
  size_t kept = b.size < bytes ? b.size : bytes;
  if (b.data != nullptr) std::memcpy(data, b.data, kept);
  if ((flags & GMEM_ZEROINIT) && bytes > kept)
    std::memset(static_cast<char*>(data) + kept, 0, bytes - kept);
  std::free(b.data);
  b.data = data;
  b.size = bytes;
  b.discarded = false;
  return handle;
}

void* GlobalLock(HGLOBAL handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  void* address = lockBlock(r, handle);
  recordLockEvent(r, handle, address != nullptr ? TRELVO_LOCKED : TRELVO_LOCK_FAILED);
  return address;
}

int GlobalUnlock(HGLOBAL handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  recordLockEvent(r, handle, TRELVO_UNLOCKED);
  return unlockBlock(r, handle);
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  Block* found = find(r, handle);
  if (found == nullptr) {
    reportMisuse(r, "GlobalFree of an unknown or freed handle", handle);
    return handle;
  }
  std::free(found->data);
  if (found->movable) {
    const uint32_t generation = (found->generation + 1) & 0x7FFFFFFFu;
    *found = Block{};
    found->generation = generation;
    r.freeSlots.push_back(static_cast<uint32_t>(found - r.movable.data()));
  } else {
    r.fixed.erase(handle);
  }
  return nullptr;
}

uint32_t GlobalFlags(HGLOBAL handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  const Block* found = find(r, handle);
  if (found == nullptr) return GMEM_INVALID_HANDLE;
  const Block& b = *found;
  return (b.discarded ? static_cast<uint32_t>(GMEM_DISCARDED) : 0u) | (b.locks & GMEM_LOCKCOUNT);
}

size_t GlobalSize(HGLOBAL handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  const Block* found = find(r, handle);
  return found == nullptr ? 0 : found->size;
}

void TrelvoGlobalFailLock(uint32_t ordinal) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  r.failLockOrdinal = ordinal;
}

void TrelvoGlobalMoveOnUnlock(int enabled) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  r.moveOnUnlock = enabled != 0;
}

void TrelvoGlobalRecordLockOrder(int enabled) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  r.recordLockOrder = enabled != 0;
  r.lockOrder.clear();
}

size_t TrelvoGlobalLockOrder(TrelvoLockEvent* events, size_t capacity) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  for (size_t i = 0; i < r.lockOrder.size() && i < capacity; ++i) events[i] = r.lockOrder[i];
  return r.lockOrder.size();
}

uint32_t TrelvoGlobalMisuseCount(void) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  return r.misuse;
}

}  // extern "C"
