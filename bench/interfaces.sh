#!/usr/bin/env bash
# Spring interfaces (*INTERFACE) in layered cells, run by bemhom (Release build), against
# the closed form of the spring laminate: eps11 common to all layers, sigma22 and
# sigma12 common to all layers, and each interface adding its opening sigma22 / kn and
# its slip sigma12 / kt to the mean strain over the cell height H:
#   SB = sum h_i / M_i + sum 1 / kn_j,  SA = sum h_i lambda_i / M_i,
#   SC = sum h_i (M_i - lambda_i^2 / M_i),  SG = sum h_i / G_i + sum 1 / kt_j,
#   C2222 = H / SB,  C1122 = C2211 = SA / SB,  C1111 = (SC + SA^2 / SB) / H,  C1212 = H / SG.
# Table 1: three and five layers under the mixed and periodic conditions, every interface
# with kn = kt = f E / H (E the stiffest layer's modulus) for f from 1e-3 to 1e6; the
# largest relative error over C1111, C1122, C2211, C2222 and C1212 of the JSON tensor.
# Table 2: the stiff limit, three layers, mixed conditions: C - C_bonded (the bonded run
# of the same mesh) for f = 1e1 .. 1e7, and (C - C_bonded) f, which tends to a constant
# when the difference falls like 1/k.
# Table 3: a staggered periodic cell of bricks (one material, E = 10, nu = 0.3): two rows of
# height 0.5 in the period W = 2, a free vertical face (kn = kt = 0, a gap of zero width)
# at x1 = 0.5 in the lower row and at x1 = 1.5 in the upper one, the rows bonded; uniform
# meshes refined by 2, under the kinematic, periodic and static conditions (Hill's order
# C_kinematic >= C_periodic >= C_static), with the asymmetry |C1122 - C2211| / C1111. No
# reference: the gap ends are crack tips, and the constants converge like the element size.
# Usage: bench/interfaces.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target bemhom bemhom-cell >/dev/null
work="$(mktemp -d /tmp/bemhom-interfaces.XXXXXX)"
trap 'rm -rf "$work"' EXIT
echo "machine: $(uname -n), $(nproc) cores"
/usr/bin/python3 - "$build" "$work" <<'PY'
import json
import os
import subprocess
import sys

build, work = sys.argv[1], sys.argv[2]
THREE = [(0.3, 10.0, 0.25, 3), (0.4, 1.0, 0.35, 3), (0.3, 5.0, 0.2, 3)]
FIVE = [(0.2, 4.0, 0.3, 2), (0.5, 1.0, 0.45, 3), (0.3, 20.0, 0.2, 2), (0.4, 2.0, 0.33, 3), (0.6, 8.0, 0.1, 3)]
NAMES = ("A1111H", "A1122H", "A2211H", "A2222H", "A1212H")


def closed_form(layers, springs):
    H = SA = SB = SC = SG = 0.0
    for h, E, nu, _ in layers:
        G = E / (2 * (1 + nu))
        lam = 2 * G * nu / (1 - 2 * nu)
        M = lam + 2 * G
        H += h; SA += h * lam / M; SB += h / M; SC += h * (M - lam * lam / M); SG += h / G
    for kn, kt in springs:
        SB += 1.0 / kn
        SG += 1.0 / kt
    return {"A1111H": (SC + SA * SA / SB) / H, "A1122H": SA / SB, "A2211H": SA / SB,
            "A2222H": H / SB, "A1212H": H / SG}


def run(layers, springs, periodic, width=1.0):
    args = [os.path.join(build, "bemhom-cell"), "--width", repr(width), "--nx", "3", "--internal", "none",
            "--layers", str(len(layers))]
    for k, (h, E, nu, n) in enumerate(layers, 1):
        args += ["--layer", str(k), "%r,%r,%r,%d" % (h, E, nu, n)]
    for k, (kn, kt) in enumerate(springs, 1):
        args += ["--interface-stiffness", "%d,%r,%r" % (k, kn, kt)]
    deck = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    if periodic:
        deck = deck.replace("*LAYERED\n", "*LAYERED\n*PERIODIC\n", 1)
    os.makedirs(os.path.join(work, "result"), exist_ok=True)
    with open(os.path.join(work, "datacell.txt"), "w") as f:
        f.write(deck)
    p = subprocess.run([os.path.join(build, "bemhom")], input="datacell.txt\n", cwd=work, capture_output=True,
                       text=True)
    if p.returncode != 0:
        return None
    with open(os.path.join(work, "result", "homogcell.txt.json")) as f:
        return json.load(f)["constants"]


