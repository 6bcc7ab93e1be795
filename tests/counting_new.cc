// The global operator new and delete of the unit tests (counting_new.h).

#include "counting_new.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace counting_new {
std::atomic<long> allocations{0};
std::atomic<bool> counting{false};
std::atomic<long> aligned_left{-1};
}  // namespace counting_new

// The replacement pair below allocates with malloc and frees with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  if (counting_new::counting) ++counting_new::allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void* operator new(std::size_t n, std::align_val_t alignment) {
  if (counting_new::counting) ++counting_new::allocations;
  for (long left = counting_new::aligned_left.load(); left >= 0;) {
    if (left == 0) throw std::bad_alloc();
    if (counting_new::aligned_left.compare_exchange_weak(left, left - 1)) break;
  }
  const std::size_t align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a multiple of the alignment.
  if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
