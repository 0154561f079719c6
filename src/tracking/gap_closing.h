#pragma once
// Gap closing, after the search: the end of a trajectory is joined to the start of a
// later one where each one's motion predicts the other across the frames between them
// (missed detections, or a path the search cut); the missed frames are bridged with
// imaginary points on the straight line between the two. Then each trajectory takes up
// the free centroids its motion predicts before its start, after its end and in place of
// its imaginary points.
//
// Every tolerance grows from one scale measured on the trajectories themselves: how far
// their steps depart from the positions the two points before predict.
#include <cstdint>
#include <vector>

#include "tracking/trajectory_sink.h"

namespace trajid {

// A trajectory in time order (consecutive points in consecutive frames, the first and the
// last a loaded centroid, at least three points).
using HeldPath = std::vector<PathPoint>;

// The 95th percentile of the departures of the paths' steps between loaded centroids
// from the positions the two points before predict, pixels; 1 when there is none.
double departure_scale(const std::vector<HeldPath>& paths);

// The paths cut where a loaded point departs from the position the two points before it
// predict by more than `limit` pixels and the point after it departs as much (a centroid
// of another particle taken in passing), or at an end point that departs so from the
// position the points next to it predict; the cut point is released through the sink.
// Each piece keeps the number of the path it came from in `origin`; a piece of fewer
// than three points is released whole.
std::vector<HeldPath> cut_departures(const std::vector<HeldPath>& paths, double limit, TrajectorySink& sink,
                                     std::vector<std::size_t>& origin);

// The paths after joining, each a chain of the given ones in time order (every given one
// in exactly one chain): an end is joined to a start at most max_missed + 1 frames later
// when the end's last steps predict the start and the start's first steps predict the
// end, each within scale x (frames + 1), and their velocities differ by at most 2 x scale
// a frame; the closest pairs first. No chain gets longer than max_length points.
std::vector<std::vector<std::size_t>> chain_paths(const std::vector<HeldPath>& paths, std::int32_t max_missed,
                                                  std::int32_t max_length, double scale);

// The chain as one path: the missed frames between its pieces filled with imaginary
// points on the straight line from one piece's end to the next one's start.
HeldPath join_chain(const std::vector<HeldPath>& paths, const std::vector<std::size_t>& chain);

// Puts the free centroids of the frames from first_frame on that the path's motion
// predicts into it, each the nearest in the sink's index of free centroids and held
// through the sink: one within 2 x scale of an imaginary point in its frame takes its
// place; one within scale x (frames + 1) of the position the first (last) steps predict
// up to max_missed + 1 frames before the start (after the end) extends it, repeatedly.
// The path stays within max_length points.
void extend_path(HeldPath& path, TrajectorySink& sink, std::int64_t first_frame, std::int32_t max_missed,
                 std::int32_t max_length, double scale);

}  // namespace trajid
