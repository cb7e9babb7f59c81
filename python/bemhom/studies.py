"""Refinement studies (bemhom-converge) and parameter studies (bemhom-sweep)."""

import csv
import io
import json
import math
from pathlib import Path

from . import files
from ._programs import BemhomError, PrivateFolder, execute, find_program, threads_env
from .cell import Cell

# ---------------------------------------------------------------- tables


def _pandas():
    try:
        import pandas
    except ImportError:
        return None
    return pandas


def table(records, frame=None):
    """`records` (a list of dicts) as a pandas DataFrame when frame is True, or when frame
    is None and pandas is installed; else the list itself."""
    if frame is False:
        return records
    pandas = _pandas()
    if pandas is None:
        if frame:
            raise ImportError("pandas is not installed (frame=True asks for a DataFrame)")
        return records
    return pandas.DataFrame.from_records(records)


def _value(text):
    """A table cell as a float when it reads as one, else the text."""
    try:
        return float(text)
    except ValueError:
        return text


# ---------------------------------------------------------------- bemhom-converge


class Convergence:
    """A refinement study.

    converged: every estimated relative error within the tolerance (exit 0; False when the
    node limit stopped the study first, exit 2); constants: the best value of each of the
    nine constants; errors: their estimated relative errors (None while unknown); final:
    the table of the constants (constant, value, rel_error, rel_resolution, at_printing);
    levels: one record per mesh (level, nodes_per_body, seconds, ..., the nine constants;
    with keep=, folder is the mesh's folder with its deck datacell.txt and result files);
    report: the study's JSON report as read; console: what bemhom-converge printed.
    """

    def __init__(self, report, status, console, frame=None, keep=None):
        self.report = report
        self.status = status
        self.console = console
        self.converged = bool(report.get("converged"))
        final = report.get("final") or {}
        self.constants = {n: _nan_if_none(final.get(n, {}).get("value")) for n in files.CONSTANT_NAMES}
        self.errors = {n: final.get(n, {}).get("rel_error") for n in files.CONSTANT_NAMES}
        self.final = table([dict(constant=n, **final.get(n, {})) for n in files.CONSTANT_NAMES], frame)
        levels = []
        for k, level in enumerate(report.get("levels") or [], start=1):
            record = {"level": k}
            for key, value in level.items():
                if key == "constants":
                    record.update(value)
                elif key == "folder" and keep is not None:
                    record[key] = str(Path(keep) / value)  # the mesh's folder, kept
                else:
                    record[key] = value
            levels.append(record)
        self.levels = table(levels, frame)

    def __repr__(self):
        state = "converged" if self.converged else "not converged"
        return f"<bemhom.Convergence {state}, {len(self.report.get('levels') or [])} meshes>"


def _nan_if_none(v):
    return math.nan if v is None else float(v)


def converge(cell, tol=None, max_nodes=None, keep=None, force=False, bin_dir=None, threads=None,
             env=None, timeout=None, tmpdir=None, frame=None):
    """Refines the mesh of `cell` (a bemhom.Cell) with bemhom-converge until every
    estimated relative error is at most `tol` (its default 1e-3) or the next mesh would
    have more than `max_nodes` nodes in a body, and returns a Convergence.

    keep: a folder that keeps every mesh (bemhom-converge --keep); given again for the
    same study it resumes it (the meshes there are taken over, not run again), and one
    that holds another study's meshes is refused unless force=True, which replaces them.
    Bad options or a mesh that fails raise BemhomError with the study's own line and
    status."""
    if not isinstance(cell, Cell):
        raise TypeError("converge: a bemhom.Cell was expected")
    program = find_program("bemhom-converge", bin_dir)
    with PrivateFolder(tmpdir) as folder:
        report_path = folder / "study.json"
        argv = [program] + cell.arguments() + ["--json", str(report_path)]
        if tol is not None:
            argv += ["--tol", repr(float(tol))]
        if max_nodes is not None:
            argv += ["--max-nodes", str(int(max_nodes))]
        if keep is not None:
            keep = Path(keep).resolve()
            argv += ["--keep", str(keep)]
            if force:
                argv.append("--force")
        done = execute(argv, cwd=str(folder), env=_study_env(threads, env), timeout=timeout)
        if done.status not in (0, 2):
            raise done.error()
        try:
            report = json.loads(report_path.read_text())
        except (OSError, ValueError) as e:
            raise BemhomError(f"bemhom-converge left no readable report ({e})", done.status,
                              "bemhom-converge", done.stdout + done.stderr) from None
        return Convergence(report, done.status, done.stdout + done.stderr, frame, keep)


