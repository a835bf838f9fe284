#!/usr/bin/env bash
# Times the note tree in the real window on a vault of 20,000 notes in 2,000 folders: listing
# into the tree and expanding every folder, beside the listing command's own time.
#   Usage: bench/tree/run.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "${1:-build}" && pwd)"
cmake --build "$build_dir" --target brenlo-desktop >/dev/null
if [ -n "${DISPLAY:-}" ]; then
  node "$here/tree_bench.mjs" "$build_dir"
else
  xvfb-run -a -s "-screen 0 1280x800x24" node "$here/tree_bench.mjs" "$build_dir"
fi
