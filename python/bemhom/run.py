"""One run of bemhom on a deck file or a Cell, and its result."""

import errno
import os
import shutil
import threading
from pathlib import Path

from . import files
from ._programs import BemhomError, PrivateFolder, execute, find_program, threads_env
from .cell import Cell, deck_source

# The name under which the deck runs in its private folder: the result files are then
# result/homogcell.txt, result/spostcell.txt, ... whatever the user's file is called.
RUN_DECK = "datacell.txt"


class Result:
    """The result of a complete run.

    constants: the nine constants (A1111H ... G12) with all their digits;
    stiffness: the whole 3 x 3 tensor C in Voigt order (11, 22, 12) with engineering
    shear (column j the mean stress of load case j; under static conditions the inverse
    of the compliance the load cases give); compliance: S = C^-1; engineering: E1, E2,
    G12, nu12, nu21 and the coefficients of mutual influence eta12_1, eta12_2, eta1_12,
    eta2_12, from S; voigt, reuss: the bounds of the cell's materials (NaN where the Voigt
    bound of an incompressible body is unbounded); boundary_conditions: "mixed",
    "periodic", "kinematic" or "static"; warnings: the run's warning lines;
    fields: {load case: {body: BodyFields}}, numbered from 1 as in the result files;
    materials: per body (E, nu); console: what bemhom --quiet printed (the end of the
    run: its numbered warnings and the constants); deck: the deck text; tensor: the
    tensor file as read (bemhom.files.Tensor; tensor.data the JSON itself).
    field_digits: the significant digits of the fields (17: from result/spost<name>.full).
    """

    def __init__(self, constants, tensor, fields, geometry, console, deck_text, run_files=None,
                 bin_dir=None):
        self.constants = constants
        self.tensor = tensor
        self.stiffness = tensor.stiffness
        self.compliance = tensor.compliance
        self.engineering = tensor.engineering
        self.voigt = tensor.voigt
        self.reuss = tensor.reuss
        self.boundary_conditions = tensor.boundary_conditions
        self.warnings = tensor.warnings
        self.fields = fields
        self.geometry = geometry
        self.console = console
        self.deck = deck_text
        self.field_digits = 17
        # The texts bemhom-plot reads to write the ParaView files: the deck and the field
        # files of the run; and the folder of the programs that made it.
        self._run_files = dict(run_files or {})
        self._bin_dir = bin_dir

    @property
    def materials(self):
        return list(self.geometry.materials)

    @property
    def bodies(self):
        return self.geometry.bodies

    def to_vtk(self, folder, name="cell", bin_dir=None, timeout=None):
        """Writes the run's fields as ParaView files in `folder` (made when missing) with
        bemhom-plot --vtk, so that they are the files that command writes for the run:
        `name`.pvd, the collection with the load cases as time steps 1, 2, 3, and per load
        case `name`-cycle<k>-boundary.vtp and, when the cell has internal points,
        `name`-cycle<k>-internal.vtp, every value with 17 digits. bin_dir: the folder of
        bemhom-plot (default: that of the bemhom that made the run). Each file is written
        whole, the collection last. Returns the path of the .pvd file."""
        from .vtk import write_collection
        return write_collection(self._run_files, Path(folder), name,
                                bin_dir if bin_dir is not None else self._bin_dir, timeout)

    def __repr__(self):
        shown = ", ".join(f"{k}={v:.6g}" for k, v in self.constants.items())
        return f"<bemhom.Result {shown}; {len(self.warnings)} warnings>"


def _prepare_deck(deck, folder, bin_dir):
    source = deck_source(deck)
    target = folder / RUN_DECK
    if isinstance(source, Cell):
        source.write_deck(target, bin_dir=bin_dir)
    else:
        if not source.is_file():
            raise FileNotFoundError(errno.ENOENT, "no such deck file", str(source))
        shutil.copyfile(source, target)
    return target


