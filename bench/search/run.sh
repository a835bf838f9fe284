#!/usr/bin/env bash
# The search benchmark in one command:
#   bench/search/run.sh [small|large|both] [names]     (default: small, every figure)
# small: 5,000 notes of about 20 MB; large: 20,000 notes of about 200 MB. Each vault also holds two
# notes over 32 MiB and three that are not UTF-8. Vaults are generated (fixed seed) under $BENCH_DIR
# (default /tmp/brenlo-search-bench) for each run, since a run edits some notes; the configuration
# goes to a temporary folder. "names" times only the names search, which edits nothing, so its
# vault is kept for the next run. Not part of `make test`.
set -euo pipefail
cd "$(dirname "$0")/../.."
size=${1:-small}
only=${2:-}
[ -z "$only" ] || [ "$only" = names ] || { echo "usage: $0 [small|large|both] [names]"; exit 2; }
build=${BUILD_DIR:-build-bench}
bench_dir=${BENCH_DIR:-/tmp/brenlo-search-bench}
command -v rg >/dev/null || { echo "ripgrep (rg) is needed: scripts/install-deps.sh installs it"; exit 1; }

# A build folder configured already keeps its own settings (its test targets too), only Release.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j4 --target search_bench >/dev/null

config_home=$(mktemp -d)
trap 'rm -rf "$config_home"' EXIT
run() {
  local notes=$1 mb=$2 vault="$bench_dir/vault-$1"
  if [ ! -f "$vault/.complete" ]; then
    rm -rf "$vault"
    python3 bench/search/make_search_vault --notes "$notes" --mb "$mb" --seed 1 --out "$vault"
    touch "$vault/.complete"
  fi
  if [ "$only" = names ]; then
    XDG_CONFIG_HOME="$config_home" "$build/search_bench" --names "$vault"
    return
  fi
  # The run edits notes (the update figures): the next run writes the vault anew.
  rm -f "$vault/.complete"
  XDG_CONFIG_HOME="$config_home" "$build/search_bench" "$vault"
}
case "$size" in
  small) run 5000 20 ;;
  large) run 20000 200 ;;
  both) run 5000 20; run 20000 200 ;;
  *) echo "usage: $0 [small|large|both] [names]"; exit 2 ;;
esac
