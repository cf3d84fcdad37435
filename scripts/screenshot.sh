#!/usr/bin/env bash
# Makes docs/first-run.png (or the PNG named by the first argument): the
# picture of a first run, the demo project halted at main after Debug.Start,
# as a newcomer sees it. The program runs under a virtual X server
# (xvfb-run) with settings of its own, driven by its console test driver,
# whose "#grab" takes the picture; the demo project is copied to a
# temporary folder first, so that no window layout of an earlier session
# (its user file) shows. Builds as run.sh does, but with the console test
# driver, in a tree of its own: run.sh's program never has the driver.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/first-run.png}")
"$root/scripts/setup-deps.sh"

build="$root/build/screenshot"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSUS_BUILD_TESTS=OFF \
  -DTARSUS_TEST_DRIVER=ON
cmake --build "$build"
if [ ! -f "$build/firmware/demo_mps2_soft_O0_d5.elf" ]; then
  echo "screenshot.sh: the demo program was not built (is the arm-none-eabi cross compiler installed?)" >&2
  exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The repository's layout as the project sees it: its folder two levels
# below the root, the build tree at build/release.
mkdir -p "$tmp/tarsus/firmware/demo" "$tmp/tarsus/build"
cp "$root/firmware/demo/Demo.tdebug" "$tmp/tarsus/firmware/demo/"
ln -s "$build" "$tmp/tarsus/build/release"

cat >"$tmp/console.txt" <<END
Debug.Start
#wait halted
#grab $out
Debug.Stop
END
mkdir -p "$(dirname "$out")"
export XDG_CONFIG_HOME="$tmp/config"
unset QT_QPA_PLATFORM
TARSUS_TEST_CONSOLE="$tmp/console.txt" xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/bin/tarsus" "$tmp/tarsus/firmware/demo/Demo.tdebug"
echo "screenshot.sh: wrote $out"
