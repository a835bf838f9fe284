#!/usr/bin/env bash
# Times the search panel in the real window on a generated vault of 20,000 notes: from the Enter
# that completes a query to the first hits drawn, beside the same query through brenlo-ipc in the
# same run.  Usage: bench/search-panel/run.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "${1:-build}" && pwd)"
cmake --build "$build_dir" --target brenlo-desktop brenlo-ipc >/dev/null 2>&1 || { echo "building the program failed" >&2; exit 1; }
vault="$(mktemp -d /tmp/brenlo-bench-search-panel-XXXXXX)"
trap 'rm -rf "$vault"' EXIT
rmdir "$vault"
python3 "$here/../corpus/make_vault" --notes 20000 --seed 1 --out "$vault" >/dev/null
if [ -n "${DISPLAY:-}" ]; then
  node "$here/panel_bench.mjs" "$build_dir" "$vault"
else
  xvfb-run -a -s "-screen 0 1280x800x24" node "$here/panel_bench.mjs" "$build_dir" "$vault"
fi
