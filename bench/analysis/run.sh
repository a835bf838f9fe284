#!/usr/bin/env bash
# Generates a fixed-seed vault of 5,000 notes in a temporary folder and times analyze_vault
# against a plain read of the same notes.  Usage: bench/analysis/run.sh [BUILD_DIR] [NOTES]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="${1:-build}"
notes="${2:-5000}"
vault="$(mktemp -d /tmp/brenlo-bench-vault-XXXXXX)"
trap 'rm -rf "$vault"' EXIT
cmake --build "$build_dir" --target analysis_bench >/dev/null
"$here/../corpus/make_vault" --notes "$notes" --seed 1 --out "$vault/vault"
"$build_dir/analysis_bench" --vault "$vault/vault"
