#pragma once
// The standard deviation of the positions' noise (pixels, in x and in y) from the third
// differences of positions in four successive frames. Each third difference of a
// coordinate is the noise's variance times 20 (1 + 9 + 9 + 1), the path's own third
// derivative aside; half the squared length of the difference in x and y is then a
// chi-square of two degrees of freedom times 20 variances, whose median is ln 2 of that.
// The median keeps a few jumps (a link to another particle) from counting.
#include <cstddef>
#include <vector>

#include "motion/next_position.h"
#include "motion/track_sample.h"

namespace trajid {

class ThirdDifferences {
 public:
  // The positions of four successive frames, in time order.
  void add(Position a, Position b, Position c, Position d) {
    const double dx = d.x - 3.0 * c.x + 3.0 * b.x - a.x, dy = d.y - 3.0 * c.y + 3.0 * b.y - a.y;
    squares_.push_back(0.5 * (dx * dx + dy * dy));
  }
  std::size_t count() const { return squares_.size(); }
  // The standard deviation; 0 without any difference. Reorders what was added.
  double noise();

 private:
  std::vector<double> squares_;
};

// A trajectory's own noise needs this many third differences at least.
inline constexpr std::size_t kFewestNoiseDifferences = 8;

// The noise measured on the samples: the third differences of runs of four measured
// points in successive frames; 0 with fewer than kFewestNoiseDifferences of them.
double measured_position_noise(const std::vector<TrackSample>& samples);

}  // namespace trajid
