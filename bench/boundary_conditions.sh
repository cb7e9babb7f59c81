#!/usr/bin/env bash
# The four conditions on the cell boundary (*MIXED, *PERIODIC, *KINEMATIC, *STATIC), run by
# bemhom (Release build) on single meshes, with the whole tensor read from
# result/homog<name>.json:
#   - a homogeneous body under every condition against its plane-strain stiffness (by hand:
#     C11 = C22 = lambda + 2 G, C12 = lambda, C33 = G), largest error over C11;
#   - laminates of three and five layers and three columns side by side under periodic
#     conditions against the laminate formulas (laminate_exact.py), largest error over the
#     largest entry;
#   - Hill's hierarchy on COUNT random grids of bodies: the smallest eigenvalue of the
#     symmetric parts of Voigt - C_kinematic, C_kinematic - C_periodic, C_periodic -
#     C_static and C_static - Reuss, over the largest entry (>= 0 where it holds);
#   - the checkerboard G1 of ../shared/reference (W = H = 1, E = 10 and 1, nu = 0.3), 16
#     divisions per block side graded 1.15 towards both ends of every side (all block
#     corners are points where blocks meet), under all four conditions against the
#     finite element reference, if that file is there (REFERENCE=path to override);
#   - the wall time of the periodic run against the mixed run of the same deck (best of 3,
#     default thread count), on the G1 mesh and on a 3 x 3 grid of 24 divisions per side.
# Usage: bench/boundary_conditions.sh [COUNT]   (default 12)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-12}"
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target bemhom >/dev/null
work="$(mktemp -d /tmp/bemhom-boundary-conditions.XXXXXX)"
trap 'rm -rf "$work"' EXIT
reference="${REFERENCE:-$root/../shared/reference/periodic_fe.json}"
echo "machine: $(uname -n), $(nproc) cores"
PYTHONPATH="$root/bench" /usr/bin/python3 - "$build/bemhom" "$work" "$count" "$reference" <<'PY'
import json
import os
import random
import subprocess
import sys
import time

import numpy as np
from grid_decks import grid_deck
from laminate_exact import laminate_constants

bemhom, work, count, reference = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
MODES = ("mixed", "kinematic", "periodic", "static")


def with_mode(deck, mode):
    return deck.replace("*LAYERED\n", "*LAYERED\n*" + mode.upper() + "\n", 1)


def run(deck, mode, folder, threads="1"):
    """Exit status, the JSON tensor file (or None) and the wall time of one run."""
    os.makedirs(os.path.join(folder, "result"), exist_ok=True)
    with open(os.path.join(folder, "datacell.txt"), "w") as f:
        f.write(with_mode(deck, mode))
    env = dict(os.environ)
    if threads is not None:
        env["BEMHOM_THREADS"] = threads
    start = time.perf_counter()
    p = subprocess.run([bemhom], input="datacell.txt\n", cwd=folder, capture_output=True, text=True, env=env)
    wall = time.perf_counter() - start
    try:
        with open(os.path.join(folder, "result", "homogcell.txt.json")) as f:
            tensor = json.load(f)
    except FileNotFoundError:
        tensor = None
    return p.returncode, tensor, wall


def stiffness(tensor):
    return np.array(tensor["stiffness"], dtype=float)


def min_eig(a, b):
    d = a - b
    return np.linalg.eigvalsh(0.5 * (d + d.T)).min() / np.abs(a).max()


# Homogeneous body.
E, nu = 2.0, 0.3
G, lam = E / (2 * (1 + nu)), E * nu / ((1 + nu) * (1 - 2 * nu))
exact = np.array([[lam + 2 * G, lam, 0], [lam, lam + 2 * G, 0], [0, 0, G]])
print("homogeneous unit square, E = 2, nu = 0.3, 8 divisions per side: largest error / C11")
for mode in MODES:
    rc, t, _ = run(grid_deck([0, 1], [0, 1], [[(E, nu)]], [8], [8]), mode, f"{work}/body-{mode}")
    print(f"  {mode:10s} " + (f"{np.abs(stiffness(t) - exact).max() / exact[0, 0]:.2e}" if t else f"exit {rc}"))

