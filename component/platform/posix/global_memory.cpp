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
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<void*, Block> blocks;  // keyed by handle
  uint32_t misuse = 0;
  uint32_t failLockOrdinal = 0;
  bool moveOnUnlock = false;
  bool recordLockOrder = false;
  std::vector<TrelvoLockEvent> lockOrder;
};

void recordLockEvent(Registry& r, HGLOBAL handle, TrelvoLockEventKind kind) {
  if (r.recordLockOrder) r.lockOrder.push_back(TrelvoLockEvent{handle, kind});
}

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: hosts may free blocks at exit
  return *r;
}

void reportMisuse(Registry& r, const char* what, void* handle) {
  ++r.misuse;
  std::fprintf(stderr, "globalmem: %s (handle %p)\n", what, handle);
}

void* newHandle() {
  // A movable handle is an address of its own, never the block's data.
  return std::malloc(1);
}

void* lockBlock(Registry& r, HGLOBAL handle) {
  if (r.failLockOrdinal != 0 && --r.failLockOrdinal == 0) return nullptr;
  auto it = r.blocks.find(handle);
  if (it == r.blocks.end()) {
    if (handle != nullptr) reportMisuse(r, "GlobalLock of an unknown handle", handle);
    return nullptr;
  }
  Block& b = it->second;
  if (b.discarded) return nullptr;
  if (b.movable) {
    if (b.locks == GMEM_LOCKCOUNT) return nullptr;  // the count lives in one byte
    ++b.locks;
  }
  return b.data;
}

int unlockBlock(Registry& r, HGLOBAL handle) {
  auto it = r.blocks.find(handle);
  if (it == r.blocks.end()) {
    reportMisuse(r, "GlobalUnlock of an unknown handle", handle);
    return 0;
  }
  Block& b = it->second;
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
  block.movable = (flags & GMEM_MOVEABLE) != 0;
  void* handle = block.movable ? newHandle() : data;
  if (handle == nullptr) {
    std::free(data);
    return nullptr;
  }
  r.blocks[handle] = block;
  return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, size_t bytes, uint32_t flags) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  auto it = r.blocks.find(handle);
  if (it == r.blocks.end()) {
    reportMisuse(r, "GlobalReAlloc of an unknown handle", handle);
    return nullptr;
  }
  Block& b = it->second;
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
  auto it = r.blocks.find(handle);
  if (it == r.blocks.end()) {
    reportMisuse(r, "GlobalFree of an unknown or freed handle", handle);
    return handle;
  }
  Block b = it->second;
  r.blocks.erase(it);
  std::free(b.data);
  if (b.movable) std::free(handle);
  return nullptr;
}

uint32_t GlobalFlags(HGLOBAL handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  auto it = r.blocks.find(handle);
  if (it == r.blocks.end()) return GMEM_INVALID_HANDLE;
  const Block& b = it->second;
  return (b.discarded ? static_cast<uint32_t>(GMEM_DISCARDED) : 0u) | (b.locks & GMEM_LOCKCOUNT);
}

size_t GlobalSize(HGLOBAL handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  auto it = r.blocks.find(handle);
  return it == r.blocks.end() ? 0 : it->second.size;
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
