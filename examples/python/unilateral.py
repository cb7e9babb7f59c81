#!/usr/bin/python3
"""A unilateral cell from Python: converge its constants, draw its deformed boundary, write
ParaView files.

    /usr/bin/python3 examples/python/unilateral.py [--out DIR] [--tol T] [--bin-dir BUILD]

Three layers, the right side of layer 1 and the left side of layer 3 free. The refinement
study (bemhom-converge, with a loose tolerance so that it takes a few seconds) keeps its
meshes in DIR/study; the finest mesh is then run once more for its fields. Writes
DIR/deformed.png (with matplotlib) and DIR/paraview/unilateral.pvd.
"""

import argparse
import sys
from pathlib import Path

import bemhom


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="unilateral-out", help="output folder (default %(default)s)")
    parser.add_argument("--tol", type=float, default=1e-2, help="relative error sought (default %(default)s)")
    parser.add_argument("--bin-dir", default=None, help="folder of the bemhom programs "
                        "(default: $BEMHOM_BIN_DIR, else the PATH)")
    parser.add_argument("--case", type=int, default=3, choices=(1, 2, 3), help="load case drawn (default 3, shear)")
    args = parser.parse_args()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)

    cell = bemhom.Cell(interface="unilateral", nx=4,
                       layers=[bemhom.Layer(1.0, E=1.0, nu=0.3), bemhom.Layer(1.0, E=5.0, nu=0.3),
                               bemhom.Layer(1.0, E=1.0, nu=0.3)])
    try:
        study = bemhom.converge(cell, tol=args.tol, keep=out / "study", bin_dir=args.bin_dir, frame=False)
    except bemhom.BemhomError as e:
        sys.exit(f"unilateral.py: the study failed ({e.program}, status {e.status}): {e}")
    print(f"{'converged' if study.converged else 'not converged'} after {len(study.levels)} meshes")
    for name in bemhom.CONSTANT_NAMES:
        print(f"  {name:7s} {study.constants[name]:.6g}  (rel. error {study.errors[name]:.1e})")

    # The finest mesh of the study, run again for its fields.
    finest = max(study.levels, key=lambda level: sum(level["nodes_per_body"]))
    result = bemhom.run(Path(finest["folder"]) / "datacell.txt", bin_dir=args.bin_dir)
    for line in result.warnings:
        print(line)
    pvd = result.to_vtk(out / "paraview", name="unilateral")
    print(f"ParaView files: {pvd} (apply Warp By Vector to 'u')")

    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no picture")
        return
    bodies = result.fields[args.case]
    size = max(abs(b.nodes).max() for b in bodies.values())
    largest = max(abs(b.u).max() for b in bodies.values())
    scale = 0.1 * size / largest if largest > 0 else 1.0
    fig, ax = plt.subplots(figsize=(5, 6))
    for number, body in sorted(bodies.items()):
        closed = list(range(len(body.nodes))) + [0]
        x = body.nodes[closed]
        ax.plot(x[:, 0], x[:, 1], color="0.7", lw=0.8)
        d = x + scale * body.u[closed]
        ax.plot(d[:, 0], d[:, 1], lw=1.2, label=f"body {number} (E = {result.materials[number - 1][0]:g})")
    ax.set_aspect("equal")
    ax.set_title(f"load case {args.case}, displacements x {scale:.3g}")
    ax.legend(loc="best", fontsize=8)
    fig.savefig(out / "deformed.png", dpi=120, bbox_inches="tight")
    print(f"picture: {out / 'deformed.png'}")


if __name__ == "__main__":
    main()
