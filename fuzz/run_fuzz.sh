#!/usr/bin/env bash
# Builds the deck reader fuzzer with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (and the array index checks), then runs it in a scratch
# directory holding result/, seeded with fuzz/corpus. New inputs go to the scratch
# corpus; crashes are written to fuzz/crashes/.
#   fuzz/run_fuzz.sh [seconds]      (default 600)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
build="$root/build-fuzz"
CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBEMHOM_CHECKED=ON \
  -DBEMHOM_FUZZ=ON -DBEMHOM_SANITIZE=ON -DBEMHOM_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j2 --target deck_reader_fuzz
work="$(mktemp -d "${TMPDIR:-/tmp}/bemhom_fuzz_XXXXXX")"
mkdir -p "$work/result" "$work/corpus" "$root/fuzz/crashes"
cd "$work"
echo "fuzzing for $seconds s in $work"
"$build/deck_reader_fuzz" "$work/corpus" "$root/fuzz/corpus" -dict="$root/fuzz/deck.dict" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$root/fuzz/crashes/" -print_final_stats=1 2>&1 | tee "$work/fuzz.log" | grep -v '^#[0-9]*\s*\(NEW\|REDUCE\|pulse\)' || true
echo "log: $work/fuzz.log"