# Laminates under periodic conditions.
print("laminates under periodic conditions, 8 divisions per body side: largest error / largest entry")
laminates = {
    "three layers": [(0.3, 10.0, 0.3), (0.4, 1.0, 0.3), (0.3, 4.0, 0.2)],
    "five layers": [(0.2, 50.0, 0.25), (0.1, 1.0, 0.4), (0.3, 8.0, 0.3), (0.15, 2.0, 0.35), (0.25, 20.0, 0.2)],
    "three columns": [(0.3, 10.0, 0.3), (0.5, 1.0, 0.4), (0.2, 40.0, 0.25)],
}
for name, layers in laminates.items():
    bounds = [0.0]
    for h, _, _ in layers:
        bounds.append(bounds[-1] + h)
    c = laminate_constants(layers)
    want = np.array([[c["A1111H"], c["A1122H"], 0], [c["A2211H"], c["A2222H"], 0], [0, 0, c["A1212H"]]])
    if name.endswith("columns"):
        deck = grid_deck(bounds, [0, 1.3], [[(E_, nu_) for _, E_, nu_ in layers]], [8] * len(layers), [8])
        want = want[[1, 0, 2]][:, [1, 0, 2]]
    else:
        deck = grid_deck([0, 1.1], bounds, [[(E_, nu_)] for _, E_, nu_ in layers], [8], [8] * len(layers))
    rc, t, _ = run(deck, "periodic", f"{work}/lam-{len(bounds)}-{name[-7:]}")
    print(f"  {name:14s} " + (f"{np.abs(stiffness(t) - want).max() / np.abs(want).max():.2e}" if t else f"exit {rc}"))

# Hierarchy on random grids.
print(f"Hill's hierarchy on {count} random grids (2 or 3 bodies a way, E in [1, 20], nu in [0.2, 0.4],"
      " 8 divisions per body side): smallest eigenvalue of the difference / largest entry")
print("  grid                     V-K        K-P        P-S        S-R")
rng = random.Random(28)
worst = [np.inf] * 4
for k in range(count):
    nc, nr = rng.choice((2, 3)), rng.choice((2, 3))
    xs = sorted([0.0, 1.0] + [rng.uniform(0.2, 0.8) for _ in range(nc - 1)])
    ys = sorted([0.0, 1.0] + [rng.uniform(0.2, 0.8) for _ in range(nr - 1)])
    mats = [[(round(rng.uniform(1, 20), 3), round(rng.uniform(0.2, 0.4), 3)) for _ in range(nc)] for _ in range(nr)]
    deck = grid_deck(xs, ys, mats, [8] * nc, [8] * nr)
    c = {}
    for mode in ("kinematic", "periodic", "static"):
        rc, t, _ = run(deck, mode, f"{work}/grid{k}-{mode}")
        c[mode] = t
    if any(t is None for t in c.values()):
        print(f"  grid {k}: a run failed")
        continue
    v, r = np.array(c["periodic"]["voigt"]), np.array(c["periodic"]["reuss"])
    K, P, S = (stiffness(c[m]) for m in ("kinematic", "periodic", "static"))
    e = [min_eig(v, K), min_eig(K, P), min_eig(P, S), min_eig(S, r)]
    worst = [min(a, b) for a, b in zip(worst, e)]
    print(f"  {nc} x {nr} grid {k:2d}            " + " ".join(f"{x:10.3e}" for x in e))
print("  worst                    " + " ".join(f"{x:10.3e}" for x in worst))

