#!/usr/bin/env bash
# Opening a 20 MB, 500-page shared PDF in an annotation window of the real program, from the
# window's start to its first rendered page, over pdf.js opening and rendering the same bytes read
# from a local file in the same window, both in the page that has drawn pages before and in a fresh
# page of the window; then a fast scroll through the whole document, counting the pages that hold
# a rendering. Each run prints where the window's time went (window creation,
# page load, first page drawn); the window is also timed
# from the click that opens it. Last line: "ratio <ours from the window's start / pdf.js>".
#
#   bench/pdfannot/run.sh [BUILD_DIR]      (DISPLAY set: runs on that display)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build_dir=$(cd "$repo" && mkdir -p "${1:-build}" && cd "${1:-build}" && pwd)

bash "$repo/scripts/build.sh" "$build_dir" "${JOBS:-4}" >/dev/null
# On the display given by DISPLAY, else on a display of its own.
if [ -n "${DISPLAY:-}" ]; then
  node "$here/bench.mjs" "$build_dir"
else
  xvfb-run -a -s "-screen 0 1280x800x24" node "$here/bench.mjs" "$build_dir"
fi
