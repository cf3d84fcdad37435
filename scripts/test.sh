#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang) and runs all tests, then the threading tests under
# ThreadSanitizer, then each fuzz target for a few seconds. Installs what is
# missing first (Debian 12, as root). Ends with the count of test cases run,
# failed and skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"

# Every tool the tests compare with is installed above: a test that would
# skip for want of one fails instead, so that no check is lost unseen.
export TARSUS_TESTS_REQUIRE_TOOLS=1

cores=$(nproc)
# Many programs wait on the simulated target, QEMU, gdb or a virtual
# display: more of them than cores keep the cores busy.
test_jobs=$((cores + 2))
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
status=0

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja "${clang[@]}" \
  -DCMAKE_BUILD_TYPE=Debug -DTARSUS_SANITIZE=address,undefined
cmake --build "$build"
results="$build/test-results"
rm -rf "$results"
(cd "$build" && GTEST_OUTPUT="xml:$results/" \
  ctest -LE benchmark -j"$test_jobs" --output-on-failure) || status=1

# The tests of the engine's threads once more under ThreadSanitizer, in a
# second tree that builds only the targets labelled "tsan" and takes the
# first tree's firmware.
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja "${clang[@]}" \
  -DCMAKE_BUILD_TYPE=Debug -DTARSUS_SANITIZE=thread -DTARSUS_PREBUILT_FIRMWARE="$build/firmware"
cmake --build "$tsan" --target tsan_tests
tsan_results="$tsan/test-results"
rm -rf "$tsan_results"
(cd "$tsan" && GTEST_OUTPUT="xml:$tsan_results/" \
  TSAN_OPTIONS="suppressions=$root/tests/support/tsan.supp halt_on_error=1" \
  ctest -L tsan -LE benchmark -j"$test_jobs" --output-on-failure) || status=1

# The fuzz targets the first tree built beside its tests.
"$root/scripts/fuzz.sh" --tree "$build" --seconds "${TARSUS_FUZZ_SECONDS:-5}" || status=1

# The count over all programs. The only skips allowed are those that cannot
# apply to this build or machine whatever is installed.
python3 "$root/scripts/test-summary.py" --strict \
  --allow-skip 'this build has no leak checker' \
  --allow-skip 'the typewriter font here, .* is fixed-pitch' \
  --allow-skip 'gdb puts no argument of fib in a register' \
  --tree "$build" --ctest-args "-LE benchmark" "$results" \
  --tree "$tsan" --ctest-args "-L tsan -LE benchmark" "$tsan_results" || status=1
exit $status
