"""bemhom from Python: effective elastic constants of rectangular cells of bonded bodies by
the boundary element method, with their fields, refinement and parameter studies.

    import bemhom
    r = bemhom.run("datacell.txt")          # or a bemhom.Cell
    r.constants["E22"], r.stiffness, r.warnings, r.fields[1][2].u
    r.to_vtk("paraview")

The package runs the installed commands (bemhom, bemhom-cell, bemhom-converge,
bemhom-sweep, bemhom-plot), found in the folder given as bin_dir=, else in
$BEMHOM_BIN_DIR, else on the PATH, each run in a private temporary folder.
"""

from ._programs import BemhomError, ProgramNotFound, find_program
from .cell import Cell, Layer, Material
from .files import CONSTANT_NAMES, BodyFields
from .run import Result, run
from .studies import Convergence, converge, sweep

__version__ = "0.1.0"

__all__ = ["BemhomError", "ProgramNotFound", "find_program", "Cell", "Layer", "Material",
           "CONSTANT_NAMES", "BodyFields", "Result", "run", "Convergence", "converge", "sweep"]
