"""Decks of cells of rectangular bodies in a grid, for the bench scripts.

Body (i, j) spans [xs[i], xs[i+1]] x [ys[j], ys[j+1]] and has the material mats[j][i] =
(Young modulus, Poisson ratio); bodies are numbered row by row from the lower-left, every
node list starts at the body's lower-left corner and runs counter-clockwise with the corners
as its first four records. Column i has nxs[i] divisions along x1 and row j nys[j] along
x2, so the nodes of neighbours coincide. With `towards` = (x, y) and `growth` > 1 every side
that ends at that point is graded geometrically towards it (smallest element there).
"""
import os
import re
import subprocess


def _fractions(n, growth, towards_start):
    w = [growth ** i for i in range(n)]
    total, c = sum(w), [0.0]
    for x in w:
        c.append(c[-1] + x / total)
    return c if towards_start else [1 - x for x in reversed(c)]


def grid_deck(xs, ys, mats, nxs, nys, towards=None, growth=1.0):
    nc, nr = len(xs) - 1, len(ys) - 1
    body = lambda i, j: j * nc + i + 1
    lines = ["Grid of bodies", "*NEL", str(nc * nr), "*NNOD"]
    for j in range(nr):
        for i in range(nc):
            lines.append(f"{body(i, j)} {2 * nxs[i] + 2 * nys[j]}")
    lines += ["*DIM", "2"]
    for j in range(nr):
        for i in range(nc):
            a, b = nxs[i], nys[j]
            corners = [(xs[i], ys[j]), (xs[i + 1], ys[j]), (xs[i + 1], ys[j + 1]), (xs[i], ys[j + 1])]
            nodes = []
            for side, n in enumerate((a, b, a, b)):
                p0, p1 = corners[side], corners[(side + 1) % 4]
                if towards is not None and p0 == towards:
                    f = _fractions(n, growth, True)
                elif towards is not None and p1 == towards:
                    f = _fractions(n, growth, False)
                else:
                    f = [k / n for k in range(n + 1)]
                nodes += [(p0[0] + (p1[0] - p0[0]) * t, p0[1] + (p1[1] - p0[1]) * t) for t in f[:-1]]
            lines += ["*NODE", str(body(i, j))]
            # The corners first (with the uniform divisions), then every node.
            for k, node in enumerate((0, a, a + b, 2 * a + b)):
                lines += [f"{node + 1} {nodes[node][0]!r} {nodes[node][1]!r}", str((a, b, a, b)[k])]
            lines.append(f"{2 * a + 2 * b + 1} {nodes[0][0]!r} {nodes[0][1]!r}")
            for k in range(1, len(nodes)):
                lines += ["1", f"{k + 1} {nodes[k][0]!r} {nodes[k][1]!r}"]
            lines.append("0")
    lines += ["*NINTERNAL", "0 0 0", "*LAYERED"]
    for j in range(nr):
        for i in range(nc):
            a, b = nxs[i], nys[j]
            if i + 1 < nc:
                a2 = nxs[i + 1]
                lines += ["*CONTACT", f"{body(i, j)} {body(i + 1, j)}",
                          f"{a + 1} {a + b + 1} {2 * a2 + 2 * b + 1} {2 * a2 + b + 1}", "0 0 0 0"]
            if j + 1 < nr:
                lines += ["*CONTACT", f"{body(i, j)} {body(i, j + 1)}", f"{a + b + 1} {2 * a + b + 1} {a + 1} 1",
                          "0 0 0 0"]
    lines.append("*MATERIAL")
    for j in range(nr):
        for i in range(nc):
            E, nu = mats[j][i]
            lines.append(f"{body(i, j)} {nu!r} {E!r}")
    return "\n".join(lines) + "\n"


def run_deck(bemhom, text, folder):
    """Runs bemhom on the deck in `folder`; returns (exit status, constants with all their
    digits, the term of the singular-point warning or 0, the console)."""
    os.makedirs(os.path.join(folder, "result"), exist_ok=True)
    with open(os.path.join(folder, "datacell.txt"), "w") as f:
        f.write(text)
    env = dict(os.environ, BEMHOM_FULL_DIGITS="1", BEMHOM_THREADS="1")
    p = subprocess.run([bemhom], input="datacell.txt\n", cwd=folder, capture_output=True, text=True, env=env)
    constants = {}
    try:
        with open(os.path.join(folder, "result", "homogcell.txt.full")) as f:
            for line in f:
                m = re.match(r"\s*(\w+)\s*=\s*(\S+)", line)
                if m:
                    constants[m.group(1)] = float(m.group(2))
    except FileNotFoundError:
        pass
    m = re.search(r"that term is still about (\S+) of", p.stdout)
    return p.returncode, constants, float(m.group(1)) if m else 0.0, p.stdout
