#!/usr/bin/env bash
# How well trajid measures velocities: generates a recording of each flow of make_recording
# (Gaussian position noise, 0.1 pixels by default), writes the values trajid --suggest
# proposes into each parameter file (no truth used), runs trajid with the points table and
# the flow field, and scores both against the truth with tools/score_velocities. Not part
# of the tests: it takes a minute or two.
#
# usage: tools/velocity_study.sh [BUILD_DIR [SCRATCH_DIR]] [-- TRAJID_OPTION...]
#   BUILD_DIR    an optimised build (default build; configured and built if missing)
#   SCRATCH_DIR  where the recordings go (default BUILD_DIR/velocities)
#   TRAJID_OPTION  passed to every run, e.g. -- --linker refined
# Environment: NOISE (pixels, default 0.1).
#
# Columns: local estimates (median and 95th percentile of the relative error, median
# direction error in degrees, vectors more than 90 degrees off, median acceleration
# error), vectors slower than the floor of score_velocities (count, more than 90 degrees
# off), the field (mean and vorticity, relative RMS) and the fitted speeds of the speed
# report (median relative speed error), with the fit --suggest proposed (trajectory
# length and order) and its expected error.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
positional=()
options=()
while [ $# -gt 0 ]; do
  case $1 in
    --) shift; options=("$@"); break ;;
    *) positional+=("$1"); shift ;;
  esac
done
build=${positional[0]:-build}
scratch=${positional[1]:-}
noise=${NOISE:-0.1}
cd "$here"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j 2 --target trajid make_recording >/dev/null
build=$(realpath "$build")
scratch=${scratch:-$build/velocities}
mkdir -p "$scratch"

row='%-12s | %7s %7s %6s %7s %6s | %5s %5s | %7s %7s | %7s %4s %2s %7s\n'
printf "$row" flow rel_med rel_p95 dir off90 acc slow off90 field vort fitted len m expect
for flow in solid-body lamb-oseen shear oscillating; do
  dir=$scratch/$flow
  rm -rf "$dir"
  "$build/tools/make_recording" "$dir" --flow "$flow" --noise-sd "$noise" --particles 500 --frames 200 \
    --field 1024 1024 --speed 2 8 --seed 3 >/dev/null
  "$build/app/trajid" --suggest --write -C "$dir/work" >"$dir/suggest.txt"
  (cd "$dir/work" && "$build/app/trajid" --no-pause -q --csv points.csv --field-csv field.csv ${options[@]+"${options[@]}"} \
    </dev/null >../console.txt 2>../errors.txt)
  scores=$("$here/tools/score_velocities" "$dir" --tsv)
  read -r _ _ rel p95 _ dirn off acc <<<"$(grep '^local' <<<"$scores")"
  read -r _ _ _ _ fspeed _ _ _ <<<"$(grep '^fitted' <<<"$scores")"
  read -r _ ns _ _ _ soff <<<"$(grep '^slow' <<<"$scores" || echo "slow 0 - - - -")"
  read -r mean vort <<<"$(grep '^field' <<<"$scores" | awk '{print $8, $13}')"
  len=$(awk '$1 == "line" && $2 == "23" {print $3}' "$dir/suggest.txt")
  order=$(awk '$1 == "line" && $2 == "34" {print $3}' "$dir/suggest.txt")
  expect=$(grep -o 'expected error (median) is [0-9.]* %' "$dir/suggest.txt" | awk '{print $5}')
  # shellcheck disable=SC2059
  printf "$row" "$flow" "$rel" "$p95" "$dirn" "$off" "$acc" "$ns" "$soff" "$mean" "$vort" "$fspeed" "$len" "$order" "$expect%"
done
