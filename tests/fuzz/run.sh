#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer) in build-fuzz/ and runs each for SECONDS (default 60) on its seed corpus in
# tests/fuzz/corpus/<target>/. Inputs the fuzzer finds new go to a scratch directory, not
# into the repository. A crash, a leak, undefined behaviour, a run over 10 seconds or
# over 2 GB stops the script with a failure; the input that caused it is kept as
# build-fuzz/findings/<target>-crash-... (or -timeout-, -oom-, -leak-).
#
# Usage: tests/fuzz/run.sh [SECONDS]     (environment: JOBS, the build jobs, default 2)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAJID_FUZZ=ON \
  -DTRAJID_TESTS=OFF -DTRAJID_BENCH=OFF "${launcher[@]}" >/dev/null
targets=(free_form_reader parameter_file centroid_list run detection_table tiff_stack png_file)
cmake --build "$build" -j "${JOBS:-2}" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for t in "${targets[@]}"; do
  echo "== fuzz_$t: $seconds s"
  mkdir -p "$scratch/$t"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$PWD/$build/findings/$t-" -print_final_stats=1 \
    "$scratch/$t" "$PWD/tests/fuzz/corpus/$t" 2>"$scratch/$t.log" || {
    tail -n 60 "$scratch/$t.log"
    echo "fuzz_$t: finding, kept in $build/findings/" >&2
    exit 1
  }
  grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$scratch/$t.log" || true
done
echo "fuzzing: no finding"
