#!/usr/bin/env bash
# The refinement study (bemhom-converge) on the unilateral cells of the independent
# finite element reference (../shared/reference/unilateral_fe.json, P1 and P2) and on a
# layered cell (exact values from the laminate formulas): per run the levels computed,
# the wall time and the CPU time (user + sys of the whole study, bemhom included), the
# exit status, the load average of the machine at its end, and per constant the value,
# the estimated relative error, the true one and their ratio (estimate / true).
# Usage: bench/converge_reference.sh [REFERENCE_JSON] [TOL] ["P2 base"] ["P1 base"]
#   a base mesh is NX:H0:Q (divisions along the width, innermost element relative to the
#   smaller cell extent, growth ratio); default "8:1e-5:2" and "6:1e-5:2", the
#   grading the study starts from when none is given
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ref="$(cd "$(dirname "${1:-$root/../shared/reference/unilateral_fe.json}")" && pwd)/$(basename "${1:-unilateral_fe.json}")"
tol="${2:-1e-3}"
p2="${3:-8:1e-5:2}"
p1="${4:-6:1e-5:2}"
[ -f "$ref" ] || { echo "converge_reference.sh: no reference file $ref" >&2; exit 1; }
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target bemhom bemhom-cell bemhom-converge >/dev/null
work="$(mktemp -d /tmp/bemhom-converge-bench.XXXXXX)"
cd "$work"
PYTHONPATH="$root/bench" python3 - "$ref" "$build" "$tol" "$p2" "$p1" <<'PY'
import json, resource, subprocess, sys, time
from laminate_exact import laminate_constants
ref, build, tol, p2, p1 = sys.argv[1:6]
data = json.load(open(ref))

def study(label, W, layers, unilateral, base, reference):
    nx, h0, q = base.split(":")
    H = sum(l[0] for l in layers)
    args = [build + "/bemhom-converge", "--width", repr(W), "--nx", nx, "--internal", "none",
            "--tol", tol, "--json", "study.json"]
    for k, (h, E, nu) in enumerate(layers):
        args += ["--layer", str(k + 1), f"{h!r},{E!r},{nu!r},{max(1, round(int(nx) * h / W))}"]
    if unilateral:
        args += ["--interface", "unilateral", "--singular-size", repr(float(h0) * min(W, H)),
                 "--singular-growth", q]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.time()
    status = subprocess.run(args, stdout=subprocess.DEVNULL).returncode
    wall = time.time() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    s = json.load(open("study.json"))
    # The machine may be shared: the load average beside the times.
    load = open("/proc/loadavg").read().split()[0]
    print(f"{label}: {len(s['levels'])} levels, wall {wall:.1f} s, cpu {cpu:.1f} s, exit {status}, load {load}")
    for name, v in s["final"].items():
        want = reference[name]
        true = abs(v["value"] - want) / abs(want)
        est = v["rel_error"]
        ratio = "" if est is None or true == 0 else f"{est / true:8.1f}"
        est_text = "    n/a" if est is None else f"{est:8.1e}"
        print(f"  {name:7s} {v['value']:12.6g} estimated {est_text} true {true:8.1e} {ratio}")

for cell, base in (("P2", p2), ("P1", p1)):
    c = data["cells"][cell]
    study(cell, c["width"], c["layers"], True, base,
          {k: v["value"] for k, v in data["constants"][cell].items()})
layers = [[0.4, 50.0, 0.25], [0.3, 2.0, 0.45], [0.5, 20.0, 0.3]]
study("layered", 2.0, layers, False, "6:0:1", laminate_constants(layers))
PY
