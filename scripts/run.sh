#!/usr/bin/env bash
# Builds Tarsus and starts it. Installs what is missing first (Debian 12, as root).
# Arguments are passed to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSUS_BUILD_TESTS=OFF
cmake --build "$build"
exec "$build/bin/tarsus" "$@"
