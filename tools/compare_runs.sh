#!/usr/bin/env bash
# Runs two trajid programs on the same inputs and compares every file they write and
# their console output byte for byte, processor-time readings masked. The inputs are a
# set of generated recordings (crowded, with gaps, direction criteria on, velocity class
# files, 5 columns, debugging on) and the bundled example.
#
# Usage: tools/compare_runs.sh OLD_TRAJID NEW_TRAJID MAKE_RECORDING [scratch-dir]
# Exit status 0 when every output agrees.
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
gen=$(realpath "$3")
scratch=${4:-$(mktemp -d)}
here=$(cd "$(dirname "$0")/.." && pwd)
mask_script=$here/tools/mask_times.sed
mkdir -p "$scratch"

# name and make_recording arguments of each recording
recordings=(
  "plain|--particles 5 --frames 40 --seed 3"
  "crowded|--particles 400 --frames 30 --field 1024 1024 --crowding 2 --turn 0.02 --noise 0.3 --seed 5"
  "gaps|--particles 60 --frames 40 --miss 0.1 --turn 0.03 --noise 0.2 --seed 7"
  "criteria|--particles 40 --frames 30 --speed 26 40 --seed 9 --set use_additional_exogenous_criteria_for_real_trajs=Yes --set max_distance_between_cent_of_a_traj=45 --set criterion_1=1"
  "classes|--particles 80 --frames 25 --speed 1 20 --seed 13 --set velocity_class_files=Yes --set coloring_speed_low=0.05 --set coloring_speed_high=1.5"
  "five|--particles 30 --frames 20 --columns 5 --miss 0.05 --seed 17"
  "concentration|--particles 50 --frames 30 --crowding 3 --seed 19 --set decrease_DSA_with_particle_concentration=1"
  "debug|--particles 20 --frames 12 --miss 0.1 --seed 23 --set debugging=1"
)

mask() {  # processor-time readings differ from run to run
  sed -E -f "$mask_script" "$1"
}

run_one() {  # exe dir
  (cd "$2/work" && "$1" </dev/null >../console.txt 2>../errors.txt; echo $? >../status.txt)
}

failures=0
compare_dir() {  # name dir_old dir_new
  local name=$1 a=$2 b=$3 files=0 bad=0
  while IFS= read -r f; do
    files=$((files + 1))
    if ! cmp -s <(mask "$a/$f") <(mask "$b/$f"); then
      echo "DIFFERS: $name: $f"
      bad=$((bad + 1))
    fi
  done < <(cd "$a" && find . -type f \( -path './trajectory_identification/output/*' -o -name console.txt \
    -o -name errors.txt -o -name status.txt \) | sort)
  if ! diff -q <(cd "$a" && find . -type f | sort) <(cd "$b" && find . -type f | sort) >/dev/null; then
    echo "DIFFERS: $name: the set of files"
    bad=$((bad + 1))
  fi
  failures=$((failures + bad))
  printf '%-14s %3d files compared, %d differ (status %s)\n' "$name" "$files" "$bad" "$(cat "$a/status.txt")"
}

for entry in "${recordings[@]}"; do
  name=${entry%%|*}
  args=${entry#*|}
  for side in old new; do
    rm -rf "$scratch/$name.$side"
    # shellcheck disable=SC2086
    "$gen" "$scratch/$name.$side" $args >/dev/null
  done
  run_one "$old" "$scratch/$name.old"
  run_one "$new" "$scratch/$name.new"
  compare_dir "$name" "$scratch/$name.old" "$scratch/$name.new"
done

for side in old new; do
  rm -rf "$scratch/example.$side"
  mkdir -p "$scratch/example.$side"
  cp -r "$here/examples/trajectory_identification" "$here/examples/work" "$scratch/example.$side/"
  find "$scratch/example.$side/trajectory_identification/output" -type f -delete
done
run_one "$old" "$scratch/example.old"
run_one "$new" "$scratch/example.new"
compare_dir example "$scratch/example.old" "$scratch/example.new"

[ "$failures" -eq 0 ] && echo "all outputs agree" || { echo "$failures differences"; exit 1; }
