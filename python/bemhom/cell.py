"""Cells described in Python, written as decks by bemhom-cell.

A Cell holds the options of bemhom-cell (layers, or blocks of named materials, the
conditions on the cell boundary, the mesh); its deck is always written by bemhom-cell itself
(there is one deck writer), and the same options are the base of bemhom-converge and
bemhom-sweep.
"""

import os
from dataclasses import dataclass, field
from pathlib import Path
from typing import Dict, List, Optional, Sequence

from ._programs import execute, find_program

INTERFACES = ("layered", "unilateral")
INTERNAL_MODES = ("none", "central", "grid")
# The conditions on the cell boundary (bemhom-cell --bc).
BOUNDARY_CONDITIONS = ("mixed", "periodic", "kinematic", "static")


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


def _division(item):
    """A column or row of a cell of blocks: a size, or (size, divisions)."""
    if isinstance(item, (tuple, list)):
        size, n = item
        return f"{_number(size)}:{int(n)}"
    return _number(item)


@dataclass
class Cell:
    """A cell as bemhom-cell makes it: layers stacked along x2 (layer 1 at the bottom), or a
    grid of rectangular blocks.

    width, nx: the cell width and its divisions (shared by all layers); layers: the Layer
    list, bottom first (default three layers 1,1,0.3,4; for a cell of blocks given only
    when its rows are the layers); interface: "layered" or "unilateral" (three layers, the
    right side of layer 1 and the left side of layer 3 free); internal: "none", "central"
    or "grid"; grade: largest/smallest element towards the corners and interface ends;
    singular_size, singular_growth: the grading towards the singular points (of a
    unilateral cell, or the junctions of a cell of blocks); bc: the conditions on the cell
    boundary, "mixed", "periodic", "kinematic" or "static" (bemhom-cell --bc; None: the
    mixed conditions without a keyword line).

    Cells of blocks (docs/studies-bc.md): materials {name: Material or (E, nu)};
    columns, rows: widths left first and heights bottom first, each a size or (size,
    divisions); blocks: the material names of every block, a list of rows, bottom row
    first; or a pattern: checkerboard N, inclusion F, bricks J (materials A and B), with
    height the cell height; density: divisions per unit length. options: further
    bemhom-cell options, passed as they are.
    """

    layers: Optional[List[Layer]] = None
    width: float = 1.0
    nx: int = 4
    interface: str = "layered"
    internal: str = "central"
    grade: Optional[float] = None
    singular_size: Optional[float] = None
    singular_growth: Optional[float] = None
    bc: Optional[str] = None
    materials: Dict[str, Material] = field(default_factory=dict)
    columns: Sequence = ()
    rows: Sequence = ()
    blocks: Sequence[Sequence[str]] = ()
    checkerboard: Optional[int] = None
    inclusion: Optional[float] = None
    bricks: Optional[float] = None
    height: Optional[float] = None
    density: Optional[float] = None
    options: Sequence[str] = ()

    def __post_init__(self):
        if self.layers is None and not self.of_blocks:
            self.layers = [Layer(), Layer(), Layer()]
        if self.layers is not None:
            if not self.layers:
                raise ValueError("Cell: at least one layer")
            self.layers = [l if isinstance(l, Layer) else Layer(*l) for l in self.layers]
        self.materials = {str(k): v if isinstance(v, Material) else Material(*v) for k, v in self.materials.items()}
        if self.interface not in INTERFACES:
            raise ValueError(f"Cell: interface {self.interface!r}, expected one of {', '.join(INTERFACES)}")
        if self.internal not in INTERNAL_MODES:
            raise ValueError(f"Cell: internal {self.internal!r}, expected one of {', '.join(INTERNAL_MODES)}")
        if self.bc is not None and self.bc not in BOUNDARY_CONDITIONS:
            raise ValueError(f"Cell: bc {self.bc!r}, expected one of {', '.join(BOUNDARY_CONDITIONS)}")

    @property
    def of_blocks(self):
        """Whether the cell is a grid of blocks rather than a stack of layers."""
        return bool(self.columns or self.rows or self.blocks) or any(
            v is not None for v in (self.checkerboard, self.inclusion, self.bricks))

    def arguments(self):
        """The bemhom-cell options of this cell (also the cell options of bemhom-converge
        and bemhom-sweep)."""
        args = ["--width", _number(self.width)]
        if not self.of_blocks:
            args += ["--nx", str(int(self.nx))]
        if self.layers is not None:
            args += ["--layers", str(len(self.layers))]
            for k, layer in enumerate(self.layers, start=1):
                args += ["--layer", str(k), layer.option()]
        for name, m in self.materials.items():
            args += ["--material", name, f"{_number(m.E)},{_number(m.nu)}"]
        if self.columns:
            args += ["--columns", ",".join(_division(c) for c in self.columns)]
        if self.rows:
            args += ["--rows", ",".join(_division(r) for r in self.rows)]
        if self.blocks:
            args += ["--blocks", "/".join(",".join(str(b) for b in row) for row in self.blocks)]
        if self.checkerboard is not None:
            args += ["--checkerboard", str(int(self.checkerboard))]
        for option, value in (("--inclusion", self.inclusion), ("--bricks", self.bricks),
                              ("--height", self.height), ("--density", self.density)):
            if value is not None:
                args += [option, _number(value)]
        if not self.of_blocks or self.interface != "layered":
            args += ["--interface", self.interface]
        args += ["--internal", self.internal]
        if self.grade is not None:
            args += ["--grade", _number(self.grade)]
        if self.singular_size is not None:
            args += ["--singular-size", _number(self.singular_size)]
        if self.singular_growth is not None:
            args += ["--singular-growth", _number(self.singular_growth)]
        if self.bc is not None:
            args += ["--bc", self.bc]
        args += [str(o) for o in self.options]
        return args

    def write_deck(self, path, bin_dir=None):
        """Writes the deck of the cell to `path` with bemhom-cell; returns the path.
        A cell bemhom-cell refuses raises BemhomError with its message and status."""
        path = Path(path)
        program = find_program("bemhom-cell", bin_dir)
        done = execute([program] + self.arguments() + ["--output", str(path.resolve())],
                       cwd=str(path.resolve().parent))
        if done.status != 0:
            raise done.error()
        return path


def deck_source(deck):
    """A deck argument as a file path (str or os.PathLike) or a Cell."""
    if isinstance(deck, Cell):
        return deck
    if isinstance(deck, (str, os.PathLike)):
        return Path(deck)
    raise TypeError(f"a deck file name or a bemhom.Cell was expected, not {type(deck).__name__}")
