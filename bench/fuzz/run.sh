#!/usr/bin/env bash
# Fuzzes one reader for a while with the coverage-guided driver, under the address and
# undefined-behaviour sanitizers and the standard library's checks. Not part of `make test`.
#
#   bench/fuzz/run.sh <target> <seconds> [BUILD_DIR]
#
# Targets: front_matter, link_extractor, search_query, zip_reader, mobi_reader, ole_container,
# rtf_reader. Starts from bench/fuzz/corpus/<target>; what gained coverage and any finding go to
# <BUILD_DIR>/fuzz-work/<target> (a finding is crash-<pid> or timeout-<pid>; replay it with
# `<BUILD_DIR>/fuzz_<target> 0 <dir> <folder holding it>`). Exits non-zero on a finding.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,11p' "$0"
  exit 2
fi
target="$1"
seconds="$2"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build_dir="${3:-$root/build-fuzz}"
jobs="${FUZZ_BUILD_JOBS:-4}"

# The project's packages, then the sanitizer runtimes of the compiler the back end is built with.
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/install-deps.sh" libasan8 libubsan1

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DBRENLO_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="$sanitizers -D_GLIBCXX_ASSERTIONS" -DCMAKE_C_FLAGS="$sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" "${launcher[@]}" >/dev/null
fi
cmake --build "$build_dir" --target "fuzz_$target" -j "$jobs"

work="$build_dir/fuzz-work/$target"
mkdir -p "$work"
# Allocations above 2 GiB and leaks are findings too. Every finding in an input ends in abort(),
# which the driver catches to save the input first. Leaks are looked for by the driver once the time
# is up and the counts are printed, not at exit, where the libraries' own exit handlers run.
export ASAN_OPTIONS="max_allocation_size_mb=2048:allocator_may_return_null=0:detect_leaks=1:leak_check_at_exit=0:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:abort_on_error=1:${UBSAN_OPTIONS:-}"
nice -n 10 "$build_dir/fuzz_$target" "$seconds" "$work" "$here/corpus/$target" "$work/queue"