def run(deck, bin_dir=None, threads=None, env=None, timeout=None, tmpdir=None, keep=None):
    """Runs bemhom on `deck` (a deck file name or a bemhom.Cell) in a private temporary
    folder and returns its Result.

    bin_dir: the folder of the bemhom programs (default: $BEMHOM_BIN_DIR, else the PATH);
    threads: BEMHOM_THREADS for the run; env: more environment variables; timeout: seconds
    of wall time before the run is ended; keep: a folder, not yet there, that receives the
    run's files after a complete run (the deck datacell.txt, result/, log.txt, err.txt and
    the console in console.txt, for bemhom-plot). A refused deck or a failed run raises
    BemhomError with the program's last line and exit status."""
    if keep is not None and Path(keep).exists():
        raise FileExistsError(f"{keep}: the folder for the run's files is there already")
    program = find_program("bemhom", bin_dir)
    with PrivateFolder(tmpdir) as folder:
        deck_path = _prepare_deck(deck, folder, bin_dir)
        (folder / "result").mkdir()
        run_env = threads_env(threads, env)
        run_env["BEMHOM_FULL_DIGITS"] = "1"
        # A single run keeps every check of the program (a refinement study's levels
        # relax some of them through this variable).
        run_env["BEMHOM_STUDY_LEVEL"] = None
        # The deck on the command line ("--" before it: a deck is never taken for an
        # option); --quiet leaves only the end of the run (its warnings and constants) or
        # the line that says why it stopped.
        done = execute([program, "--quiet", "--", RUN_DECK], cwd=str(folder), env=run_env,
                       timeout=timeout)
        if done.status != 0:
            raise done.error()
        result = _read_run(folder, deck_path, done.stdout + done.stderr, os.path.dirname(program))
        if keep is not None:
            _keep_folder(folder, Path(keep), result.console)
        return result


def _keep_folder(folder, keep, console):
    """Copies the files of a complete run to `keep`: into a temporary folder beside it,
    renamed, so that `keep` holds all of them or is not there."""
    (folder / "console.txt").write_text(console)
    keep.parent.mkdir(parents=True, exist_ok=True)
    partial = keep.with_name(f".{keep.name}.partial-{os.getpid()}-{threading.get_ident()}")
    try:
        shutil.copytree(folder, partial)
        os.rename(partial, keep)
    except OSError:
        shutil.rmtree(partial, ignore_errors=True)
        raise


def _read(path):
    try:
        return path.read_text(errors="replace")
    except OSError as e:
        raise BemhomError(f"{path.name}: the run left no readable file ({e.strerror})", 0, "bemhom")


def _geometry(deck_text, echo_text, echo_label):
    """The bodies' nodes and materials with the deck's digits; the program's echo of them
    (3 digits) when the deck reads otherwise here than it did in the program."""
    echo = files.read_geometry_file(echo_text, echo_label)
    try:
        geometry = files.read_deck_geometry(deck_text)
    except (files.FileError, ValueError, IndexError, KeyError):
        return echo
    if not files.agrees_with_echo(geometry, echo):
        return echo
    return geometry


def _read_run(folder, deck_path, console, bin_dir=None):
    suffix = files.result_suffix(deck_path.name)
    result = folder / "result"
    deck_text = _read(deck_path)
    try:
        geometry = _geometry(deck_text, _read(result / f"geom{suffix}"), f"geom{suffix}")
        constants = files.read_full_constants(_read(result / f"homog{suffix}.full"), f"homog{suffix}.full")
        # The whole tensor, its bounds and the run's warnings: bemhom writes the JSON
        # file after every complete run.
        tensor = files.read_tensor_file(_read(result / f"homog{suffix}.json"), f"homog{suffix}.json")
        printed_text = _read(result / f"spost{suffix}")
        printed = files.read_displacement_file(printed_text, f"spost{suffix}", geometry)
        # Every number of the run with 17 digits; the 3-digit result file must show each
        # of them rounded, or the two files are not of one run.
        full_text = _read(result / f"spost{suffix}.full")
        fields = files.read_displacement_file(full_text, f"spost{suffix}.full", geometry)
        files.check_printed_fields(fields, printed, f"spost{suffix}.full", f"spost{suffix}")
        run_files = {"deck": deck_text, "spost": printed_text, "spost.full": full_text}
    except files.FileError as e:
        raise BemhomError(f"the files of the run cannot be read: {e}", 0, "bemhom", console) from None
    return Result(constants, tensor, fields, geometry, console, deck_text, run_files, bin_dir)
