#!/usr/bin/env bash
# Measures a start of the program, each edition on its first page (the full edition's documents
# page with no note open, the AI edition's home page): the processor time its processes spend
# until that page is shown and the processes are idle, the wall time to the page, and then the
# first note opened after the start.
#   Usage: bench/startup/run.sh [BUILD_DIR] [STARTS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "${1:-build}" && pwd)"
cmake --build "$build_dir" --target brenlo-desktop brenlo-desktop-llm >/dev/null 2>&1 || { echo "building the program failed" >&2; exit 1; }
if [ -n "${DISPLAY:-}" ]; then
  node "$here/startup_bench.mjs" "$build_dir" "${2:-}"
else
  xvfb-run -a -s "-screen 0 1280x800x24" node "$here/startup_bench.mjs" "$build_dir" "${2:-}"
fi
