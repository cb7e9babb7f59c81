"""Shared pieces of the tests of the Python package: the folder of the programs under test,
the exact constants of a laminate, and the programs run by hand beside the package."""

import os
import subprocess
from pathlib import Path

import pytest


@pytest.fixture(scope="session")
def bin_dir():
    folder = os.environ.get("BEMHOM_BIN_DIR")
    if not folder or not (Path(folder) / "bemhom").is_file():
        pytest.fail("BEMHOM_BIN_DIR must name the folder of the built bemhom programs")
    return folder


def laminate_exact(layers):
    """The plane-strain constants of bonded layers (thickness, E, nu) stacked along x2.

    The strain e11 and the tractions s22, s12 are the same in every layer; e22 and the
    shear strain vary from layer to layer with the mean prescribed. With the layer's
    Lame constants (lam, mu), M = lam + 2 mu and the volume fractions f:
      mean e22 = sum f (s22 - lam e11) / M      -> A2222 = 1 / sum(f / M),
                                                   A2211 = A2222 sum(f lam / M);
      s11 = M e11 + lam e22 = (M - lam^2/M) e11 + (lam / M) s22
                                                -> A1111 = sum f (M - lam^2/M) + A2211^2 / A2222;
      mean shear strain = s12 sum(f / mu)       -> A1212 = 1 / sum(f / mu).
    The engineering constants are those of the program: E11 = D / A2222, E22 = D / A1111
    with D = A1111 A2222 - A1122 A2211, v12 = A1122 / A2222, G12 = A1212.
    """
    total = sum(h for h, _, _ in layers)
    s_m = s_lm = s_4 = s_mu = 0.0
    for h, E, nu in layers:
        f = h / total
        lam = E * nu / ((1 + nu) * (1 - 2 * nu))
        mu = E / (2 * (1 + nu))
        M = lam + 2 * mu
        s_m += f / M
        s_lm += f * lam / M
        s_4 += f * (M - lam * lam / M)
        s_mu += f / mu
    a22 = 1 / s_m
    a21 = a22 * s_lm
    a11 = s_4 + a21 * a21 / a22
    g = 1 / s_mu
    d = a11 * a22 - a21 * a21
    return {"A1111H": a11, "A1122H": a21, "A2211H": a21, "A2222H": a22, "A1212H": g,
            "E11": d / a22, "E22": d / a11, "v12": a21 / a22, "G12": g}


def assert_constants(got, want, rel):
    for name, value in want.items():
        assert abs(got[name] - value) <= rel * abs(value), f"{name}: {got[name]!r} against {value!r}"


def run_deck(bin_dir, deck_text, folder, deck_name="datacell.txt", env=None):
    """Runs bemhom itself on a deck written into `folder` (bemhom DECK, every progress
    line); returns (exit status, console)."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / deck_name).write_text(deck_text)
    done = subprocess.run([str(Path(bin_dir) / "bemhom"), deck_name], cwd=folder, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


def run_directly(bin_dir, program, args, folder):
    """Runs one of the programs itself; returns (exit status, its last non-blank line,
    standard error before standard output)."""
    done = subprocess.run([str(Path(bin_dir) / program)] + list(args), cwd=folder,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = [l.strip() for text in (done.stderr, done.stdout) for l in reversed(text.splitlines()) if l.strip()]
    return done.returncode, (lines[0] if lines else "")


# The exit status of a usage error in every command (docs/commands.md), also of a cell
# bemhom-cell cannot build and of a bad study table.
USAGE = 64
