#!/usr/bin/env bash
# Accuracy of unilateral cells against the independent finite element reference
# (../shared/reference/unilateral_fe.json, cells P1 and P2): per cell and mesh, the
# boundary nodes of each body, the wall time of the run and the worst relative error over
# the nine constants (with the constant it belongs to). The meshes are bemhom-cell's
# unilateral family: a uniform base mesh (NX divisions along the width, layer divisions
# in proportion to the thickness) graded geometrically towards the two points where a
# free side part meets a held one, down to an innermost element H0 (relative to the
# smaller cell extent) with ratio Q between neighbours.
# Usage: bench/unilateral_accuracy.sh [REFERENCE_JSON] ["P2 meshes"] ["P1 meshes"]
#   a mesh is NX:H0:Q, e.g. "12:1e-4:1.25 24:1e-5:1.15"
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ref="${1:-$root/../shared/reference/unilateral_fe.json}"
p2="${2:-12:1e-4:1.25 24:1e-5:1.2 30:1e-6:1.2 24:1e-8:1.15 32:1e-10:1.1}"
p1="${3:-12:1e-4:1.25 16:1e-6:1.2 24:1e-8:1.15 32:1e-10:1.1}"
[ -f "$ref" ] || { echo "unilateral_accuracy.sh: no reference file $ref" >&2; exit 1; }
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target bemhom bemhom-cell >/dev/null
work="$(mktemp -d /tmp/bemhom-accuracy.XXXXXX)"
mkdir -p "$work/result"
cd "$work"
run_cell() {  # cell nx h0 q
  python3 - "$ref" "$build" "$@" <<'PY'
import json, os, re, subprocess, sys, time
ref, build, cell, nx, h0, q = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5]), sys.argv[6]
data = json.load(open(ref))
c = data["cells"][cell]
W = c["width"]
H = sum(l[0] for l in c["layers"])
args = [build + "/bemhom-cell", "--width", repr(W), "--nx", str(nx), "--interface", "unilateral",
        "--internal", "none", "--singular-size", repr(h0 * min(W, H)), "--singular-growth", q,
        "--output", "dataacc.txt"]
for k, (h, E, nu) in enumerate(c["layers"]):
    args += ["--layer", str(k + 1), f"{h!r},{E!r},{nu!r},{max(1, round(nx * h / W))}"]
subprocess.run(args, check=True)
nodes = re.findall(r"^\d+ (\d+)$", open("dataacc.txt").read().split("*NNOD")[1].split("*DIM")[0], re.M)
start = time.time()
subprocess.run([build + "/bemhom"], input="dataacc.txt\n", text=True, check=True, stdout=subprocess.DEVNULL,
               env=dict(os.environ, BEMHOM_FULL_DIGITS="1"))
seconds = time.time() - start
got = dict(re.findall(r"(\w+) = +(\S+)", open("result/homogacc.txt.full").read()))
errors = {k: abs(float(got[k]) - v["value"]) / abs(v["value"]) for k, v in data["constants"][cell].items()}
worst = max(errors, key=errors.get)
coupling = abs(float(got["A1122H"]) - float(got["A2211H"])) / abs(float(got["A1122H"]))
print(f"{cell}  nx {nx:3d}  h0 {h0:7.0e}  q {q:5s}  nodes/body {'/'.join(nodes):15s}  "
      f"time {seconds:7.2f} s  worst {errors[worst]:.2e} ({worst})  |A1122H-A2211H| {coupling:.1e}")
PY
}
echo "Constants are read with all their digits (result/homogacc.txt.full, BEMHOM_FULL_DIGITS)."
for mesh in $p2; do IFS=: read -r nx h0 q <<<"$mesh"; run_cell P2 "$nx" "$h0" "$q"; done
for mesh in $p1; do IFS=: read -r nx h0 q <<<"$mesh"; run_cell P1 "$nx" "$h0" "$q"; done
