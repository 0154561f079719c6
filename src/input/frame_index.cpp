#include "input/frame_index.h"

#include <algorithm>
#include <string>

#include "common/compiled_layout.h"
#include "common/out_file.h"

namespace trajid {

namespace {

// Lines of the frame-index trace.
constexpr CompiledLayout<R"("Starting into centroid loop  frame_number=",I7,"  centroid_counter=",I7)"> t1;
constexpr CompiledLayout<R"("Still in frame ",I7," for centroid ",I7)"> t2;
constexpr CompiledLayout<
    R"(/,"At the first centroid of frame ",I7," which is ",I7," so the first centroid of frame",I7," is ",I7,"  and the last centroid is ",I7)">
    t3;
constexpr CompiledLayout<R"("first_centroid_in_frame just changed to ",I7," at frame ",I7," centroid_counter=",I7)"> t4;
constexpr CompiledLayout<R"("At last centroid of centroid list for frame ",I7," which is ",I7)"> t5;
constexpr CompiledLayout<
    R"("Into Case1 because no centroids in frame_number ",I7,"  has  ",I7," consecutive frames with no centroids")">
    t6;
constexpr CompiledLayout<R"("Frame ",I7," has no centroids")"> t7;
constexpr CompiledLayout<
    R"("frame ",I7," first_centroid_in_frame(",I5,")=",I7,"  last_centroid_in_frame(",I5,")=",I7)">
    t8;

// Sizes the index to the analysed frames and every frame of the list (the search follows
// paths past the analysed window), and always frame 1, which holds the start of the pass.
// The list was checked while loading: frames start at 1 or later and never decrease, so
// the last centroid holds the highest frame.
void size_index(std::int32_t frames_to_analyze, const CentroidTable& centroids, FrameIndex& index) {
  const std::int32_t n = centroids.total_no_centroids;
  const std::int64_t highest = n > 0 ? centroids.frame_of_centroid(n) : 0;
  const std::int64_t frames = std::max<std::int64_t>({frames_to_analyze, highest, 1});
  const std::string sized_by = highest > frames_to_analyze
                                   ? "frame " + std::to_string(highest) + ", the last of the centroid list"
                                   : "number_of_frames_to_analyze = " + std::to_string(frames_to_analyze);
  index.number_of_centroids_in_frame.allocate("number_of_centroids_in_frame", 1, frames, true, sized_by);
  index.first_centroid_in_frame.allocate("first_centroid_in_frame", 1, frames, true, sized_by);
  index.last_centroid_in_frame.allocate("last_centroid_in_frame", 1, frames, true, sized_by);
}

// Centroid i (of n) opens frame prev + gap + 1 after the gap of frames prev + 1 .. prev +
// gap without centroids, closing frame f; returns the frame it opens.
std::int32_t skip_empty_frames(FrameIndex& index, OutFile* trace, std::int32_t f, std::int32_t prev, std::int32_t gap,
                               std::int64_t i, std::int32_t n) {
  auto& count = index.number_of_centroids_in_frame;
  auto& first = index.first_centroid_in_frame;
  auto& last = index.last_centroid_in_frame;
  if (trace) trace->line(t6, f, gap);
  last(f) = static_cast<std::int32_t>(i - 1);
  if (trace) {  // the layout written twice: for the frame, then for the centroid number
    trace->line(t7, f);
    trace->line(t7, i);
  }
  // The frames of the gap hold 0, 0, 0. They lie beyond every frame written so far, so
  // they still hold the zeros the index started with, except frame 1, whose first
  // centroid was set at the start: only that one is written. (A gap may span millions of
  // frames; writing their zeros again would only cost time and memory.)
  if (prev + 1 <= 1 && 1 <= prev + gap) {
    count(1) = 0;
    first(1) = 0;
    last(1) = 0;
  }
  f = prev + gap + 1;
  count(f) = 1;
  first(f) = static_cast<std::int32_t>(i);
  if (i == n) last(f) = n;
  return f;
}

}  // namespace

void build_frame_index(std::int32_t frames_to_analyze, const CentroidTable& centroids, FrameIndex& index,
                       OutFile* trace) {
  size_index(frames_to_analyze, centroids, index);
  const std::int32_t n = centroids.total_no_centroids;
  auto& count = index.number_of_centroids_in_frame;
  auto& first = index.first_centroid_in_frame;
  auto& last = index.last_centroid_in_frame;

  // The frame before the first centroid: frame 1 when the list starts there, so that the
  // first centroid opens frame 1; otherwise frame 0, so that the first centroid closes the
  // gap of frames 1..F-1 before its frame F like any other gap.
  std::int32_t prev = (n == 0 || centroids.frame_of_centroid(1) == 1) ? 1 : 0;
  count(1) = 0;
  first(1) = 1;
  std::int32_t f = 1;
  if (trace) trace->line(t1, 1, 1);

  // 64-bit counters: a list may end at centroid or frame number 2147483647
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int32_t cur = centroids.frame_of_centroid(i);
    if (cur == prev) {  // includes the first centroid of a list that starts at frame 1
      count(f) += 1;
      if (trace) trace->line(t2, f, i);
    }
    const std::int32_t gap = cur - prev - 1;
    if (gap <= 0) {
      if (i > 1 && cur > prev) {  // the next frame begins
        last(f) = static_cast<std::int32_t>(i - 1);
        if (trace) trace->line(t3, f + 1, i, f, first(f), i - 1);
        f = f + 1;
        first(f) = static_cast<std::int32_t>(i);
        if (trace) trace->line(t4, i, f, i);
        count(f) = 1;
      }
      if (i == n) {
        last(f) = n;
        if (trace) trace->line(t5, f, n);
      }
    } else {  // frames prev+1..cur-1 hold no centroids
      f = skip_empty_frames(index, trace, f, prev, gap, i, n);
    }
    prev = cur;
  }

  if (trace && f > 0)
    for (std::int64_t k = 1; k <= f; ++k) trace->line(t8, k, k, first(k), k, last(k));
}

void write_centroids_per_frame(std::int32_t frames_to_analyze, const FrameIndex& index, OutFile& out) {
  for (std::int64_t t = 1; t <= frames_to_analyze; ++t)
    out.free({t, index.number_of_centroids_in_frame(t), index.first_centroid_in_frame(t),
              index.last_centroid_in_frame(t)});
}

}  // namespace trajid
