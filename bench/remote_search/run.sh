#!/usr/bin/env bash
# The remote search benchmark: a fixed-seed vault of 2,000 notes (plus one large note) served by
# the remote service double, searched once in a fresh process, which rebuilds the project's index
# copy in the foreground. Prints the first search's time and the process's peak memory against
# its bound (twice the largest note plus the store's working set); last line `ratio <peak/bound>`.
#   bench/remote_search/run.sh [BUILD_DIR] [NOTES]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="${1:-build}"
notes="${2:-2000}"
cmake --build "$build_dir" -j4 --target remote_search_bench >/dev/null
work="$(mktemp -d /tmp/brenlo-remote-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
"$here/../corpus/make_vault" --notes "$notes" --seed 1 --out "$work/vault"
XDG_CONFIG_HOME="$work/config" HOME="$work/home" "$build_dir/remote_search_bench" "$work/vault"
