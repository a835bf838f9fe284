#!/usr/bin/env bash
# Checks WYSIWYG edits over every Markdown file of the front end's packages (their READMEs and
# docs, all sizes, and notes of the shapes READMEs hold that are hardest to keep) in the real
# window: each edit saved must change the file by that edit only, and every note must stay
# unchanged through the four views. The end-to-end suite checks a part of them. With "tables",
# a character typed in the header row and the first body row of every table of the Markdown files
# under the packages and /usr/share/doc that hold pipe tables.
# Usage: bench/wysiwyg_source/run.sh [BUILD_DIR] [COUNT] [tables] (COUNT files picked evenly by
# size; all when absent or 0)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "${1:-build}" && pwd)"
cmake --build "$build_dir" --target brenlo-desktop >/dev/null 2>&1 || { echo "building brenlo-desktop failed" >&2; exit 1; }
if [ -n "${DISPLAY:-}" ]; then
  node "$here/check.mjs" "$build_dir" "${2:-0}" "${3:-}"
else
  xvfb-run -a -s "-screen 0 1280x800x24" node "$here/check.mjs" "$build_dir" "${2:-0}" "${3:-}"
fi
