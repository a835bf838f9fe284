#!/usr/bin/env bash
# Times the documents page in the real window: opening a 1 MB note (20,000 lines) in each view,
# to its first screen and to the whole note, and one keystroke in the source and WYSIWYG editors
# on it, each beside the same on a 10 KB note.
# Usage: bench/docs/run.sh [BUILD_DIR] [open|keystroke|pause|set-up] (the second: only those
# figures; set-up, never taken by default, weighs each feature of the source editor's set-up)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "${1:-build}" && pwd)"
cmake --build "$build_dir" --target brenlo-desktop >/dev/null 2>&1 || { echo "building brenlo-desktop failed" >&2; exit 1; }
if [ -n "${DISPLAY:-}" ]; then
  node "$here/docs_bench.mjs" "$build_dir" "${2:-}"
else
  xvfb-run -a -s "-screen 0 1280x800x24" node "$here/docs_bench.mjs" "$build_dir" "${2:-}"
fi
