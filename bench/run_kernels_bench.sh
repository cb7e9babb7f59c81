#!/usr/bin/env bash
# Builds the kernel benchmark (Release, -O2) in build-bench/ and runs it: time per field
# point of the shared-point forms and of one call per member, closed and regime forms.
# Extra arguments go to the benchmark (e.g. --benchmark_repetitions=5).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_BENCH=ON \
  -DBEMHOM_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j2 --target kernels_bench >/dev/null
"$root/build-bench/kernels_bench" --benchmark_min_time=0.3 "$@"
