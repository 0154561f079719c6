#!/usr/bin/env bash
# How well trajid's linkers link: generates recordings of several regimes with
# make_recording, writes the values trajid --suggest proposes into each parameter file
# (no truth used), runs trajid with the tree linker and with the refined one, scores
# every run against the truth with tools/score_links and prints one table. Not part of
# the tests: it takes a few minutes.
#
# usage: tools/accuracy_study.sh [BUILD_DIR [SCRATCH_DIR]] [-- REGIME...]
#   BUILD_DIR    an optimised build (default build; configured and built if missing)
#   SCRATCH_DIR  where the recordings go (default BUILD_DIR/accuracy)
#   REGIME       only these regimes (names in the first column of the table)
#
# Columns per linker: link precision, link recall, the share of particles found as one
# whole trajectory, runaway trajectories, trajectories per particle, processor seconds
# of the run (user + system). LINKERS="tree refined" (the default) names the linkers.
# PEER=1 adds the peer, trackpy, on the same centroids (tools/peer_link: search range from
# the data, memory 1), the better by whole particles of its plain and its predictive
# linking (marked p or v after the seconds, which are those of its linking alone).
#
# The refined linker's components are switched by TRAJID_REFINED, which trajid reads,
# e.g. TRAJID_REFINED=nearest=0,smoothest=0,join=0,extend=0,gaps=3 (each 1 by default;
# gaps: the missed frames gap closing and the extension bridge, 3 by default):
#   TRAJID_REFINED=join=0 tools/accuracy_study.sh build -- missed-runs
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
  "slow|--particles 100 --frames 400 --speed 0.2 1 --noise 0.2 --seed 10 --set TOTAL_NUMBER_REAL_TRAJS=20000"
  "sparse-slow|--particles 200 --frames 400 --speed 0.5 3 --noise 0.2 --seed 1"
  "sparse-fast|--particles 200 --frames 400 --speed 12 30 --noise 0.2 --seed 2"
  "p2000|--particles 2000 --frames 50 --speed 2 8 --turn 0.02 --noise 0.2 --seed 3"
  "p5000|--particles 5000 --frames 30 --speed 2 6 --turn 0.02 --noise 0.2 --seed 4"
  "crossing|--particles 1000 --frames 100 --speed 6 14 --noise 0.2 --seed 5"
  "curved|--particles 500 --frames 200 --speed 3 10 --turn 0.08 --noise 0.2 --seed 6"
  "vortex|--particles 300 --frames 200 --speed 2 6 --turn 0.15 --noise 0.2 --seed 11"
  "clutter|--particles 500 --frames 200 --speed 2 8 --turn 0.02 --noise 0.2 --clutter 250 --seed 7"
  "missed|--particles 1000 --frames 100 --speed 2 8 --turn 0.02 --noise 0.2 --miss 0.1 --seed 8"
  "missed-runs|--particles 1000 --frames 100 --speed 2 8 --turn 0.02 --noise 0.2 --miss 0.1 --miss-run 3 --seed 12"
  "accelerating|--particles 500 --frames 200 --speed 1 4 --accel 0.01 --noise 0.2 --seed 9"
  # motion as real recordings show it: diffusive, slow against the noise, locked to pixels
  "brownian-0.3|--particles 800 --frames 100 --speed 0 0 --diffusion 0.025 --noise-sd 0.05 --seed 21"
  "brownian-1|--particles 800 --frames 100 --speed 0 0 --diffusion 0.25 --noise-sd 0.1 --seed 22"
  "brownian-3|--particles 300 --frames 100 --speed 0 0 --diffusion 2.25 --noise-sd 0.1 --seed 23"
  "drift-diff|--particles 800 --frames 100 --speed 0 0 --drift 1.5 0.5 --diffusion 0.1 --noise-sd 0.1 --seed 24"
  "slow-noisy|--particles 700 --frames 100 --speed 0.2 1 --turn 0.05 --noise-sd 0.3 --seed 25"
  "locked|--particles 700 --frames 100 --speed 0.2 1 --turn 0.05 --noise-sd 0.05 --lock 0.8 --seed 26"
  "noise-dets|--particles 700 --frames 100 --speed 0.2 1 --turn 0.05 --noise-sd 0.1 --clutter 700 --seed 27"
  "ou|--particles 1000 --frames 200 --ou 20 1.5 --noise-sd 0.1 --seed 28"
  "extreme|--particles 5000 --frames 50 --field 640 480 --speed 0 0 --diffusion 0.1 --noise-sd 0.05 --seed 29"
)

