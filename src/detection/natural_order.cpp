#include "detection/natural_order.h"

#include <cstddef>

namespace trajid::detection {

namespace {
bool digit(char c) { return c >= '0' && c <= '9'; }

// Compares the runs of digits starting at a[i] and b[j] by value (leading zeros aside;
// with equal values the shorter run first), and advances i and j past them. Returns
// -1, 0 or 1.
int compare_numbers(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j) {
  const std::size_t i0 = i, j0 = j;
  while (i < a.size() && digit(a[i])) ++i;
  while (j < b.size() && digit(b[j])) ++j;
  std::size_t ia = i0, jb = j0;
  while (ia + 1 < i && a[ia] == '0') ++ia;
  while (jb + 1 < j && b[jb] == '0') ++jb;
  const std::size_t la = i - ia, lb = j - jb;
  if (la != lb) return la < lb ? -1 : 1;
  const int c = a.substr(ia, la).compare(b.substr(jb, lb));
  if (c != 0) return c < 0 ? -1 : 1;
  if (i - i0 != j - j0) return i - i0 < j - j0 ? -1 : 1;
  return 0;
}
}  // namespace

bool natural_less(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      const int c = compare_numbers(a, i, b, j);
      if (c != 0) return c < 0;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i, ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

}  // namespace trajid::detection
