#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs all tests, then each fuzz target for a few seconds. Installs what is
# missing first (Debian 12, as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DTARSUS_SANITIZE=address,undefined
cmake --build "$build"
(cd "$build" && ctest -LE benchmark -j"$(nproc)" --output-on-failure)

"$root/scripts/fuzz.sh" --seconds "${TARSUS_FUZZ_SECONDS:-5}"
