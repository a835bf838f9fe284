#!/usr/bin/env bash
# Starts the desktop program from the build folder.
set -euo pipefail
build_dir=${1:-build}
cd "$(dirname "$0")/.."
exec "$build_dir/brenlo-desktop"