run() {  # dir linker: trajid in dir/work; prints "precision recall whole runaway per_particle seconds"
  if ! (cd "$1/work" && /usr/bin/time -f '%U %S' -o ../time.txt "$trajid" --no-pause -q --linker "$2" </dev/null \
    >../console.txt 2>../errors.txt); then
    echo "$1 ($2): $(head -1 "$1/errors.txt")" >&2
    echo "failed - - - - -"
    return
  fi
  read -r p r w a pp _ <<<"$("$here/tools/score_links" "$1" --tsv)"
  echo "$p $r $w $a $pp $(awk '{print $1 + $2}' "$1/time.txt")"
}

linkers=(${LINKERS:-tree refined})
head1=$(printf '%-12s %9s' "" "")
head2=$(printf '%-12s %9s' regime centroids)
cell='| %6s %6s %6s %4s %5s %7s '
for l in "${linkers[@]}"; do
  head1+=$(printf '| %-40s ' "$l")
  head2+=$(printf "$cell" prec recall whole run traj/p cpu-s)
done
if [ "${PEER:-0}" = 1 ]; then
  head1+=$(printf '| %-40s ' "peer")
  head2+=$(printf "$cell" prec recall whole run traj/p cpu-s)
fi
echo "$head1"
echo "$head2"

peer() {  # dir: the better of the peer's plain and predictive linking
  best=""
  for mode in p v; do
    flag=()
    [ $mode = v ] && flag=(--predict)
    if ! out=$("$here/tools/peer_link" "$1" "${flag[@]}" --out "$1/peer_$mode.txt" 2>"$1/peer_errors.txt"); then
      continue
    fi
    secs=$(awk '{print $NF}' <<<"$out")
    read -r p r w a pp _ <<<"$("$here/tools/score_links" "$1" --tsv --partition "$1/peer_$mode.txt")"
    if [ -z "$best" ] || awk -v a="$w" -v b="$(cut -d' ' -f3 <<<"$best")" 'BEGIN{exit !(a > b)}'; then
      best="$p $r $w $a $pp $secs$mode"
    fi
  done
  echo "${best:-failed - - - - -}"
}

for entry in "${regimes[@]}"; do
  name=${entry%%|*}
  args=${entry#*|}
  if [ ${#wanted[@]} -gt 0 ] && [[ " ${wanted[*]} " != *" $name "* ]]; then continue; fi
  dir=$scratch/$name
  rm -rf "$dir" "$dir"-*
  # shellcheck disable=SC2086
  "$gen" "$dir" --field 1024 1024 $args >/dev/null
  "$trajid" --suggest --write -C "$dir/work" >"$dir/suggest.txt" || echo "$name: --suggest proposed nothing" >&2
  centroids=$(($(wc -l <"$dir/truth.txt") - 1))
  line=$(printf '%-12s %9s' "$name" "$centroids")
  for l in "${linkers[@]}"; do
    cp -r "$dir" "$dir-$l"
    # shellcheck disable=SC2046,SC2059
    line+=$(printf "$cell" $(run "$dir-$l" "$l"))
  done
  if [ "${PEER:-0}" = 1 ]; then
    # shellcheck disable=SC2046,SC2059
    line+=$(printf "$cell" $(peer "$dir"))
  fi
  echo "$line"
done
