#!/usr/bin/env bash
# Cells of bodies in a grid whose points where bodies of different materials meet make the
# stresses singular, run by bemhom (Release build, one thread per run): per mesh A1111H and
# the term of the run's singular-point warning (0 when it warns of none).
#   - a 2 x 2 checkerboard in a unit cell, moduli 10 and 1000 apart (nu 0.3), with 4 to 64
#     uniform divisions per body side, and with sides graded towards the middle point;
#   - a square inclusion 0.4 wide in the middle of a unit cell (3 x 3 bodies), moduli 10
#     apart, stiff and soft, 2 to 32 divisions per side;
#   - COUNT random grids of up to 4 x 4 bodies whose rows (or columns) share a material,
#     against the laminate formulas: the worst error and the number of runs that warn (none
#     should: their points where four bodies meet are regular).
# Usage: bench/singular_points.sh [COUNT]   (default 100)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-100}"
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target bemhom >/dev/null
work="$(mktemp -d /tmp/bemhom-singular-points.XXXXXX)"
trap 'rm -rf "$work"' EXIT
PYTHONPATH="$root/bench" python3 - "$build/bemhom" "$work" "$count" <<'PY'
import concurrent.futures as cf
import os
import random
import sys
from grid_decks import grid_deck, run_deck
from laminate_exact import laminate_constants

bemhom, work, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
jobs = os.cpu_count() or 2


def show(label, runs):
    def one(run):
        k, (xs, ys, mats, n, towards, growth) = run
        rc, c, term, _ = run_deck(bemhom, grid_deck(xs, ys, mats, [n] * (len(xs) - 1), [n] * (len(ys) - 1),
                                                    towards, growth), f"{work}/{label}{k}")
        return n, growth, rc, c.get("A1111H"), term
    with cf.ThreadPoolExecutor(jobs) as ex:
        for n, growth, rc, a, term in ex.map(one, enumerate(runs)):
            grading = "uniform" if growth == 1.0 else f"graded {growth}"
            value = f"{a:.6g}" if a is not None else f"exit {rc}"
            print(f"  {label:22s} n {n:3d} {grading:11s} A1111H {value:>10s}  term {term:.2g}")


for contrast in (10.0, 1000.0):
    a, b = (contrast, 0.3), (1.0, 0.3)
    cell = ([0, 0.5, 1], [0, 0.5, 1], [[a, b], [b, a]])
    runs = [(*cell, n, None, 1.0) for n in (4, 8, 16, 32, 64)]
    runs += [(*cell, n, (0.5, 0.5), q) for n, q in ((16, 1.3), (24, 1.3), (32, 1.3), (32, 1.5), (64, 1.5))]
    print(f"checkerboard, moduli {contrast:g} apart")
    show(f"checkerboard{contrast:g}", runs)
for stiff_inside in (True, False):
    inner, outer = ((10.0, 0.3), (1.0, 0.3)) if stiff_inside else ((1.0, 0.3), (10.0, 0.3))
    cell = ([0, 0.3, 0.7, 1], [0, 0.3, 0.7, 1], [[outer] * 3, [outer, inner, outer], [outer] * 3])
    name = "stiff" if stiff_inside else "soft"
    print(f"{name} inclusion, moduli 10 apart")
    show(f"{name}inclusion", [(*cell, n, None, 1.0) for n in (2, 4, 8, 16, 32)])

swap = {"A1111H": "A2222H", "A2222H": "A1111H", "A1122H": "A2211H", "A2211H": "A1122H", "A1212H": "A1212H"}


def laminate_grid(k):
    r = random.Random(1000 + k)
    nc, nr = r.randint(1, 4), r.randint(1, 4)
    if nc * nr < 2:
        nc = 2
    W = 10 ** r.uniform(-1, 1)
    xs, ys = [0.0], [0.0]
    for _ in range(nc):
        xs.append(xs[-1] + W * 10 ** r.uniform(-0.7, 0))
    for _ in range(nr):
        ys.append(ys[-1] + W * 10 ** r.uniform(-0.7, 0.3))
    columns = r.random() < 0.5
    own = [(10 ** r.uniform(-2, 3), r.choice([0.3, 0.2, 0.45, 0.49, r.uniform(-0.5, 0.49)]))
           for _ in range(nc if columns else nr)]
    mats = [[own[i] if columns else own[j] for i in range(nc)] for j in range(nr)]
    nxs, nys = [r.randint(1, 6) for _ in range(nc)], [r.randint(1, 6) for _ in range(nr)]
    rc, c, term, _ = run_deck(bemhom, grid_deck(xs, ys, mats, nxs, nys), f"{work}/laminate{k}")
    if rc != 0:
        return k, None, term
    if columns:
        layers = [[xs[i + 1] - xs[i], *own[i]] for i in range(nc)]
    else:
        layers = [[ys[j + 1] - ys[j], *own[j]] for j in range(nr)]
    ex = laminate_constants(layers)
    want = {key: ex[swap[key]] if columns else ex[key] for key in swap}
    scale = (ex["A1111H"] * ex["A2222H"]) ** 0.5
    err = max(abs(c[key] - want[key]) / (abs(want[key]) if key in ("A1111H", "A2222H", "A1212H") else scale)
              for key in swap)
    return k, err, term


with cf.ThreadPoolExecutor(jobs) as ex:
    results = list(ex.map(laminate_grid, range(count)))
failed = [k for k, err, _ in results if err is None]
warned = [k for k, _, term in results if term > 0]
worst = max((err, k) for k, err, _ in results if err is not None)
print(f"{count} random laminate grids: {len(failed)} failed, {len(warned)} warned, "
      f"worst error {worst[0]:.2g} (grid {worst[1]})")
PY
