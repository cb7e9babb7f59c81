"""ParaView files of a result, written by bemhom-plot --vtk.

The package has no VTK writer of its own: the deck and the field files of the run are put
back into a private folder (the deck as data<name>.txt, the fields as result/spost<name>.txt
and its full-digit companion) and bemhom-plot writes the files there, so that a Result gives
the files the command gives for the same run, in one layout (docs/paraview.md): <name>.pvd,
the collection with the load cases as time steps, and per load case <name>-cycle<k>-boundary.vtp
(the boundary of each body as a closed polyline, with u, t_prec, t_suc and the node number as
point data, body, E and nu as cell data) and <name>-cycle<k>-internal.vtp (the internal
points with u, grad_u, stress, pressure and body), every value with 17 digits.
"""

import os
import shutil
import threading
from pathlib import Path

from ._programs import BemhomError, PrivateFolder, execute, find_program


def _copy_whole(source, target):
    """Copies `source` to `target` through a temporary file beside it, renamed over it."""
    partial = target.with_name(f".{target.name}.partial-{os.getpid()}-{threading.get_ident()}")
    try:
        shutil.copyfile(source, partial)
        os.replace(partial, target)
    except OSError:
        try:
            partial.unlink()
        except OSError:
            pass
        raise


def write_collection(run_files, folder, name="cell", bin_dir=None, timeout=None):
    """Writes the VTK files of the run whose texts are `run_files` (deck, spost and
    spost.full) into `folder` as bemhom-plot --vtk does; returns the path of the .pvd."""
    name = str(name)
    if not name or "/" in name or os.sep in name or name in (".", ".."):
        raise ValueError(f"to_vtk: {name!r} cannot name the files (a plain file name is needed)")
    program = find_program("bemhom-plot", bin_dir)
    folder = Path(folder)
    with PrivateFolder() as work:
        deck = f"data{name}.txt"  # begins with "data": never taken for an option
        (work / "result").mkdir()
        (work / deck).write_text(run_files["deck"])
        (work / "result" / f"spost{name}.txt").write_text(run_files["spost"])
        (work / "result" / f"spost{name}.txt.full").write_text(run_files["spost.full"])
        done = execute([program, "--vtk", "--out", "vtk", deck], cwd=str(work), timeout=timeout)
        if done.status != 0:
            raise done.error()
        written = sorted((work / "vtk").iterdir())
        pvd = work / "vtk" / f"{name}.pvd"
        if pvd not in written:
            raise BemhomError(f"bemhom-plot wrote no {pvd.name}", done.status, "bemhom-plot",
                              done.stdout + done.stderr)
        folder.mkdir(parents=True, exist_ok=True)
        # The data sets first and the collection last: a .pvd in `folder` names only
        # files that are there whole.
        for path in written:
            if path != pvd:
                _copy_whole(path, folder / path.name)
        _copy_whole(pvd, folder / pvd.name)
    return folder / pvd.name
