#!/bin/bash
# Every test this project has, in the order CI runs them:
#   1. the normal build and its ctest suite;
#   2. the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. each libFuzzer target for FUZZ_SECONDS (default 60) from its seed corpus;
#   4. the thread test under valgrind's drd;
#   5. the Windows build (scripts/build-win32.sh) and its suite under wine,
#      the fault sweep among it (one ctest entry for each of its groups).
# Run the fuzzers longer with, for example, FUZZ_SECONDS=3600 scripts/test-all.sh,
# or one target alone: build-fuzz/fuzz_scanner -max_total_time=3600 fuzz/corpus/fuzz_scanner
set -eu
# A failing ctest must stop the script although its output goes through tee.
set -o pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# As many jobs as the machine has cores, up to 8 (the suite's process and
# timing tests are checked at that load); JOBS overrides.
cores=$(nproc)
jobs=${JOBS:-$((cores < 8 ? cores : 8))}
fuzz_seconds=${FUZZ_SECONDS:-60}

step() { printf '\n=== %s (%s)\n' "$1" "$(date +%T)"; }

step "build and test"
cmake -S . -B build >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" | tee "${TMPDIR:-/tmp}/qk-ctest.log"
tests=$(grep -o 'out of [0-9]*' "${TMPDIR:-/tmp}/qk-ctest.log" | grep -o '[0-9]*$')

step "sanitizer build and test"
cmake -S . -B build-san -DQK_SANITIZE=ON >/dev/null
cmake --build build-san -j"$jobs"
# A request for more memory than the process can have answers null, as a
# real heap does, instead of stopping the test (the driver must cope).
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-san --output-on-failure -j"$jobs" | tee "${TMPDIR:-/tmp}/qk-ctest.log"
tests=$((tests + $(grep -o 'out of [0-9]*' "${TMPDIR:-/tmp}/qk-ctest.log" | grep -o '[0-9]*$')))

step "fuzzing, ${fuzz_seconds}s a target"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQK_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in build-fuzz/fuzz_*; do
  name=$(basename "$target")
  # The committed seeds stay as they are; what the run finds goes to a copy.
  mkdir -p "$work/$name"
  cp "$root/fuzz/corpus/$name/"* "$work/$name/"
  # Options may ask for buffers of gigabytes: the allocator says no, as a
  # full heap would, and the driver must cope.
  ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
    "$target" -max_total_time="$fuzz_seconds" -max_len=4096 -malloc_limit_mb=3500 -rss_limit_mb=3500 \
      -artifact_prefix="$work/" -print_final_stats=1 "$work/$name" >"$work/$name.log" 2>&1 || {
    tail -60 "$work/$name.log"
    echo "FAILED: $name"
    exit 1
  }
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$')
  tests=$((tests + 1))
  echo "$name: $runs runs in ${fuzz_seconds}s, corpus $(ls "$root/fuzz/corpus/$name" | wc -l) seeds -> $(ls "$work/$name" | wc -l) inputs"
done

step "threads under drd"
# helgrind 3.19 stops on an internal assertion at pthread_join on i386; drd
# checks the same races.
valgrind --tool=drd --error-exitcode=1 --quiet build/concurrency_test --gtest_filter='Threads.*'

tests=$((tests + 1))

step "Windows build and test under wine"
JOBS=$jobs scripts/build-win32.sh --test | tee "${TMPDIR:-/tmp}/qk-ctest.log"
tests=$((tests + $(grep -o 'out of [0-9]*' "${TMPDIR:-/tmp}/qk-ctest.log" | grep -o '[0-9]*$')))

step "done"
echo "all: $tests passed, 0 failed"
