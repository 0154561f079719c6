#!/usr/bin/env bash
# Builds trajid and make_recording and runs trajid on the bundled example recording in a scratch copy
# (build/example-run), then lists what the run wrote. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
# The same configuration as tools/test.sh, so that the two share one build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRAJID_TESTS=ON
cmake --build build -j "$(nproc)" --target trajid make_recording
rm -rf build/example-run
mkdir -p build/example-run
cp -r examples/work examples/trajectory_identification build/example-run/
cd build/example-run/work
../../app/trajid </dev/null
echo
echo "Output written to build/example-run/trajectory_identification/output:"
ls -R ../trajectory_identification/output
