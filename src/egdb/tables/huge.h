// SPDX-License-Identifier: GPL-3.0-or-later
// The solvers' arrays of a value a position: in huge pages where the system
// grants them. A solve reads them all over the table, and with small pages most
// of those reads would wait for the page tables as well as for the memory.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

template <typename T>
class BbHugeArray {
 public:
  BbHugeArray() = default;
  BbHugeArray(const BbHugeArray &) = delete;
  BbHugeArray &operator=(const BbHugeArray &) = delete;
  ~BbHugeArray() { std::free(items_); }

  // `count` items of `value`; throws std::bad_alloc as a vector would.
  void assign(uint64_t count, T value) {
    constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;
    std::free(items_);
    items_ = nullptr;
    count_ = 0;
    std::size_t bytes = (count * sizeof(T) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    items_ = static_cast<T *>(std::aligned_alloc(HUGE_PAGE, bytes == 0 ? HUGE_PAGE : bytes));
    if (items_ == nullptr) throw std::bad_alloc();
    madvise(items_, bytes, MADV_HUGEPAGE);
    if (value == T{}) {
      std::memset(items_, 0, count * sizeof(T));
    } else {
      for (uint64_t i = 0; i < count; ++i) items_[i] = value;
    }
    count_ = count;
  }
  T &operator[](uint64_t index) { return items_[index]; }
  const T &operator[](uint64_t index) const { return items_[index]; }
  T *data() { return items_; }
  const T *data() const { return items_; }
  uint64_t size() const { return count_; }
  const T *begin() const { return items_; }
  const T *end() const { return items_ + count_; }

 private:
  T *items_ = nullptr;
  uint64_t count_ = 0;
};
