#!/usr/bin/env bash
# Starts the desktop program from the build folder: the "full" edition, or with "llm" the
# edition with the AI pages.
set -euo pipefail
build_dir=${1:-build}
edition=${2:-full}
cd "$(dirname "$0")/.."
case "$edition" in
  full) exec "$build_dir/brenlo-desktop" ;;
  llm) exec "$build_dir/brenlo-desktop-llm" ;;
  *) echo "unknown edition: $edition (full or llm)" >&2; exit 2 ;;
esac
