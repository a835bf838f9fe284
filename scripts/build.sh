#!/usr/bin/env bash
# Configures (once) and builds the whole program into the given folder.
set -euo pipefail
build_dir=${1:-build}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.."
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build_dir" -j "$jobs"
