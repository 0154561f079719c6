#!/usr/bin/env bash
# Times whole runs of the optimised trajid on the reference recordings and prints, per
# run, processor time (user + system), wall time, processor microseconds per centroid,
# peak memory (and bytes per centroid), output size and the two phase times the console
# reports (reading the centroid list, the search with the analysis); then the same on one
# thread (TRAJID_THREADS=1), and the ratio of the wall time on two threads to the
# processor time on one. The literal
# candidate scan (TRAJID_LITERAL_SCAN=1) is run on the recordings marked for it, its
# outputs compared byte for byte with the indexed scan's (processor times masked), and
# the ratio of processor times printed. Not part of the test suite.
#
# Usage: bench/run.sh [recording ...]
#   recordings: sparse p2000 dense big (default: all four), or crowding@N[xF]: N particles
#   per frame over F frames (300) in a 1024 x 1024 field (2 % missed, the wide search), e.g.
#   "crowding@100 crowding@1000 crowding@2000x200" for a series of increasing crowding
#   TRAJID_BUILD_DIR  build directory (build); recordings are kept in $TRAJID_BUILD_DIR/runs
#   RUNS              where the recordings are kept instead, e.g. /dev/shm/trajid-runs: in
#                     memory, the disk's write-back of earlier runs stays out of the times
#   TRAJID_EXE        the trajid to time (default: the one built here)
#   LITERAL           recordings to run with the literal scan too (default: "sparse p2000")
#   REPEAT            runs per recording, the fastest is shown (1)
set -euo pipefail
cd "$(dirname "$0")/.."
mask_script=$PWD/tools/mask_times.sed
build=${TRAJID_BUILD_DIR:-build}
if [ -z "${TRAJID_EXE:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target trajid make_recording >/dev/null
fi
exe=$(realpath "${TRAJID_EXE:-$build/app/trajid}")
gen=$(realpath "$build/tools/make_recording")
runs=${RUNS:-$(realpath "$build")/runs}
mkdir -p "$runs"
runs=$(realpath "$runs")
wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=(sparse p2000 dense big)
literal=" ${LITERAL-sparse p2000} "
repeat=${REPEAT:-1}

# 2048 x 2048 pixels, steps of 2 to 20 pixels a frame, 1 % missed, noise, 5 clutter
# centroids per frame; the wide search area these timings were first taken with
common="--field 2048 2048 --speed 2 20 --turn 0.02 --miss 0.01 --noise 0.2 --clutter 5 --seed 11 --wide-search"
declare -A args=(
  [sparse]="--particles 200 --frames 500 $common"
  [p2000]="--particles 2000 --frames 510 $common"
  [dense]="--particles 5000 --frames 200 $common"
  [big]="--particles 2000 --frames 2020 $common"
)

for name in "${wanted[@]}"; do  # the recordings of a crowding series
  if [[ "$name" =~ ^crowding@([0-9]+)(x([0-9]+))?$ ]]; then
    args[$name]="--particles ${BASH_REMATCH[1]} --frames ${BASH_REMATCH[3]:-300} --field 1024 1024 --turn 0.02 \
--miss 0.02 --noise 0.2 --seed 1 --wide-search"
  fi
done

mask() {  # processor-time readings differ from run to run
  sed -E -f "$mask_script" "$1"
}

recording() {  # name: generates the recording once per set of arguments
  local dir=$runs/$1
  if [ ! -f "$dir/args.txt" ] || [ "$(cat "$dir/args.txt")" != "${args[$1]}" ]; then
    rm -rf "$dir"
    # shellcheck disable=SC2086
    "$gen" "$dir" ${args[$1]} >/dev/null
    echo "${args[$1]}" >"$dir/args.txt"
  fi
  echo "$dir"
}

# one run; prints "cpu_s wall_s rss_kb read_s search_s output_bytes"
run_once() {  # dir literal(0|1)
  local dir=$1
  find "$dir/trajectory_identification/output" -type f -delete
  (cd "$dir/work" && TRAJID_LITERAL_SCAN=$2 TRAJID_THREADS=${3:-2} /usr/bin/time -f '%U %S %e %M' -o ../time.txt "$exe" \
    </dev/null >../console.txt 2>../errors.txt)
  local user sys wall rss
  read -r user sys wall rss <"$dir/time.txt"
  local read_s search_s
  read_s=$(sed -nE 's/.*centroids in *([-0-9.Ee+]+) seconds.*/\1/p' "$dir/console.txt" | head -1)
  search_s=$(sed -nE 's/.*frames in *([-0-9.Ee+]+) +seconds.*/\1/p' "$dir/console.txt" | head -1)
  local bytes
  bytes=$(du -sb "$dir/trajectory_identification/output" | cut -f1)
  echo "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') $wall $rss ${read_s:--} ${search_s:--} $bytes"
}

best_of() {  # dir literal [threads]: the run with the least processor time
  local best="" line
  for ((k = 0; k < repeat; k++)); do
    line=$(run_once "$1" "$2" "${3:-2}")
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
  done
  echo "$best"
}

row() {  # name scan centroids result
  local cpu wall rss read_s search_s bytes
  read -r cpu wall rss read_s search_s bytes <<<"$4"
  awk -v n="$1" -v scan="$2" -v c="$3" -v cpu="$cpu" -v wall="$wall" -v rss="$rss" -v r="$read_s" -v s="$search_s" \
    -v b="$bytes" 'BEGIN { printf "%-8s %-8s %10d %8.2f %8.2f %8.3f %8.1f %7.1f %8.1f %8s %8s\n",
      n, scan, c, cpu, wall, cpu * 1e6 / c, rss / 1024, rss * 1024 / c, b / 1048576, r, s }'
}

