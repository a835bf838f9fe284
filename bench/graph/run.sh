#!/usr/bin/env bash
# Times the graph page against the bare canvas library in the real program under Xvfb, on a
# generated vault of 5,000 notes and 20,000 links.  Usage: bench/graph/run.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../.."
build_dir="${1:-build}"
bash scripts/build.sh "$build_dir" "${JOBS:-$(nproc)}" >/dev/null
xvfb-run -a -s "-screen 0 1280x800x24" node bench/graph/bench.mjs "$build_dir"
