#!/usr/bin/env bash
# Builds trajid and runs the whole test suite: an optimised build, then a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets built with clang,
# each run for 15 seconds on its seed corpus. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
jobs=$(nproc)
# ccache, where installed, serves objects compiled before in any clone of the repository
# (paths taken relative to it)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAJID_TESTS=ON -DTRAJID_WERROR=ON "${launcher[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAJID_SANITIZE=ON -DTRAJID_BENCH=OFF \
  -DTRAJID_TESTS=ON -DTRAJID_WERROR=ON "${launcher[@]}"
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j "$jobs"

JOBS="$jobs" tests/fuzz/run.sh 15
