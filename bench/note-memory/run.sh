#!/usr/bin/env bash
# The main page's memory over a long session: opens 300 notes of a generated vault in turn in the
# real window and prints the resident memory of the page's web process after 30 notes, after 300,
# and after a minute at rest; the last line is the memory after 300 over that after 30.
#   Usage: bench/note-memory/run.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "${1:-build}" && pwd)"
cmake --build "$build_dir" --target brenlo-desktop >/dev/null 2>&1 || { echo "building brenlo-desktop failed" >&2; exit 1; }
vault="$(mktemp -d /tmp/brenlo-bench-note-memory-XXXXXX)"
trap 'rm -rf "$vault"' EXIT
rmdir "$vault"
python3 "$here/../corpus/make_vault" --notes 400 --seed 1 --out "$vault" >/dev/null
if [ -n "${DISPLAY:-}" ]; then
  node "$here/note_memory_bench.mjs" "$build_dir" "$vault"
else
  xvfb-run -a -s "-screen 0 1280x800x24" node "$here/note_memory_bench.mjs" "$build_dir" "$vault"
fi
