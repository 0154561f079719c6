#!/usr/bin/env bash
# Measures the particle detection on rendered recordings: for every particle diameter and
# noise-to-signal ratio, make_recording --images renders a recording (512 x 512 16-bit
# frames, a TIFF stack), trajid --init --from-images turns it into a run directory with
# the detections table (diameter and threshold found by the program) and
# tools/score_detections scores the table against the truth (separated particles).
# Prints one row per regime: recall, precision, RMS error per axis (x and y together) and
# in 2-D (pixels), pixel-locking index, processor milliseconds per megapixel of the whole
# --init (user + system: reading the stack, detecting, writing the run directory and the
# table, fitting the search values), of detect_images alone (reading, detecting, writing
# the table), wall time and peak memory of the --init, the diameter found.
# Not part of the test suite.
#
# Usage: bench/detection.sh
#   DIAMETERS  (3 5 7)   NSRS (0.05 0.2)   FRAMES (200)   FIELD (512)
#   SPACING    mean distance between particles in diameters (5): FIELD^2 / (SPACING d)^2
#              particles, the same crowding at every diameter
#   THREADS    detect_images --threads (0: every core; trajid --init takes every core)
#   REPEAT     detection runs per regime, the fastest shown (3): other load on the machine
#              only ever adds time
#   TRAJID_BUILD_DIR  build directory (build); recordings are kept in $TRAJID_BUILD_DIR/detection-runs
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TRAJID_BUILD_DIR:-build}
cmake --build "$build" --target make_recording detect_images trajid >/dev/null
runs=$(realpath "$build")/detection-runs
mkdir -p "$runs"
frames=${FRAMES:-200}
spacing=${SPACING:-5}
field=${FIELD:-512}
threads=${THREADS:-0}
megapixels=$(python3 -c "print($field * $field * $frames / 1e6)")
printf "%-5s %-5s %9s %7s %9s %8s %8s %8s %9s %9s %8s %8s %6s\n" d nsr particles recall precision rms_axis rms_2d locking \
  "init_ms/MP" "det_ms/MP" wall_s peak_MB d_est
for d in ${DIAMETERS:-3 5 7}; do
  particles=$(python3 -c "print(round($field * $field / ($spacing * $d) ** 2))")
  for nsr in ${NSRS:-0.05 0.2}; do
    dir=$runs/d${d}_n${nsr}_f${frames}_p${particles}_s${field}
    [ -f "$dir/images.tif" ] || "$build/tools/make_recording" "$dir" --particles "$particles" --frames "$frames" \
      --field "$field" "$field" --images --spot-diameter "$d" --nsr "$nsr" --seed 7 >/dev/null
    best="" det=""
    for ((run = 0; run < ${REPEAT:-3}; ++run)); do
      rm -rf "$dir/run" "$dir/detections.csv"
      /usr/bin/time -f "%U %S %e %M" -o "$dir/time.txt" "$build/app/trajid" --init "$dir/run" \
        --from-images "$dir/images.tif" --detections-csv "$dir/detections.csv" >"$dir/detect.txt"
      read -r u s w k <"$dir/time.txt"
      if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $u + $s < $user + $sys else 1)"; then
        user=$u sys=$s wall=$w kb=$k best=1
      fi
      /usr/bin/time -f "%U %S" -o "$dir/time.txt" "$build/tools/detect_images" "$dir/images.tif" \
        --detections-csv "$dir/detections_alone.csv" --threads "$threads" --quiet >/dev/null
      read -r u s <"$dir/time.txt"
      if [ -z "$det" ] || python3 -c "import sys; sys.exit(0 if $u + $s < $det else 1)"; then
        det=$(python3 -c "print($u + $s)")
      fi
    done
    d_est=$(sed -n 's/^diameter: \([0-9.]*\).*/\1/p' "$dir/detect.txt")
    score=$(tools/score_detections "$dir/truth_positions.csv" "$dir/detections.csv" --diameter "$d" --field "$field" "$field")
    recall=$(sed -n 's/^recall *//p' <<<"$score")
    precision=$(sed -n 's/^precision *//p' <<<"$score")
    rms=$(sed -n 's/^rms *\([0-9.]*\) px.*/\1/p' <<<"$score")
    locking=$(sed -n 's/^locking *\([0-9.inf]*\).*/\1/p' <<<"$score")
    axis=$(python3 -c "print(f'{$rms / 2 ** 0.5:.4f}')")
    cpu=$(python3 -c "print(f'{1000 * ($user + $sys) / $megapixels:.2f}')")
    det_cpu=$(python3 -c "print(f'{1000 * $det / $megapixels:.2f}')")
    printf "%-5s %-5s %9s %7s %9s %8s %8s %8s %9s %9s %8s %8.1f %6s\n" "$d" "$nsr" "$particles" "$recall" "$precision" "$axis" \
      "$rms" "$locking" "$cpu" "$det_cpu" "$wall" "$(python3 -c "print($kb / 1024)")" "$d_est"
  done
done
