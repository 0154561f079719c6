#pragma once
// Percentiles and medians of samples. The parameter suggestion reports percentiles of
// sorted samples by nearest rank; medians and single quantiles of unsorted samples are
// selected in place, without sorting the rest.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace trajid {

// The value at percentage p (0 to 100) of sorted samples by nearest rank: the sample at
// p / 100 x (n - 1), rounded to the nearest rank; 0 for none.
float percentile(const std::vector<float>& sorted, double p);

// The sample of rank k (from 0) as the samples would lie sorted (k below their count). The
// samples are reordered: that one in its place, none greater before it, none less after.
template <class T>
T select_rank(std::vector<T>& samples, std::size_t k) {
  const auto at = samples.begin() + static_cast<std::ptrdiff_t>(k);
  std::nth_element(samples.begin(), at, samples.end());
  return *at;
}

// The sample of rank n / 2: the median of an odd count, the greater of the two middle ones
// of an even count (at least one sample).
template <class T>
T upper_median(std::vector<T>& samples) {
  return select_rank(samples, samples.size() / 2);
}

// The sample of rank q x (n - 1) rounded down, for q from 0 to 1 (at least one sample).
template <class T>
T quantile_rounded_down(std::vector<T>& samples, double q) {
  return select_rank(samples, static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1)));
}

}  // namespace trajid
