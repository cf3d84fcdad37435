#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a while:
#   scripts/fuzz.sh [--seconds N] [--tree DIR] [target...]
# Without --tree they build in build/fuzz, where everything is instrumented
# for them at -O1 (for long runs); --tree runs the targets a clang sanitizer
# tree already built beside its tests (what test.sh does).
# Crashes are kept under <tree>/crashes/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=5
tree=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --tree) tree="$2"; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

if [ -n "$tree" ]; then
  build=$(cd "$tree" && pwd)
  if [ ! -s "$build/fuzzers.txt" ]; then
    echo "fuzz: $build has no fuzz targets (a clang tree with AddressSanitizer builds them)"
    exit 1
  fi
else
  build="$root/build/fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSUS_FUZZ=ON -DTARSUS_BUILD_TESTS=OFF -DTARSUS_USE_PCH=OFF >/dev/null
  if [ ! -s "$build/fuzzers.txt" ]; then
    echo "fuzz: no fuzz targets yet"
    exit 0
  fi
fi
cmake --build "$build" --target fuzzers

status=0
while read -r name seeds; do
  [ -n "$name" ] || continue
  if [ ${#targets[@]} -gt 0 ] && [[ ! " ${targets[*]} " == *" $name "* ]]; then
    continue
  fi
  corpus="$build/corpus/$name"
  crashes="$build/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  # Seed files or folders named by the target, copied once.
  IFS=',' read -ra seed_list <<< "${seeds:-}"
  for s in "${seed_list[@]}"; do
    [ -e "$s" ] && cp -r "$s" "$corpus/" 2>/dev/null || true
  done
  # Inputs that once crashed the target are replayed first, every run.
  if [ -d "$root/tests/fuzz/regressions/$name" ]; then
    cp "$root/tests/fuzz/regressions/$name"/* "$corpus/" 2>/dev/null || true
  fi
  echo "fuzz: $name for ${seconds}s"
  # A fixed seed keeps a run repeatable; set TARSUS_FUZZ_SEED=0 for a random one.
  if ! "$build/fuzz/$name" -seed="${TARSUS_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
       -print_final_stats=0 -artifact_prefix="$crashes/" "$corpus" >"$build/$name.log" 2>&1; then
    echo "fuzz: $name FAILED, see $build/$name.log"
    tail -40 "$build/$name.log"
    status=1
  fi
done < "$build/fuzzers.txt"
exit $status