# The checkerboard G1, graded towards every block corner.
def graded_side(n, q):
    # n elements growing by q from both ends towards the middle.
    half = [q ** i for i in range((n + 1) // 2)]
    w = half + half[::-1][(n % 2):]
    total, c = sum(w), [0.0]
    for x in w:
        c.append(c[-1] + x / total)
    return c


def checkerboard_deck(n, q):
    a, b = (10.0, 0.3), (1.0, 0.3)
    deck = grid_deck([0, 0.5, 1], [0, 0.5, 1], [[a, b], [b, a]], [n, n], [n, n])
    f = graded_side(n, q)
    # Move the nodes along every block side onto the graded fractions: grid_deck writes
    # every node with a division count of 1 after the corners, so the node lines are
    # rewritten here.
    lines, out, i = deck.split("\n"), [], 0
    while i < len(lines):
        out.append(lines[i])
        if lines[i] == "*NODE":
            body = int(lines[i + 1]); out.append(lines[i + 1]); i += 2
            j, k = (body - 1) % 2, (body - 1) // 2
            x0, y0 = 0.5 * j, 0.5 * k
            corners = [(x0, y0), (x0 + 0.5, y0), (x0 + 0.5, y0 + 0.5), (x0, y0 + 0.5)]
            pts = []
            for s in range(4):
                p0, p1 = corners[s], corners[(s + 1) % 4]
                pts += [(p0[0] + (p1[0] - p0[0]) * t, p0[1] + (p1[1] - p0[1]) * t) for t in f[:-1]]
            recs = []
            while lines[i] != "0":
                recs.append(lines[i]); i += 1
            # corner records: node x y, count; then closing record; then 1 / node x y pairs
            new = []
            for c_ in range(4):
                node = c_ * n
                new += [f"{node + 1} {pts[node][0]!r} {pts[node][1]!r}", str(n)]
            new.append(f"{4 * n + 1} {pts[0][0]!r} {pts[0][1]!r}")
            for m in range(1, 4 * n):
                new += ["1", f"{m + 1} {pts[m][0]!r} {pts[m][1]!r}"]
            out += new
            out.append("0"); i += 1
            continue
        i += 1
    return "\n".join(out)


g1 = checkerboard_deck(16, 1.15)
ref = None
if os.path.exists(reference):
    with open(reference) as f:
        ref = json.load(f)["cells"]["G1"]["conditions"]
print("checkerboard G1, 16 divisions per block side graded 1.15 towards both ends (one mesh):")
print("  conditions  C11        C22        C12        C33        C13        C31       |C - C_ref| / max|C_ref|")
times = {}
for mode in MODES:
    rc, t, _ = run(g1, mode, f"{work}/g1-{mode}")
    if t is None:
        print(f"  {mode:10s} exit {rc}")
        continue
    c = stiffness(t)
    err = ""
    if ref is not None:
        cr = np.array(ref[mode]["stiffness"])
        err = f"{np.abs(c - cr).max() / np.abs(cr).max():.2e}"
    print(f"  {mode:10s} " + " ".join(f"{x:10.6f}" for x in (c[0, 0], c[1, 1], c[0, 1], c[2, 2], c[0, 2], c[2, 0]))
          + f"  {err}")
    if ref is not None:
        cr = np.array(ref[mode]["stiffness"])
        print(f"  {'reference':10s} " + " ".join(f"{x:10.6f}" for x in (cr[0, 0], cr[1, 1], cr[0, 1], cr[2, 2],
                                                                          cr[0, 2], cr[2, 0])))

# Cost of the periodic run against the mixed run.
print("wall time, best of 3 runs, default thread count:")
grid = grid_deck([0, 0.3, 0.7, 1], [0, 0.4, 0.6, 1], [[(10, 0.3), (1, 0.3), (5, 0.25)], [(1, 0.3), (10, 0.3), (2, 0.35)],
                                                     [(3, 0.3), (1, 0.2), (10, 0.3)]], [24] * 3, [24] * 3)
for name, deck in (("G1 graded", g1), ("3 x 3 grid, 24 per side", grid)):
    best = {}
    for mode in ("mixed", "periodic", "kinematic", "static"):
        best[mode] = min(run(deck, mode, f"{work}/time-{mode}", threads=None)[2] for _ in range(3))
    print(f"  {name:24s} " + ", ".join(f"{m} {best[m]:.2f} s" for m in best) +
          f"; periodic / mixed {best['periodic'] / best['mixed']:.2f}")
PY
