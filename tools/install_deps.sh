#!/usr/bin/env bash
# Installs the Debian packages a build needs, if any is missing.
# Usage: tools/install_deps.sh [extra-package ...]
set -euo pipefail
packages=(cmake g++ ninja-build libgtest-dev libbenchmark-dev libssl-dev "$@")
# command line; run summary (JSON) and the check of its schema in the tests
packages+=(libcli11-dev nlohmann-json3-dev python3-jsonschema)
# particle detection from images: TIFF and PNG files, the pipeline over frames
packages+=(libtiff-dev libpng-dev libtbb-dev)
# clang and libclang-rt-dev (libFuzzer, the sanitizer runtimes) build the fuzz targets.
packages+=(clang libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi
