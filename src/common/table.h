#pragma once
// Flat tables indexed lo..hi as the run's records are (1-based numbers, some tables
// with entries at zero or below). Every access is checked against the capacity.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/fatal.h"

namespace trajid {

namespace detail {

struct FreeMemory {
  void operator()(void* p) const { std::free(p); }
};

// The entries of lo..hi (hi >= lo - 1), counted without overflow: up to 2^64 - 1.
inline std::uint64_t entry_count(std::int64_t lo, std::int64_t hi) {
  return static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1u;
}

[[noreturn]] inline void out_of_memory(const char* name, const std::string& entries, std::string_view sized_by) {
  std::string message = std::string("not enough memory for the table ") + name + " of " + entries + " entries";
  if (!sized_by.empty()) message += ", sized by " + std::string(sized_by);
  fatal(message);
}

// n elements, zeroed or not. Zeroed storage comes from calloc, which hands out large
// blocks as fresh zero pages: a table sized for far more than a run uses costs memory
// only where it is written. A failure names the table and what sized it.
template <class T>
T* allocate_elements(const char* name, std::uint64_t n, bool zero, std::string_view sized_by) {
  static_assert(std::is_trivial_v<T>, "tables hold plain numbers");
  if (n > SIZE_MAX / sizeof(T)) out_of_memory(name, std::to_string(n), sized_by);
  const auto count = static_cast<std::size_t>(n);
  void* p = zero ? std::calloc(count, sizeof(T)) : std::malloc(count * sizeof(T));
  if (!p) out_of_memory(name, std::to_string(n), sized_by);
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
  // not touched before the run fills them). sized_by names what gave the bounds (a
  // parameter and its value) for the message when memory runs short.
  void allocate(const char* name, std::int64_t lo, std::int64_t hi, bool zero = true,
                std::string_view sized_by = {}) {
    name_ = name;
    lo_ = 0;
    hi_ = -1;
    data_.reset();
    const std::int64_t top = hi < lo ? lo - 1 : hi;
    const std::uint64_t n = detail::entry_count(lo, top);
    if (n > 0) data_.reset(detail::allocate_elements<T>(name, n, zero, sized_by));
    lo_ = lo;
    hi_ = top;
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
                bool zero = true, std::string_view sized_by = {}) {
    name_ = name;
    rlo_ = clo_ = 0;
    rhi_ = chi_ = -1;
    cols_ = 0;
    data_.reset();
    const std::int64_t rtop = rhi < rlo ? rlo - 1 : rhi;
    const std::int64_t ctop = chi < clo ? clo - 1 : chi;
    const std::uint64_t rows = detail::entry_count(rlo, rtop);
    const std::uint64_t cols = detail::entry_count(clo, ctop);
    if (rows > 0 && cols > 0) {
      if (rows > SIZE_MAX / sizeof(T) / cols)
        detail::out_of_memory(name, std::to_string(rows) + " x " + std::to_string(cols), sized_by);
      data_.reset(detail::allocate_elements<T>(name, rows * cols, zero, sized_by));
    }
    rlo_ = rlo;
    rhi_ = rtop;
    clo_ = clo;
    chi_ = ctop;
    cols_ = static_cast<std::int64_t>(cols);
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

// Rows rlo..rhi of up to clo..chi columns each, every row only as long as it is made when
// it is started, rows stored one after another in the order they are started. The room
// for every row at full length is taken at once and never moves: a row, once written,
// stays where it is while later rows are added, and only the rows written cost memory.
template <class T>
class RaggedTable {
 public:
  void allocate(const char* name, std::int64_t rlo, std::int64_t rhi, std::int64_t clo, std::int64_t chi,
                std::string_view sized_by = {}) {
    name_ = name;
    rlo_ = rlo;
    rhi_ = rhi < rlo ? rlo - 1 : rhi;
    clo_ = clo;
    chi_ = chi < clo ? clo - 1 : chi;
    const std::uint64_t rows = detail::entry_count(rlo_, rhi_), cols = detail::entry_count(clo_, chi_);
    data_.reset();
    rows_.reset();
    used_ = capacity_ = 0;
    if (rows > 0) rows_.reset(detail::allocate_elements<Row>(name, rows, true, sized_by));
    if (rows > 0 && cols > 0) {
      if (rows > SIZE_MAX / sizeof(T) / cols)
        detail::out_of_memory(name, std::to_string(rows) + " x " + std::to_string(cols), sized_by);
      data_.reset(detail::allocate_elements<T>(name, rows * cols, false, sized_by));
      capacity_ = static_cast<std::int64_t>(rows * cols);
    }
  }
  // Row r gets columns clo..clo+n-1 after the rows started before it; their contents are
  // undefined until written.
  void start_row(std::int64_t r, std::int64_t n) {
    if (r < rlo_ || r > rhi_) index_out_of_range(name_, r, rlo_, rhi_);
    if (n < 0 || n > chi_ - clo_ + 1) index_out_of_range(name_, clo_ + n - 1, clo_, chi_);
    if (n > capacity_ - used_) index_out_of_range(name_, used_ + n, 0, capacity_);
    rows_[static_cast<std::size_t>(r - rlo_)] = Row{used_, n};
    used_ += n;
  }
  T& operator()(std::int64_t r, std::int64_t c) {
    if (r < rlo_ || r > rhi_) index_out_of_range(name_, r, rlo_, rhi_);
    const Row& row = rows_[static_cast<std::size_t>(r - rlo_)];
    if (c < clo_ || c >= clo_ + row.n) index_out_of_range(name_, c, clo_, clo_ + row.n - 1);
    return data_[static_cast<std::size_t>(row.begin + (c - clo_))];
  }
  const T& operator()(std::int64_t r, std::int64_t c) const { return const_cast<RaggedTable*>(this)->operator()(r, c); }
  std::int64_t row_hi() const { return rhi_; }
  std::int64_t col_hi() const { return chi_; }

 private:
  struct Row {
    std::int64_t begin, n;
  };
  std::unique_ptr<T[], detail::FreeMemory> data_;
  std::unique_ptr<Row[], detail::FreeMemory> rows_;
  const char* name_ = "table";
  std::int64_t rlo_ = 0, rhi_ = -1, clo_ = 0, chi_ = -1;
  std::int64_t used_ = 0, capacity_ = 0;
};

}  // namespace trajid
