#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KAVRO_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KAVRO_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace {
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};
// Out of line, so that an optimiser keeps it where the allocation happens.
__attribute__((noinline)) void counted() {
  if (t_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
  asm volatile("");
}
}  // namespace

namespace kavro::test {
void AllocationCounter::start() { t_counting = true; }
void AllocationCounter::stop() { t_counting = false; }
bool AllocationCounter::counting() { return t_counting; }
long AllocationCounter::count() { return g_allocations.load(); }
void AllocationCounter::reset() { g_allocations = 0; }
}  // namespace kavro::test

#ifdef KAVRO_SANITIZED_ALLOCATOR
// The sanitizers call this hook on every allocation (malloc and operator new alike).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
namespace {
const bool g_hooked = [] {
  __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { counted(); }, nullptr);
  return true;
}();
}  // namespace
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  counted();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  counted();
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  counted();
  return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
  counted();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
  counted();
  *out = __libc_memalign(a, n);
  return *out ? 0 : ENOMEM;
}
void* aligned_alloc(size_t a, size_t n) {
  counted();
  return __libc_memalign(a, n);
}
}

void* operator new(size_t n) {
  counted();
  if (void* p = __libc_malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
#endif
