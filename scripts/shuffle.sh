#!/usr/bin/env bash
# Runs every test program of a build tree with its cases shuffled, once per
# seed, to find cases that depend on the order (state one case leaves for
# another). Not part of CI.
#   scripts/shuffle.sh [--build DIR] [--seeds "1 2 3"] [--jobs N] [ctest -R regex]
# GoogleTest reads the shuffle and the seed from the environment, so ctest runs
# each program as it always does. Logs: <build>/shuffle/seed-<n>.log.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/test"
seeds="1 2 3"
jobs=4
regex=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --seeds) seeds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    *) regex="$1"; shift ;;
  esac
done

mkdir -p "$build/shuffle"
status=0
for seed in $seeds; do
  log="$build/shuffle/seed-$seed.log"
  args=(-LE benchmark -j "$jobs" --output-on-failure)
  [ -n "$regex" ] && args+=(-R "$regex")
  (cd "$build" && GTEST_SHUFFLE=1 GTEST_RANDOM_SEED="$seed" ctest "${args[@]}") >"$log" 2>&1
  rc=$?
  summary=$(grep -E "tests passed|tests failed" "$log" | tail -1)
  echo "seed $seed: ${summary:-no summary} (log $log)"
  if [ $rc -ne 0 ]; then
    status=1
    grep -E "^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)" "$log" | sed 's/^/  /'
    grep -E "^\[  FAILED  \] [A-Za-z_0-9/.]+" "$log" | sort -u | sed 's/^/  /'
  fi
done
exit $status
