#!/usr/bin/env bash
# Times the mind-map page in the real window: loading a map of 2,000 topics and one keystroke
# while editing a topic's text, each beside the same on a map of 20 topics.
#   Usage: bench/mindmap/run.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "${1:-build}" && pwd)"
cmake --build "$build_dir" --target brenlo-desktop >/dev/null 2>&1 || { echo "building brenlo-desktop failed" >&2; exit 1; }
if [ -n "${DISPLAY:-}" ]; then
  node "$here/mindmap_bench.mjs" "$build_dir"
else
  xvfb-run -a -s "-screen 0 1280x800x24" node "$here/mindmap_bench.mjs" "$build_dir"
fi
