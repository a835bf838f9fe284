#!/usr/bin/env bash
# What a small CI machine sees: clones this checkout's HEAD into a temporary folder and runs
# `make test` there on two cores (0 and 1), with every other core kept busy and the compiler cache
# off, then prints the time of each phase: the set-up (packages), the build, each suite, each
# end-to-end worker and file, and the total. Uncommitted changes are not in
# the clone. Fails when `make test` fails. With --all-cores, `make test` uses every core instead, and
# every core also runs a busy loop: a machine loaded to the full. With --beside-e2e CHECKOUT, the
# other cores run CHECKOUT's end-to-end suite (built already) in a loop instead of busy loops, one
# worker per core: neighbours that use memory and the display as well as cores. Its runs' last
# lines and failed tests are printed with the figures.
#   scripts/ci-two-cores.sh [--all-cores | --beside-e2e CHECKOUT]
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/brenlo-ci-XXXXXX)
load_pids=()
run_on=(taskset -c 0,1)
first_busy_core=2
where="cores 0-1"
beside_e2e=""
if [ "${1:-}" = --all-cores ]; then
  run_on=()
  first_busy_core=0
  where="every core"
elif [ "${1:-}" = --beside-e2e ]; then
  beside_e2e=$(cd "${2:?--beside-e2e needs a checkout}" && pwd) || exit 1
fi

# The busy cores and the clone go away however the run ends.
stop() {
  local pid
  for pid in "${load_pids[@]}"; do kill -- "$pid" 2>/dev/null; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

now_ms() { date +%s%3N; }
seconds_since() { local ms=$(($(now_ms) - $1)); printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100)); }

git clone --quiet --no-hardlinks "$repo" "$work/brenlo" || exit 1
git -C "$work/brenlo" checkout --quiet --detach "$(git -C "$repo" rev-parse HEAD)" || exit 1

cores=$(nproc --all)
if [ -n "$beside_e2e" ]; then
  # The loop runs in a process group of its own, so that stop() ends its programs with it.
  (cd "$beside_e2e" && exec setsid bash -c 'n=0; while :; do n=$((n + 1)); BRENLO_E2E_WORKERS=$3 taskset -c "$2" node e2e/run.mjs build > "$1/neighbour-$n.log" 2>&1; echo "neighbour run $n: $(tail -n 1 "$1/neighbour-$n.log")" >> "$1/neighbours.log"; done' \
    _ "$work" "$first_busy_core-$((cores - 1))" "$((cores - first_busy_core))" < /dev/null > /dev/null 2>&1) &
  load_pids+=(-$!)
  load="cores $first_busy_core-$((cores - 1)) running the end-to-end suite of $beside_e2e in a loop"
else
  for ((core = first_busy_core; core < cores; core++)); do
    taskset -c "$core" yes >/dev/null &
    load_pids+=($!)
  done
  load="${#load_pids[@]} cores busy"
fi
echo "Testing $(git -C "$repo" rev-parse --short HEAD) on $where, $load, no compiler cache"

export CCACHE_DISABLE=1
begun=$(now_ms)
"${run_on[@]}" make -C "$work/brenlo" deps
build_status=$?
setup_time=$(seconds_since "$begun")
if [ $build_status -eq 0 ]; then
  build_begun=$(now_ms)
  "${run_on[@]}" make -C "$work/brenlo" build
  build_status=$?
  build_time=$(seconds_since "$build_begun")
fi
test_status=1
if [ $build_status -eq 0 ]; then
  "${run_on[@]}" make -C "$work/brenlo" test 2>&1 | tee "$work/test.log"
  test_status=${PIPESTATUS[0]}
fi

echo "--- figures ($where) ---"
echo "time set-up (packages): $setup_time s"
echo "time build: ${build_time:-0} s"
sed -n '/^--- suite times ---$/,/^time all suites/{/^time /p}' "$work/test.log" 2>/dev/null
# The end-to-end suite's workers, then its files, longest first.
grep -E '^time (worker|e2e on) ' "$work/test.log" 2>/dev/null
grep -E '^time [^ ]+\.test\.mjs: ' "$work/test.log" 2>/dev/null | sort -t: -k2 -rn
echo "time total: $(seconds_since "$begun") s"
if [ -f "$work/neighbours.log" ]; then
  cat "$work/neighbours.log"
  # Which of the neighbour's tests failed, since its logs go with the clone.
  grep -h '^FAIL ' "$work"/neighbour-*.log 2>/dev/null | cut -c1-400
fi
if [ $build_status -ne 0 ] || [ "$test_status" -ne 0 ]; then
  echo "run on $where FAILED"
  exit 1
fi
echo "run on $where passed"
