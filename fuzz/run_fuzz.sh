#!/usr/bin/env bash
# Builds a fuzz target with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (and the array index checks), then runs it in a scratch
# directory holding result/ (in /dev/shm when there is one: the whole run commits its
# result file to disk in every cycle), seeded with fuzz/corpus. New inputs go to the
# scratch corpus; faults are written to fuzz/crashes/<target>/ and the run goes on
# (libFuzzer's fork mode), so that one run collects every fault it meets.
#   fuzz/run_fuzz.sh [seconds] [target]
#     seconds  default 600
#     target   deck_reader_fuzz (default: the deck reader and cell preparation) or
#              whole_run_fuzz (deck to constants: three cycles with the solver)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
target="${2:-deck_reader_fuzz}"
build="$root/build-fuzz"
CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBEMHOM_CHECKED=ON \
  -DBEMHOM_FUZZ=ON -DBEMHOM_SANITIZE=ON -DBEMHOM_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j2 --target "$target"
scratch="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
work="$(mktemp -d "$scratch/bemhom_${target}_XXXXXX")"
crashes="$root/fuzz/crashes/$target"
mkdir -p "$work/result" "$work/corpus" "$crashes"
cd "$work"
echo "fuzzing $target for $seconds s in $work"
"$build/$target" "$work/corpus" "$root/fuzz/corpus" -dict="$root/fuzz/deck.dict" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -artifact_prefix="$crashes/" -print_final_stats=1 2>&1 | tee "$work/fuzz.log" |
  grep -v '^#[0-9]*\s*\(NEW\|REDUCE\|pulse\)' || true
echo "log: $work/fuzz.log"
