#!/usr/bin/env bash
# Builds Tarsus and starts it. Installs what is missing first (Debian 12, as root).
# Arguments are passed to the program. Without any it opens the demo project
# firmware/demo/Demo.tdebug, whose program is the demo firmware of this build
# tree (its path in the project is relative to the project's folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"

build="$root/build/release"
# No console test driver: a stray TARSUS_TEST_CONSOLE must not drive this program.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSUS_BUILD_TESTS=OFF \
  -DTARSUS_TEST_DRIVER=OFF
cmake --build "$build"
if [ $# -gt 0 ]; then
  exec "$build/bin/tarsus" "$@"
fi

demo="$build/firmware/demo_mps2_soft_O0_d5.elf"
if [ ! -f "$demo" ]; then
  echo "run.sh: the demo program $demo was not built (is the arm-none-eabi cross compiler installed?)" >&2
  exit 1
fi
exec "$build/bin/tarsus" "$root/firmware/demo/Demo.tdebug"