printf '%-8s %-8s %10s %8s %8s %8s %8s %7s %8s %8s %8s\n' recording scan centroids cpu_s wall_s us/cent \
  peak_MB B/cent out_MB read_s search_s
for name in "${wanted[@]}"; do
  [ -n "${args[$name]:-}" ] || { echo "unknown recording $name (sparse p2000 dense big crowding@N[xF])" >&2; exit 2; }
  dir=$(recording "$name")
  centroids=$(($(wc -l <"$dir/trajectory_identification/input/Centroid_input_for_Traj_Ident.txt") - 1))
  indexed=$(best_of "$dir" 0)
  row "$name" indexed "$centroids" "$indexed"
  one=$(best_of "$dir" 0 1)
  row "$name" 1-thread "$centroids" "$one"
  read -r _ wall2 _ <<<"$indexed"
  awk -v w="$wall2" -v c="${one%% *}" \
    'BEGIN { printf "  wall time on two threads / processor time on one: %.2f\n", w / c }' 
  if [[ "$literal" == *" $name "* ]]; then
    keep=$runs/$name.indexed
    rm -rf "$keep"
    cp -r "$dir/trajectory_identification/output" "$keep"
    cp "$dir/console.txt" "$keep/console.txt"
    lit=$(best_of "$dir" 1)
    row "$name" literal "$centroids" "$lit"
    differ=0
    while IFS= read -r f; do
      cmp -s <(mask "$keep/$f") <(mask "$dir/trajectory_identification/output/$f") || { echo "  DIFFERS: $f"; differ=1; }
    done < <(cd "$dir/trajectory_identification/output" && find . -type f | sort)
    cmp -s <(mask "$keep/console.txt") <(mask "$dir/console.txt") || { echo "  DIFFERS: console"; differ=1; }
    awk -v a="${lit%% *}" -v b="${indexed%% *}" -v d="$differ" \
      'BEGIN { printf "  literal / indexed processor time: %.1f; outputs %s\n", a / b, d ? "DIFFER" : "identical" }'
  fi
done
