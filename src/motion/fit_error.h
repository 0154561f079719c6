#pragma once
// The error the speed report's fitted speeds are expected to have with trajectories of a
// given length fitted with a given count of coefficients, judged on followed paths cut
// into stretches of that length. The steps of the fit differ from the path's steps by the
// fit's bias and its noise: the first differences of the residuals show the bias, once the
// noise they hold is taken off; the noise of a fitted step along the path is the noise's
// variance times the fit's share of the differences.
#include <array>
#include <cstdint>
#include <vector>

#include "motion/followed_paths.h"

namespace trajid {

// The trajectory lengths tried, and the counts of coefficients (the shortest length
// tried has at least as many points, so that every fit is determined).
inline constexpr std::array<std::int32_t, 11> kFitLengths{8, 11, 16, 22, 32, 45, 64, 90, 128, 180, 256};
inline constexpr int kFewestCoefficients = 2;
inline constexpr int kMostCoefficients = 7;

// The expected error (relative, median) of the fitted speeds with trajectories of `length`
// points fitted with `coefficients` coefficients (the order of line 34), judged on
// `stretches` stretches of followed paths.
struct FitErrorEstimate {
  std::int32_t length = 0;
  std::int32_t coefficients = 0;
  double expected = 0.0;
  std::int64_t stretches = 0;
};

// Whether the speed report's fit of n points with m coefficients keeps its accuracy: it
// solves its normal equations, sums of powers of the point number up to 2 (m - 1) over n
// points, in single precision, and n^(2m - 1) is kept below 10^30 (eight coefficients
// lose the accuracy to rounding already at 64 points).
bool fit_in_float(std::int64_t n, int m);

// The expected fit error of each length of kFitLengths and count of coefficients that the
// paths reach with enough stretches (the paths cut into pieces of that length), by length
// then coefficients; noise: the positions' noise (pixels).
std::vector<FitErrorEstimate> fit_errors(const FollowedPaths& paths, double noise);

}  // namespace trajid
