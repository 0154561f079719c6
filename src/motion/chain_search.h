#pragma once
// Chains of five centroids in five successive frames whose steps agree with a particle
// moving on: for a centroid a, every centroid b of the next frame within a search radius
// is carried on frame by frame to the centroid nearest to where the last step would end
// (within an allowance that grows with the step). A centroid a counts only when one such
// chain fits clearly better than every other, so clutter, missed detections and crowded
// patches yield no chain rather than a wrong one. The parameter suggestion proposes the
// search parameters from what the chains show; the paths followed on beyond them give the
// positions' noise.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "data/params.h"
#include "motion/frame_grid.h"

namespace trajid {

// The centroids of a recording, ordered by frame (as the centroid list holds them).
struct CentroidColumns {
  std::span<const float> x, y;
  std::span<const std::int32_t> frame;
};

// Centroids of one chain, in successive frames.
inline constexpr std::int32_t kChainLength = 5;
// Fewer clear chains than this measure nothing.
inline constexpr std::int64_t kFewestChains = 50;

// What one clear chain a, b, c, d, e shows, measured at b: a may be a stray centroid close
// to where the particle was one frame before, which starts a chain that is right from b on.
struct Chain {
  float step;   // |bc|
  float angle;  // at b, between b->c and b->d (radians, as the search area test measures it)
  float ratio;  // |bd| / |bc|
  float kink;   // distance of d from where the step b->c carried on would end
  std::array<std::int64_t, kChainLength - 1> ids;  // b, c, d, e (indices of the columns)
};

// The centroids of each frame: indices begin[f - lo] to begin[f - lo + 1] - 1.
struct FrameRanges {
  std::int64_t lo = 0, hi = -1;
  std::vector<std::int64_t> begin;
  std::int64_t first(std::int64_t f) const { return begin[static_cast<std::size_t>(f - lo)]; }
  std::int64_t end(std::int64_t f) const { return begin[static_cast<std::size_t>(f - lo + 1)]; }
  std::int64_t count(std::int64_t f) const { return f < lo || f > hi ? 0 : end(f) - first(f); }
};

// The motion of a recording as the chains show it.
struct ChainMeasurement {
  FrameRanges frames;  // empty (hi < lo) when the frames decrease somewhere, or none
  // the field (pixels): as the parameters give it, else as far as the centroids reach
  float width = 0.0f, height = 0.0f;
  float density = 0.0f;              // centroids a square pixel (median frame)
  float centroids_per_frame = 0.0f;  // median
  float radius = 0.0f;               // how far b was sought from a (pixels)
  float widest_miss = 0.0f;          // the allowance's bound (pixels)
  std::vector<Chain> chains;         // the clear ones
  std::int64_t tried = 0;            // centroids a whose chains were sought
  std::int64_t ambiguous = 0;        // of them, with two chains fitting about as well

  // How far from where a step of this length carried on would end the next centroid may
  // lie.
  float allowance(float step) const;
};

// Seeks chains from at most about `budget` centroids a (whole frames, evenly spread), the
// search radius doubled while the steps found reach close to it.
ChainMeasurement measure_chains(const CentroidColumns& centroids, const Params& par, std::int64_t budget);

// One value of every chain, sorted.
std::vector<float> sorted_samples(const std::vector<Chain>& chains, float Chain::*value);

// The frames ranges of the columns; empty unless the frames never decrease.
FrameRanges frame_ranges(std::span<const std::int32_t> frame);

// The centroids of the wanted frames (wanted[f - lo]) in one grid, centroid i of the
// columns as number i + 1.
FrameGrid frames_grid(const CentroidColumns& centroids, const FrameRanges& frames, const std::vector<bool>& wanted);

}  // namespace trajid