def _study_env(threads, env):
    out = threads_env(threads, env)
    out["BEMHOM_FULL_DIGITS"] = "1"
    out.setdefault("BEMHOM_STUDY_LEVEL", None)  # set by bemhom-converge for its levels only
    return out


# ---------------------------------------------------------------- bemhom-sweep


def _vary_option(name, values):
    if isinstance(values, str):
        return f"{name}={values}"
    return f"{name}=" + ",".join(_text(v) for v in values)


def _text(v):
    if isinstance(v, float):
        return repr(v)
    return str(v)


def sweep(base=None, vary=None, cells=None, out=None, force=False, jobs=None, timeout=None,
          bin_dir=None, threads=None, env=None, tmpdir=None, frame=None):
    """A parameter study with bemhom-sweep: one run per cell, on top of the `base` Cell.

    vary: {name: values} (names as in bemhom-sweep: width, nx, interface, internal, grade,
    layerK.h, layerK.E, layerK.nu, layerK.n; values a list, or a range text "A..B:N"): the
    product of the lists, the last varying fastest; or cells: a list of dicts with a "name"
    and the option values of each cell. Returns one record per cell, in the order of the
    table: name, the parameters, the nine constants (with 17 digits), status ("ok" or why
    not), warnings (the number of different warnings of the cell's run; None for a cell
    not run) and seconds; as a DataFrame when pandas is installed (frame=None) or asked for.
    A cell that fails is a record with its status and NaN constants.

    out: the study folder (bemhom-sweep --out; a later call of the same study with the
    same folder runs only the cells not done yet, and a folder of another study is
    refused unless force=True, which clears that study's files first); default a private
    temporary folder. A usage error, a bad table or a study that could not be carried out
    raises BemhomError."""
    if (vary is None) == (cells is None):
        raise ValueError("sweep: give vary= or cells=, one of the two")
    base = base if base is not None else Cell()
    program = find_program("bemhom-sweep", bin_dir)
    with PrivateFolder(tmpdir) as folder:
        study = Path(out).resolve() if out is not None else folder / "sweep"
        argv = [program, "--out", str(study)]
        if force:
            argv.append("--force")
        if vary is not None:
            for name, values in vary.items():
                argv += ["--vary", _vary_option(name, values)]
        else:
            table_path = folder / "cells.csv"
            _write_cells(cells, table_path)
            argv += ["--table", str(table_path)]
        argv += base.arguments()
        if jobs is not None:
            argv += ["--jobs", str(int(jobs))]
        if timeout is not None:
            argv += ["--timeout", _text(float(timeout))]
        bemhom = find_program("bemhom", bin_dir)
        argv += ["--bemhom", bemhom]
        done = execute(argv, cwd=str(folder), env=_study_env(threads, env))
        if done.status not in (0, 1):
            raise done.error()
        results = study / "results.csv"
        if not results.is_file():
            raise done.error()
        return table(_read_results(results, study), frame)


def _write_cells(cells, path):
    names = []
    for row in cells:
        for key in row:
            if key not in names:
                names.append(key)
    if "name" not in names:
        raise ValueError("sweep: every cell needs a 'name'")
    names.remove("name")
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\n")
    writer.writerow(["name"] + names)
    for row in cells:
        writer.writerow([row["name"]] + [_text(row[k]) if k in row and row[k] is not None else "" for k in names])
    path.write_text(buffer.getvalue())


def _read_results(path, study):
    records = []
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            record = {}
            for key, text in row.items():
                if key in ("name", "status"):
                    record[key] = text
                elif key == "warnings":
                    record[key] = int(text) if text.strip().isdigit() else None
                else:
                    record[key] = _value(text)
            if record.get("status") == "ok":
                full = study / "cells" / record["name"] / "result" / "homogcell.txt.full"
                try:
                    record.update(files.read_full_constants(full.read_text(), full.name))
                except (OSError, files.FileError):
                    pass  # the table's printed digits stay
            else:
                for n in files.CONSTANT_NAMES:
                    if not isinstance(record.get(n), float):
                        record[n] = math.nan
            records.append(record)
    return records
