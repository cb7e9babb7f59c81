// Storage for the large arrays of a run (the body matrices, the solver's lists and kept
// factors). A block of at least kLargePageBytes is mapped directly, with transparent huge
// pages advised: its pages come zeroed and become resident only when touched, 2 MB at a
// time, so that filling a matrix of some hundred megabytes takes a few hundred page
// faults instead of tens of thousands (on a virtual machine each fault of a small page
// costs microseconds), and the sweeps of the elimination miss the address translation
// caches far less often. Smaller blocks come from the ordinary heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace bemhom {

inline constexpr std::size_t kLargePageBytes = std::size_t{4} << 20;

// Maps `bytes` (at least kLargePageBytes) of zeroed storage; throws std::bad_alloc.
inline void* MapLargePages(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only: without huge pages the mapping still works
#endif
  return p;
}

inline void UnmapLargePages(void* p, std::size_t bytes) { ::munmap(p, bytes); }

// Allocator of standard containers that maps large blocks with MapLargePages.
template <class T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() noexcept = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kLargePageBytes) return static_cast<T*>(MapLargePages(bytes));
    return static_cast<T*>(::operator new(bytes, std::align_val_t{alignof(T)}));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kLargePageBytes) {
      UnmapLargePages(p, bytes);
    } else {
      ::operator delete(p, std::align_val_t{alignof(T)});
    }
  }
  template <class U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace bemhom
