#!/usr/bin/env bash
# How well trajid links, with the parameter file make_recording writes (the template's
# narrow search area, velocities that cover the recording's speeds) and with the values
# trajid --suggest proposes: generates recordings of several regimes with make_recording,
# runs trajid on each with both parameter files, scores every run against the truth with
# tools/score_links and prints one table. Not part of the tests: it takes a few minutes.
#
# usage: tools/accuracy_study.sh [BUILD_DIR [SCRATCH_DIR]] [-- REGIME...]
#   BUILD_DIR    an optimised build (default build; configured and built if missing)
#   SCRATCH_DIR  where the recordings go (default BUILD_DIR/accuracy)
#   REGIME       only these regimes (names in the first column of the table)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
positional=()
wanted=()
while [ $# -gt 0 ]; do
  case $1 in
    --) shift; wanted=("$@"); break ;;
    *) positional+=("$1"); shift ;;
  esac
done
build=${positional[0]:-build}
scratch=${positional[1]:-}
cd "$here"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j 2 --target trajid make_recording >/dev/null
build=$(realpath "$build")
scratch=${scratch:-$build/accuracy}
mkdir -p "$scratch"
trajid=$build/app/trajid
gen=$build/tools/make_recording

# name | make_recording arguments (1024 x 1024 pixels, 0.1 mm pixels, 1 ms between frames)
regimes=(
  "sparse-slow|--particles 200 --frames 400 --speed 0.5 3 --noise 0.2 --seed 1"
  "sparse-fast|--particles 200 --frames 400 --speed 12 30 --noise 0.2 --seed 2"
  "p2000|--particles 2000 --frames 50 --speed 2 8 --turn 0.02 --noise 0.2 --seed 3"
  "p5000|--particles 5000 --frames 30 --speed 2 6 --turn 0.02 --noise 0.2 --seed 4"
  "crossing|--particles 1000 --frames 100 --speed 6 14 --noise 0.2 --seed 5"
  "curved|--particles 500 --frames 200 --speed 3 10 --turn 0.08 --noise 0.2 --seed 6"
  "clutter|--particles 500 --frames 200 --speed 2 8 --turn 0.02 --noise 0.2 --clutter 250 --seed 7"
  "missed|--particles 1000 --frames 100 --speed 2 8 --turn 0.02 --noise 0.2 --miss 0.1 --seed 8"
  "accelerating|--particles 500 --frames 200 --speed 1 4 --accel 0.01 --noise 0.2 --seed 9"
)

run() {  # dir: trajid in dir/work, then the score as "precision recall whole runaway per_particle trajectories"
  (cd "$1/work" && "$trajid" --no-pause -q </dev/null >../console.txt 2>../errors.txt)
  "$here/tools/score_links" "$1" --tsv
}

printf '%-13s %9s | %-37s | %-37s\n' "" "" "template values" "--suggest values"
printf '%-13s %9s | %7s %9s %9s %8s | %7s %9s %9s %8s\n' regime centroids runaway precision recall seconds \
  runaway precision recall seconds
for entry in "${regimes[@]}"; do
  name=${entry%%|*}
  args=${entry#*|}
  if [ ${#wanted[@]} -gt 0 ] && [[ " ${wanted[*]} " != *" $name "* ]]; then continue; fi
  dir=$scratch/$name
  rm -rf "$dir" "$dir-suggest"
  # shellcheck disable=SC2086
  "$gen" "$dir" --field 1024 1024 $args >/dev/null
  cp -r "$dir" "$dir-suggest"
  "$trajid" --suggest --write -C "$dir-suggest/work" >"$dir-suggest/suggest.txt"
  centroids=$(($(wc -l <"$dir/truth.txt") - 1))
  t0=$(date +%s.%N)
  read -r p1 r1 _ w1 _ _ <<<"$(run "$dir")"
  t1=$(date +%s.%N)
  read -r p2 r2 _ w2 _ _ <<<"$(run "$dir-suggest")"
  t2=$(date +%s.%N)
  printf '%-13s %9d | %7d %9.4f %9.4f %8.1f | %7d %9.4f %9.4f %8.1f\n' "$name" "$centroids" "$w1" "$p1" "$r1" \
    "$(echo "$t1 - $t0" | bc)" "$w2" "$p2" "$r2" "$(echo "$t2 - $t1" | bc)"
done
