#!/usr/bin/env bash
# Assembly benchmark: seconds per cycle of BuildSystem for three-layer cells with 100,
# 400 and 1000 boundary nodes per body, the bare kernel evaluations it needs, and their
# ratio (goal: at most 1.3); then the same construction for cells whose vertical sides
# are graded towards the layer corners down to 1e-6 of their length (elements close to
# nodes against their length: the graded rules of the element integration). Release
# build in build-bench. Each benchmark runs three times; the tables take the fastest run
# (wall and CPU time; the machine may be shared).
# Usage: bench/run_assembly_bench.sh [extra Google Benchmark options]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_BENCH=ON -DBEMHOM_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target assembly_bench >/dev/null
out="$(mktemp /tmp/assembly_bench.XXXXXX.json)"
"$build/assembly_bench" --benchmark_repetitions=3 --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 - "$out" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
t = {}
for r in runs:
    if r.get("run_type", "iteration") != "iteration":
        continue
    name, n = r["name"].split("/")[:2]
    scale = {"s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}[r["time_unit"]]
    key = (name, int(n))
    t[key] = min(t.get(key, float("inf")), r["real_time"] * scale)
    c = ("cpu",) + key
    t[c] = min(t.get(c, float("inf")), r["cpu_time"] * scale)
print()
print("%10s %14s %14s %8s" % ("nodes/body", "cycle_s", "kernels_s", "ratio"))
for n in sorted({k[1] for k in t if k[0] != "cpu"}):
    a, k = t.get(("BM_BuildSystem", n)), t.get(("BM_BareKernels", n))
    if a and k:
        print("%10d %14.3f %14.3f %8.3f" % (n, a, k, a / k))
graded = sorted(k[1] for k in t if k[0] == "BM_BuildSystemGraded")
if graded:
    print()
    print("%10s %14s %14s" % ("graded", "cycle_s", "cycle_cpu_s"))
    for n in graded:
        print("%10d %14.3f %14.3f" % (n, t[("BM_BuildSystemGraded", n)], t[("cpu", "BM_BuildSystemGraded", n)]))
PY
rm -f "$out"
