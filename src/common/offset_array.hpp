// Dense arrays with explicit index ranges (lo..hi per dimension), as the model store
// and the shared records use them: node rows 0 and NNOD+1 are the cyclic copies, body,
// node and direction numbers start at 1. Storage is column-major (first index fastest)
// and zero-initialised. With BEMHOM_CHECKED every access is range-checked and an
// out-of-range index throws std::out_of_range naming the dimension and the range.
#pragma once

#include <algorithm>
#include <array>
#include <type_traits>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/large_pages.hpp"

namespace bemhom {

struct IndexRange {
  int lo = 1;
  int hi = 0;  // hi < lo: empty dimension
};

template <class T, int R>
class OffsetArray {
  static_assert(R >= 1 && R <= 5, "rank 1 to 5");
  static_assert(!std::is_same_v<T, bool>, "use an integer type for logical words");

 public:
  OffsetArray() = default;
  explicit OffsetArray(const std::array<IndexRange, R>& ranges) { allocate(ranges); }

  // Creates the array for the given ranges with every element zero.
  void allocate(const std::array<IndexRange, R>& ranges) {
    std::size_t total = 1;
    std::ptrdiff_t stride = 1;
    offset_ = 0;
    for (int d = 0; d < R; ++d) {
      lo_[d] = ranges[d].lo;
      ext_[d] = ranges[d].hi >= ranges[d].lo ? ranges[d].hi - ranges[d].lo + 1 : 0;
      stride_[d] = stride;
      offset_ += static_cast<std::ptrdiff_t>(lo_[d]) * stride;
      stride *= ext_[d];
      total *= static_cast<std::size_t>(ext_[d]);
    }
    data_.assign(total, T{});
  }

  void release() {
    data_.clear();
    data_.shrink_to_fit();
    ext_.fill(0);
  }

  void fill(const T& v) { std::fill(data_.begin(), data_.end(), v); }

  template <class... I>
  T& operator()(I... idx) {
    static_assert(sizeof...(I) == R, "wrong number of indices");
    return data_[flat({static_cast<int>(idx)...})];
  }
  template <class... I>
  const T& operator()(I... idx) const {
    static_assert(sizeof...(I) == R, "wrong number of indices");
    return data_[flat({static_cast<int>(idx)...})];
  }

  int lo(int d) const { return lo_[d]; }
  int hi(int d) const { return lo_[d] + ext_[d] - 1; }
  int extent(int d) const { return ext_[d]; }
  std::size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }

 private:
  std::size_t flat(const std::array<int, R>& idx) const {
    std::ptrdiff_t k = -offset_;
    for (int d = 0; d < R; ++d) {
#ifdef BEMHOM_CHECKED
      if (idx[d] < lo_[d] || idx[d] >= lo_[d] + ext_[d]) {
        throw std::out_of_range("array index " + std::to_string(idx[d]) + " outside " +
                                std::to_string(lo_[d]) + ".." +
                                std::to_string(lo_[d] + ext_[d] - 1) + " in dimension " +
                                std::to_string(d + 1));
      }
#endif
      k += static_cast<std::ptrdiff_t>(idx[d]) * stride_[d];
    }
    return static_cast<std::size_t>(k);
  }

  // Large arrays (the body matrices) on huge pages: see common/large_pages.hpp.
  std::vector<T, LargePageAllocator<T>> data_;
  std::array<int, R> lo_{};
  std::array<int, R> ext_{};
  std::array<std::ptrdiff_t, R> stride_{};
  std::ptrdiff_t offset_ = 0;
};

// A 1-based vector whose storage comes zeroed from the allocator without being
// written, so that pages the program never touches are never made resident. The
// final system gives the sparse solver 20 places per counted coefficient; most of
// that room stays untouched.
template <class T>
class ZeroedBuffer {
 public:
  ZeroedBuffer() = default;
  ZeroedBuffer(const ZeroedBuffer&) = delete;
  ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;
  ~ZeroedBuffer() { release(); }

  // Allocates n zeroed elements (n < 0 is taken as 0). Throws std::bad_alloc on failure.
  void allocate(long long n);
  void release();
  void zero();  // sets every element to zero (touches the pages)
  // Exchanges the storage of two buffers.
  void swap(ZeroedBuffer& other) noexcept {
    std::swap(p_, other.p_);
    std::swap(n_, other.n_);
    std::swap(mapped_, other.mapped_);
  }

  T& operator()(long long k) {
#ifdef BEMHOM_CHECKED
    if (k < 1 || k > n_) throw std::out_of_range("buffer index " + std::to_string(k) + " outside 1.." + std::to_string(n_));
#endif
    return p_[k - 1];
  }
  const T& operator()(long long k) const {
#ifdef BEMHOM_CHECKED
    if (k < 1 || k > n_) throw std::out_of_range("buffer index " + std::to_string(k) + " outside 1.." + std::to_string(n_));
#endif
    return p_[k - 1];
  }
  // Pointer to element 1 (data()[k - 1] is element k).
  T* data() { return p_; }
  const T* data() const { return p_; }
  long long size() const { return n_; }

 private:
  T* p_ = nullptr;
  long long n_ = 0;
  std::size_t mapped_ = 0;  // bytes of a direct mapping (large buffers), else 0
};

}  // namespace bemhom

#include <cstdlib>
#include <cstring>
#include <new>

namespace bemhom {
template <class T>
void ZeroedBuffer<T>::allocate(long long n) {
  static_assert(std::is_trivially_copyable_v<T>, "plain data only");
  release();
  if (n < 0) n = 0;
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(T);
  if (bytes >= kLargePageBytes) {
    // A large buffer is mapped directly: its pages are zero and become resident only
    // when touched.
    p_ = static_cast<T*>(MapLargePages(bytes));
    mapped_ = bytes;
  } else if (n > 0) {
    void* p = std::calloc(static_cast<std::size_t>(n), sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    p_ = static_cast<T*>(p);
  }
  n_ = n;
}
template <class T>
void ZeroedBuffer<T>::release() {
  if (mapped_ != 0) {
    UnmapLargePages(p_, mapped_);
    mapped_ = 0;
    p_ = nullptr;
    n_ = 0;
    return;
  }
  std::free(p_);
  p_ = nullptr;
  n_ = 0;
}
template <class T>
void ZeroedBuffer<T>::zero() {
  if (n_ > 0) std::memset(static_cast<void*>(p_), 0, static_cast<std::size_t>(n_) * sizeof(T));
}
}  // namespace bemhom
