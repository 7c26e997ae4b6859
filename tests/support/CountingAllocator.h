// malloc and operator new interposed for the whole test program that includes this header (in
// exactly one of its files): allocations are counted on a thread while its t_counting is set.
// Under a sanitizer, which brings its own allocator, KAVRO_COUNT_ALLOCATIONS is 0 and nothing is
// interposed.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <new>

namespace {
thread_local bool t_counting = false;
thread_local long t_allocations = 0;
}  // namespace

// Sanitizers bring their own allocator; under them the counting tests are skipped.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define KAVRO_COUNT_ALLOCATIONS 0
#else
#define KAVRO_COUNT_ALLOCATIONS 1
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
  if (t_counting) ++t_allocations;
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  if (t_counting) ++t_allocations;
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  if (t_counting) ++t_allocations;
  return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
  if (t_counting) ++t_allocations;
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
  if (t_counting) ++t_allocations;
  *out = __libc_memalign(a, n);
  return *out ? 0 : ENOMEM;
}
void* aligned_alloc(size_t a, size_t n) {
  if (t_counting) ++t_allocations;
  return __libc_memalign(a, n);
}
}

void* operator new(size_t n) {
  if (void* p = malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
// The memory of every operator new comes from malloc above: free is its match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
#pragma GCC diagnostic pop
#endif
