#include "input/frame_index.h"

namespace trajid {

void build_frame_index(RunContext& run) { (void)run; }
void write_centroids_per_frame(RunContext& run) { (void)run; }

FrameRange frame_range(const Store& st, std::int64_t t) {
  if (!st.number_of_centroids_in_frame.contains(t)) return {0, -1};
  const std::int32_t first = st.first_centroid_in_frame(t);
  if (st.number_of_centroids_in_frame(t) <= 0) return {first, first - 1};
  return {first, st.last_centroid_in_frame(t)};
}

}  // namespace trajid
