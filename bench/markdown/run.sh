#!/usr/bin/env bash
# Rendering of a 1 MB note (2,000 headings, 500 code fences, 200 formulas) in the real window:
# the program's renderMarkdownHtml over a bare markdown-it render of the same text, measured in
# the same page. Last line: "ratio <ours / bare>".
#
#   bench/markdown/run.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build_dir=$(cd "$repo" && mkdir -p "${1:-build}" && cd "${1:-build}" && pwd)

bash "$repo/scripts/build.sh" "$build_dir" "${JOBS:-4}" >/dev/null
out="$build_dir/bench-markdown"
node "$here/bundle.mjs" "$out"
xvfb-run -a -s "-screen 0 1280x800x24" node "$here/bench.mjs" "$build_dir" "$out/page.js"