def scale(layers):
    return max(l[1] for l in layers) / sum(l[0] for l in layers)


print("Table 1: largest relative error against the closed form (kn = kt = f E/H on every interface)")
print("%-8s %-9s %10s %12s %12s" % ("layers", "condition", "f", "error", "C2222/C2222_bonded"))
worst = 0.0
for name, layers, width in (("three", THREE, 1.0), ("five", FIVE, 2.0)):
    bonded = closed_form(layers, [])
    for periodic in (False, True):
        for e in range(-3, 7):
            f = 10.0 ** e
            k = f * scale(layers)
            springs = [(k, k)] * (len(layers) - 1)
            got = run(layers, springs, periodic, width)
            exact = closed_form(layers, springs)
            if got is None:
                print("%-8s %-9s %10.0e %12s" % (name, "periodic" if periodic else "mixed", f, "FAILED"))
                worst = float("inf")
                continue
            err = max(abs(got[q] - exact[q]) / abs(exact[q]) for q in NAMES)
            worst = max(worst, err)
            print("%-8s %-9s %10.0e %12.2e %12.4e" % (name, "periodic" if periodic else "mixed", f, err,
                                                     exact["A2222H"] / bonded["A2222H"]))
print("largest error: %.2e (%s 5e-5)" % (worst, "within" if worst <= 5e-5 else "NOT within"))
print()
print("Table 2: stiff limit, three layers, mixed: C_bonded - C (same mesh), and times f")
base = run(THREE, [], False)
print("%10s %14s %14s %14s %14s" % ("f", "dC2222", "dC2222 f", "dC1212", "dC1212 f"))
for e in range(1, 8):
    f = 10.0 ** e
    k = f * scale(THREE)
    got = run(THREE, [(k, k)] * 2, False)
    d22 = base["A2222H"] - got["A2222H"]
    d12 = base["A1212H"] - got["A1212H"]
    print("%10.0e %14.6e %14.6e %14.6e %14.6e" % (f, d22, d22 * f, d12, d12 * f))
print()
print("Table 3: staggered periodic bricks with free gaps, uniform meshes")
sys.path.insert(0, os.path.join(os.path.dirname(build), "bench"))
from grid_decks import grid_deck
print("%4s %-10s %10s %10s %10s %10s" % ("mesh", "condition", "C1111", "C2222", "C1212", "asymmetry"))
for m in (1, 2, 4, 8, 16):
    deck = grid_deck([0, 0.5, 1.5, 2], [0, 0.5, 1.0], [[(10.0, 0.3)] * 3] * 2, [2 * m, 4 * m, 2 * m], [2 * m, 2 * m])
    deck += "*INTERFACE\n1 2 0 0\n5 6 0 0\n"
    for mode in ("KINEMATIC", "PERIODIC", "STATIC"):
        with open(os.path.join(work, "datacell.txt"), "w") as f:
            f.write(deck.replace("*LAYERED\n", "*LAYERED\n*" + mode + "\n", 1))
        p = subprocess.run([os.path.join(build, "bemhom")], input="datacell.txt\n", cwd=work, capture_output=True,
                           text=True)
        if p.returncode != 0:
            print("%4d %-10s FAILED (status %d)" % (m, mode.lower(), p.returncode))
            continue
        with open(os.path.join(work, "result", "homogcell.txt.json")) as f:
            c = json.load(f)["stiffness"]
        print("%4d %-10s %10.5f %10.5f %10.5f %10.2e" % (m, mode.lower(), c[0][0], c[1][1], c[2][2],
                                                        abs(c[0][1] - c[1][0]) / c[0][0]))
PY
