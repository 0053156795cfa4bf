// The allocator of a test build of the FMU binaries: every operator new of the binary comes here,
// and a test arms it so that the nth allocation from then on fails, once, as when memory runs out
// in the middle of an FMI call. The binary exports the two functions below beside its FMI ones.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#define TRELVO1_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define TRELVO1_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

std::atomic<long> g_countdown{0};  // the allocations left before the one that fails; 0: disarmed
std::atomic<bool> g_failed{false};

void* allocate(std::size_t size) {
  if (g_countdown.load(std::memory_order_relaxed) > 0 && g_countdown.fetch_sub(1) == 1) {
    g_failed.store(true);
    throw std::bad_alloc();
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* allocateOrNull(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// Arms the failure: the nth allocation from now on (1: the next) throws std::bad_alloc; 0 disarms.
TRELVO1_TEST_EXPORT void trelvo1TestFailAllocation(long nth) {
  g_failed.store(false);
  g_countdown.store(nth);
}

// Disarms, and says whether the armed allocation was reached (and failed) since it was armed.
TRELVO1_TEST_EXPORT int trelvo1TestAllocationFailed(void) {
  g_countdown.store(0);
  return g_failed.load() ? 1 : 0;
}
