#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs all tests, then the threading tests under ThreadSanitizer, then each
# fuzz target for a few seconds. Installs what is missing first (Debian 12,
# as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DTARSUS_SANITIZE=address,undefined
cmake --build "$build"
(cd "$build" && ctest -LE benchmark -j"$(nproc)" --output-on-failure)

# The tests of the engine's threads once more under ThreadSanitizer, in a
# second tree that builds only the targets labelled "tsan".
tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DTARSUS_SANITIZE=thread
cmake --build "$tsan" --target tsan_tests
(cd "$tsan" && TSAN_OPTIONS="suppressions=$root/tests/support/tsan.supp halt_on_error=1" \
  ctest -L tsan -LE benchmark -j"$(nproc)" --output-on-failure)

"$root/scripts/fuzz.sh" --seconds "${TARSUS_FUZZ_SECONDS:-5}"
