"""Cells described in Python, written as decks by bemhom-cell.

A Cell holds the options of bemhom-cell; its deck is always written by bemhom-cell itself
(there is one deck writer), and the same options are the base of bemhom-converge and
bemhom-sweep.
"""

import math
import os
import threading
from dataclasses import dataclass, field
from pathlib import Path
from typing import List, Optional, Sequence

from ._programs import execute, find_program

INTERFACES = ("layered", "unilateral")
INTERNAL_MODES = ("none", "central", "grid")
# The conditions on the cell boundary and the deck keyword of each; "mixed", the
# program's own, is what a deck without a keyword takes.
BOUNDARY_CONDITIONS = {"mixed": None, "periodic": "*PERIODIC", "kinematic": "*KINEMATIC", "static": "*STATIC"}


@dataclass(frozen=True)
class Material:
    """An isotropic material: Young modulus E and Poisson ratio nu (-1 < nu <= 0.5)."""

    E: float
    nu: float

    @property
    def shear_modulus(self):
        return self.E / (2.0 * (1.0 + self.nu))


@dataclass(frozen=True)
class Layer:
    """One layer of a cell: thickness h, its material and n divisions across it.

    ``Layer(0.3, E=10, nu=0.3)`` or ``Layer(0.3, material=Material(10, 0.3), n=8)``."""

    h: float = 1.0
    E: Optional[float] = None
    nu: Optional[float] = None
    n: int = 4
    material: Optional[Material] = None

    def __post_init__(self):
        if self.material is None:
            object.__setattr__(self, "material",
                               Material(1.0 if self.E is None else self.E, 0.3 if self.nu is None else self.nu))
        elif self.E is not None or self.nu is not None:
            raise ValueError("Layer: give either material= or E= and nu=, not both")
        object.__setattr__(self, "E", self.material.E)
        object.__setattr__(self, "nu", self.material.nu)

    def option(self):
        return f"{_number(self.h)},{_number(self.E)},{_number(self.nu)},{int(self.n)}"


def _number(v):
    """A value as bemhom-cell reads it, with all its digits."""
    if isinstance(v, bool):
        raise TypeError("a number was expected, not a bool")
    if isinstance(v, int):
        return str(v)
    return repr(float(v))


@dataclass
class Cell:
    """A cell of layers stacked along x2 (layer 1 at the bottom), as bemhom-cell makes it.

    width, nx: the cell width and its divisions (shared by all layers); layers: the Layer
    list, bottom first; interface: "layered" or "unilateral" (three layers, the right side
    of layer 1 and the left side of layer 3 free); internal: "none", "central" or "grid";
    grade: largest/smallest element towards the corners and interface ends;
    singular_size, singular_growth: the grading of a unilateral cell towards its two
    singular points; bc: the conditions on the cell boundary, "mixed" (the program's own,
    the default), "periodic", "kinematic" or "static": the deck gets the keyword line
    (*PERIODIC, ...) after the lines bemhom-cell writes; options: further bemhom-cell
    options, passed as they are (for options of a newer bemhom-cell).
    """

    layers: List[Layer] = field(default_factory=lambda: [Layer(), Layer(), Layer()])
    width: float = 1.0
    nx: int = 4
    interface: str = "layered"
    internal: str = "central"
    grade: Optional[float] = None
    singular_size: Optional[float] = None
    singular_growth: Optional[float] = None
    bc: Optional[str] = None
    options: Sequence[str] = ()

    def __post_init__(self):
        if not self.layers:
            raise ValueError("Cell: at least one layer")
        self.layers = [l if isinstance(l, Layer) else Layer(*l) for l in self.layers]
        if self.interface not in INTERFACES:
            raise ValueError(f"Cell: interface {self.interface!r}, expected one of {', '.join(INTERFACES)}")
        if self.internal not in INTERNAL_MODES:
            raise ValueError(f"Cell: internal {self.internal!r}, expected one of {', '.join(INTERNAL_MODES)}")
        if self.bc is not None and self.bc not in BOUNDARY_CONDITIONS:
            raise ValueError(f"Cell: bc {self.bc!r}, expected one of {', '.join(BOUNDARY_CONDITIONS)}")

    def arguments(self, conditions=True):
        """The bemhom-cell options of this cell (also the cell options of bemhom-converge
        and bemhom-sweep); conditions=False leaves out --bc, which write_deck turns into
        the deck keyword."""
        args = ["--width", _number(self.width), "--nx", str(int(self.nx)),
                "--layers", str(len(self.layers))]
        for k, layer in enumerate(self.layers, start=1):
            args += ["--layer", str(k), layer.option()]
        args += ["--interface", self.interface, "--internal", self.internal]
        if self.grade is not None:
            args += ["--grade", _number(self.grade)]
        if self.singular_size is not None:
            args += ["--singular-size", _number(self.singular_size)]
        if self.singular_growth is not None:
            args += ["--singular-growth", _number(self.singular_growth)]
        if conditions and self.bc is not None and self.bc != "mixed":
            args += ["--bc", self.bc]
        args += [str(o) for o in self.options]
        return args

    def write_deck(self, path, bin_dir=None):
        """Writes the deck of the cell to `path` with bemhom-cell; returns the path.
        A cell bemhom-cell refuses raises BemhomError with its message and status."""
        path = Path(path)
        program = find_program("bemhom-cell", bin_dir)
        keyword = BOUNDARY_CONDITIONS[self.bc or "mixed"]
        # With a keyword to add, the deck is made beside the target and renamed over it
        # once whole.
        target = path.resolve()
        made = target if keyword is None else target.with_name(f".{target.name}.partial-{os.getpid()}-{threading.get_ident()}")
        done = execute([program] + self.arguments(conditions=False) + ["--output", str(made)],
                       cwd=str(target.parent))
        if done.status != 0:
            raise done.error()
        if keyword is not None:
            try:
                with open(made, "a") as deck:
                    deck.write(keyword + "\n")
                os.replace(made, target)
            finally:
                if made.exists():
                    made.unlink()
        return path

    @property
    def height(self):
        return math.fsum(l.h for l in self.layers)


def deck_source(deck):
    """A deck argument as a file path (str or os.PathLike) or a Cell."""
    if isinstance(deck, Cell):
        return deck
    if isinstance(deck, (str, os.PathLike)):
        return Path(deck)
    raise TypeError(f"a deck file name or a bemhom.Cell was expected, not {type(deck).__name__}")
