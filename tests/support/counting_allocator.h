// malloc, calloc and realloc replaced by counting ones (glibc's own underneath), for a test program
// that proves a stretch of work uses no heap; the libraries it loads use these too. Included by
// exactly one source of such a program (glibc only, without the sanitizers, which bring their own).
#ifndef TRELVO1_COUNTING_ALLOCATOR_H
#define TRELVO1_COUNTING_ALLOCATOR_H

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace counting {
inline bool g_counting = false;
inline long g_allocations = 0;

// Heap allocations made while f runs.
template <typename F>
long allocationsDuring(F f) {
  g_allocations = 0;
  g_counting = true;
  f();
  g_counting = false;
  return g_allocations;
}
}  // namespace counting

extern "C" {
void* malloc(size_t bytes) {
  if (counting::g_counting) ++counting::g_allocations;
  return __libc_malloc(bytes);
}
void* calloc(size_t count, size_t bytes) {
  if (counting::g_counting) ++counting::g_allocations;
  return __libc_calloc(count, bytes);
}
void* realloc(void* block, size_t bytes) {
  if (counting::g_counting) ++counting::g_allocations;
  return __libc_realloc(block, bytes);
}
void free(void* block) { __libc_free(block); }
}

#endif
