#!/usr/bin/env bash
# Times whole runs of trajid on generated recordings of increasing crowding: builds the
# optimised program, writes one recording per particle count with make_recording and
# runs trajid on each, printing wall time and peak memory (with /usr/bin/time).
# Not part of the test suite.
#
# Usage: tools/time_runs.sh [frames] [particles-per-frame ...]
#   default: 300 frames; 100, 1000 and 2000 particles per frame in a 1024 x 1024 field
#   TRAJID_BUILD_DIR: the build directory to use (build)
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-300}
[ $# -gt 0 ] && shift
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100 1000 2000)

tools/install_deps.sh
build=${TRAJID_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target trajid make_recording >/dev/null
exe=$(cd "$build" && pwd)/app/trajid
out=$(cd "$build" && pwd)/timing
rm -rf "$out"
mkdir -p "$out"

have_time=0
[ -x /usr/bin/time ] && have_time=1
printf '%10s %7s %10s %12s %10s %12s %6s\n' particles frames centroids trajectories wall_s max_rss_MB exit
for n in "${counts[@]}"; do
  dir=$out/p$n
  "$build/tools/make_recording" "$dir" --particles "$n" --frames "$frames" --field 1024 1024 \
    --turn 0.02 --miss 0.02 --noise 0.2 --seed 1 --wide-search >/dev/null
  centroids=$(($(wc -l <"$dir/trajectory_identification/input/Centroid_input_for_Traj_Ident.txt") - 1))
  status=0
  if [ $have_time -eq 1 ]; then
    (cd "$dir/work" && /usr/bin/time -f '%e %M' -o ../time.txt "$exe" </dev/null >../console.txt 2>../errors.txt) || status=$?
    read -r wall rss_kb <"$dir/time.txt" || true
    rss=$(awk -v k="${rss_kb:-0}" 'BEGIN { printf "%.1f", k / 1024 }')
  else
    start=$(date +%s.%N)
    (cd "$dir/work" && "$exe" </dev/null >../console.txt 2>../errors.txt) || status=$?
    wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
    rss=-
  fi
  trajs=$(($(wc -l <"$dir/trajectory_identification/output/average_speed_and_angle_by_trajectory.txt") - 2))
  printf '%10s %7s %10s %12s %10s %12s %6s\n' "$n" "$frames" "$centroids" "$trajs" "$wall" "$rss" "$status"
done
echo "Recordings and run outputs: $out"
