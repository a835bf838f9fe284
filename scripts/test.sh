#!/usr/bin/env bash
# Runs every suite: the C++ tests through ctest, the front end's through vitest, then the
# end-to-end tests of the real program under Xvfb. The front end's suite runs once per edition;
# the end-to-end runner picks each test file's edition itself. Every suite runs even when an earlier one
# failed; the script fails if any did. The last line is the end-to-end runner's "N passed, M failed".
set -uo pipefail
build_dir=${1:-build}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.."
status=0
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" || status=1
(cd ui && npm exec --no -- vitest run) || status=1
(cd ui && BRENLO_EDITION=llm npm exec --no -- vitest run) || status=1
xvfb-run -a -s "-screen 0 1280x800x24" node e2e/run.mjs "$build_dir" || status=1
exit $status
