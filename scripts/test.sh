#!/usr/bin/env bash
# Runs every suite: the C++ tests through ctest, then the front end's through vitest.
set -euo pipefail
build_dir=${1:-build}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.."
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
(cd ui && npm exec --no -- vitest run)
