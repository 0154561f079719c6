#pragma once
// Flat tables indexed lo..hi as the run's records are (1-based numbers, some tables
// with entries at zero or below). Every access is checked against the capacity.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

#include "common/fatal.h"

namespace trajid {

namespace detail {

struct FreeMemory {
  void operator()(void* p) const { std::free(p); }
};

// n elements, zeroed or not. Zeroed storage comes from calloc, which hands out large
// blocks as fresh zero pages: a table sized for far more than a run uses costs memory
// only where it is written.
template <class T>
T* allocate_elements(const char* name, std::int64_t n, bool zero) {
  static_assert(std::is_trivial_v<T>, "tables hold plain numbers");
  if (static_cast<std::uint64_t>(n) > SIZE_MAX / sizeof(T)) fatal(std::string("not enough memory for ") + name);
  const auto count = static_cast<std::size_t>(n);
  void* p = zero ? std::calloc(count, sizeof(T)) : std::malloc(count * sizeof(T));
  if (!p) fatal(std::string("not enough memory for ") + name);
  return static_cast<T*>(p);
}

}  // namespace detail

template <class T>
class Table {
 public:
  Table() = default;
  Table(const char* name, std::int64_t lo, std::int64_t hi) { allocate(name, lo, hi); }

  // An upper bound below the lower bound gives an empty table. Contents start at T{}
  // when zero is set; otherwise they are undefined until written (large tables are then
  // not touched before the run fills them).
  void allocate(const char* name, std::int64_t lo, std::int64_t hi, bool zero = true) {
    name_ = name;
    lo_ = lo;
    hi_ = hi < lo ? lo - 1 : hi;
    const std::int64_t n = hi_ - lo_ + 1;
    data_.reset();
    if (n > 0) data_.reset(detail::allocate_elements<T>(name, n, zero));
  }

  void fill(const T& v) {
    for (std::int64_t i = 0; i < size(); ++i) data_[static_cast<std::size_t>(i)] = v;
  }

  T& operator()(std::int64_t i) {
    if (i < lo_ || i > hi_) index_out_of_range(name_, i, lo_, hi_);
    return data_[static_cast<std::size_t>(i - lo_)];
  }
  const T& operator()(std::int64_t i) const {
    if (i < lo_ || i > hi_) index_out_of_range(name_, i, lo_, hi_);
    return data_[static_cast<std::size_t>(i - lo_)];
  }
  bool contains(std::int64_t i) const { return i >= lo_ && i <= hi_; }
  std::int64_t lo() const { return lo_; }
  std::int64_t hi() const { return hi_; }
  std::int64_t size() const { return hi_ - lo_ + 1; }

 private:
  std::unique_ptr<T[], detail::FreeMemory> data_;
  const char* name_ = "table";
  std::int64_t lo_ = 0, hi_ = -1;
};

// Rows rlo..rhi by columns clo..chi, each row contiguous.
template <class T>
class Table2 {
 public:
  void allocate(const char* name, std::int64_t rlo, std::int64_t rhi, std::int64_t clo, std::int64_t chi,
                bool zero = true) {
    name_ = name;
    rlo_ = rlo;
    rhi_ = rhi < rlo ? rlo - 1 : rhi;
    clo_ = clo;
    chi_ = chi < clo ? clo - 1 : chi;
    cols_ = chi_ - clo_ + 1;
    const std::int64_t rows = rhi_ - rlo_ + 1;
    data_.reset();
    if (rows > 0 && cols_ > 0) {
      if (static_cast<std::uint64_t>(rows) > SIZE_MAX / sizeof(T) / static_cast<std::uint64_t>(cols_))
        fatal(std::string("not enough memory for ") + name);
      data_.reset(detail::allocate_elements<T>(name, rows * cols_, zero));
    }
  }
  T& operator()(std::int64_t r, std::int64_t c) {
    if (r < rlo_ || r > rhi_) index_out_of_range(name_, r, rlo_, rhi_);
    if (c < clo_ || c > chi_) index_out_of_range(name_, c, clo_, chi_);
    return data_[static_cast<std::size_t>((r - rlo_) * cols_ + (c - clo_))];
  }
  const T& operator()(std::int64_t r, std::int64_t c) const { return const_cast<Table2*>(this)->operator()(r, c); }
  std::int64_t row_hi() const { return rhi_; }
  std::int64_t col_hi() const { return chi_; }

 private:
  std::unique_ptr<T[], detail::FreeMemory> data_;
  const char* name_ = "table";
  std::int64_t rlo_ = 0, rhi_ = -1, clo_ = 0, chi_ = -1, cols_ = 0;
};

}  // namespace trajid
