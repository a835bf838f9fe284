#!/usr/bin/env bash
# Runs every suite: the check that each module (of both ends) uses only lower layers, the C++ tests
# through ctest, the front end's through vitest, then the end-to-end tests of the real program (the
# runner starts an Xvfb for each of its workers). The front end's suite runs once per edition;
# the end-to-end runner picks each test file's edition itself. Every suite runs even when an earlier one
# failed; the script fails if any did. Each suite's time is printed as it ends and again, with the
# total, at the close ("time <suite>: <seconds> s <passed|FAILED>" lines, which
# scripts/ci-two-cores.sh collects). The last line is the end-to-end runner's "N passed, M failed".
set -uo pipefail
build_dir=${1:-build}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.."

status=0
timings=()

now_ms() { date +%s%3N; }
# Seconds with one decimal since the given now_ms reading.
seconds_since() { local ms=$(($(now_ms) - $1)); printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100)); }

# run_suite <name> <command>...: runs the command, records its time and outcome.
run_suite() {
  local name=$1 started outcome=passed
  shift
  started=$(now_ms)
  "$@" || { outcome=FAILED; status=1; }
  timings+=("time $name: $(seconds_since "$started") s $outcome")
  echo "${timings[-1]}"
}

e2e_log=$(mktemp /tmp/brenlo-e2e-log-XXXXXX)
trap 'rm -f "$e2e_log"' EXIT

begun=$(now_ms)
run_suite layers python3 scripts/check-layers.py
# Twice as many ctest jobs as cores: many suites spend much of their time waiting on the processes,
# sockets and time-outs they test, and two jobs left the cores idle for about a quarter of the run.
run_suite ctest ctest --test-dir "$build_dir" --output-on-failure -j "$((jobs * 2))"
run_suite vitest bash -c 'cd ui && npm exec --no -- vitest run'
run_suite vitest-llm bash -c 'cd ui && BRENLO_EDITION=llm npm exec --no -- vitest run'
# As many end-to-end workers as jobs, unless set apart.
export BRENLO_E2E_WORKERS=${BRENLO_E2E_WORKERS:-$jobs}
run_suite e2e bash -o pipefail -c 'node e2e/run.mjs "$1" | tee "$2"' _ "$build_dir" "$e2e_log"

echo "--- suite times ---"
printf '%s\n' "${timings[@]}"
echo "time all suites: $(seconds_since "$begun") s"
tail -n 1 "$e2e_log"
exit $status
