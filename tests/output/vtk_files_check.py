"""Reads the VTK files of a bemhom run back with VTK's own XML reader and checks them
against the run: the collection and its load cases, the arrays and their names, every
value against the result file result/spost<name> to its three digits and against its
full-digit copy result/spost<name>.full to the last bit, and, independently of both, the effective constants of result/homog<name>.full recomputed from the
boundary tractions (the cell mean of the stress is the boundary integral of t_i x_j
over the cell area) and the displacements the load cases prescribe on the top side.
Any VTK warning or error while reading fails the check.

Usage: vtk_files_check.py VTK_DIR STEM RUN_DIR RESULT_SUFFIX E1,nu1 E2,nu2 ...
(RESULT_SUFFIX: "unil.txt" for result/spostunil.txt; one E,nu per body).
"""

import math
import os
import sys
import xml.etree.ElementTree as ET

from vtkmodules.vtkCommonCore import vtkCommand, vtkLogger, vtkOutputWindow, vtkStringOutputWindow
from vtkmodules.util.numpy_support import vtk_to_numpy
from vtkmodules.vtkIOXML import vtkXMLPolyDataReader

failures = []


def fail(message):
    failures.append(message)


def parse_spost(path):
    """The cycle blocks of the result file: per cycle a list of bodies, each with its
    node rows (u1 u2 t1_prec t2_prec t1_suc t2_suc) and its internal rows (x1 x2 u1 u2,
    x1 x2 u1,1 u1,2 u2,1 u2,2, x1 x2 S11 S12 S21 S22 Press)."""
    cycles = []
    table = None
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if line.startswith("Ciclo nr."):
                cycles.append([])
            elif line.startswith("Element nr."):
                body = {"nodes": [], "disp": [], "grad": [], "stress": []}
                cycles[-1].append(body)
                table = None
            elif words[0] == "node":
                table = "nodes"
            elif words == ["x1", "x2", "u1", "u2"]:
                table = "disp"
            elif words[:3] == ["x1", "x2", "u1,1"]:
                table = "grad"
            elif words[:3] == ["x1", "x2", "S11"]:
                table = "stress"
            elif table is not None and not line.startswith(("Nodi", "Elapsed", " Elapsed")):
                values = [float(w) for w in (words[1:] if table == "nodes" else words)]
                body[table].append(values)
    return cycles


def shown(v):
    """The value as the result file shows it (three significant digits)."""
    return float("%.2e" % v)


def read_constants(path):
    constants = {}
    with open(path) as f:
        for line in f:
            if "=" in line:
                name, value = line.split("=")
                constants[name.strip()] = float(value)
    return constants


class Messages:
    """Collects every message VTK gives while reading."""

    def __init__(self):
        # Everything goes to the string window, nothing to the terminal.
        vtkLogger.SetStderrVerbosity(vtkLogger.VERBOSITY_OFF)
        self.window = vtkStringOutputWindow()
        vtkOutputWindow.SetInstance(self.window)
        self.events = []
        self.seen = 0

    def watch(self, reader):
        for event in (vtkCommand.ErrorEvent, vtkCommand.WarningEvent):
            reader.AddObserver(event, lambda obj, ev: self.events.append(ev))

    def take(self):
        """What VTK said since the last call."""
        output = self.window.GetOutput() or ""
        said = (output[self.seen:].strip() + " " + " ".join(self.events)).strip()
        self.seen = len(output)
        self.events = []
        return said


def read(messages, path):
    reader = vtkXMLPolyDataReader()
    messages.watch(reader)
    reader.SetFileName(path)
    reader.Update()
    if reader.GetErrorCode() != 0:
        fail("%s: reader error code %d" % (path, reader.GetErrorCode()))
    said = messages.take()
    if said:
        fail("%s: VTK said: %s" % (path, said))
    return reader.GetOutput()


def arrays(data):
    return {data.GetArrayName(i): vtk_to_numpy(data.GetArray(i)) for i in range(data.GetNumberOfArrays())}


def compare(label, got, want, exact):
    """Every value of `got` must show as `want` (the result file) and equal `exact` (the
    run's own full-digit copy of it) to the last bit."""
    for i, (g, w, e) in enumerate(zip(got, want, exact)):
        if shown(g) != w:
            fail("%s, value %d: %r does not show as %r" % (label, i + 1, g, w))
            return
        if g != e:
            fail("%s, value %d: %r is not the run's %r" % (label, i + 1, g, e))
            return


def main():
    vtk_dir, stem, run_dir, suffix = sys.argv[1:5]
    materials = [tuple(float(x) for x in m.split(",")) for m in sys.argv[5:]]
    spost = parse_spost(os.path.join(run_dir, "result", "spost" + suffix))
    spost_full = parse_spost(os.path.join(run_dir, "result", "spost" + suffix + ".full"))
    full = read_constants(os.path.join(run_dir, "result", "homog" + suffix + ".full"))
    messages = Messages()

    collection = ET.parse(os.path.join(vtk_dir, stem + ".pvd")).getroot()
    if collection.get("type") != "Collection":
        fail("the .pvd file is not a VTK collection")
    datasets = collection.findall("./Collection/DataSet")
    steps = sorted({int(d.get("timestep")) for d in datasets})
    if steps != [1, 2, 3]:
        fail("time steps %s, not the three load cases" % steps)

    stress_means = {}
    cell = None
    for d in datasets:
        k = int(d.get("timestep"))
        path = os.path.join(vtk_dir, d.get("file"))
        data = read(messages, path)
        bodies = spost[k - 1]
        exact = spost_full[k - 1]
        point = arrays(data.GetPointData())
        label = "load case %d, %s" % (k, d.get("file"))
        if d.get("part") == "0":
            if sorted(point) != ["node", "t_prec", "t_suc", "u"]:
                fail("%s: point arrays %s" % (label, sorted(point)))
                continue
            cells = arrays(data.GetCellData())
            if sorted(cells) != ["E", "body", "nu"]:
                fail("%s: cell arrays %s" % (label, sorted(cells)))
                continue
            rows = [r for b in bodies for r in b["nodes"]]
            exact_rows = [r for b in exact for r in b["nodes"]]
            if data.GetNumberOfPoints() != len(rows) or data.GetNumberOfCells() != len(bodies):
                fail("%s: %d points and %d cells for %d nodes of %d bodies"
                     % (label, data.GetNumberOfPoints(), data.GetNumberOfCells(), len(rows), len(bodies)))
                continue
            for name in ("u", "t_prec", "t_suc"):
                if point[name].shape != (len(rows), 3) or any(point[name][:, 2] != 0.0):
                    fail("%s: %s is not a 3-vector with zero third component" % (label, name))
            compare(label + ", u", point["u"][:, :2].ravel(), [v for r in rows for v in r[0:2]],
                    [v for r in exact_rows for v in r[0:2]])
            compare(label + ", t_prec", point["t_prec"][:, :2].ravel(), [v for r in rows for v in r[2:4]],
                    [v for r in exact_rows for v in r[2:4]])
            compare(label + ", t_suc", point["t_suc"][:, :2].ravel(), [v for r in rows for v in r[4:6]],
                    [v for r in exact_rows for v in r[4:6]])
            if list(cells["body"]) != list(range(1, len(bodies) + 1)):
                fail("%s: body numbers %s" % (label, list(cells["body"])))
            if [(e, n) for e, n in zip(cells["E"], cells["nu"])] != materials:
                fail("%s: materials %s, not %s" % (label, list(zip(cells["E"], cells["nu"])), materials))
            xy = vtk_to_numpy(data.GetPoints().GetData())
            if cell is None:
                cell = (xy[:, 0].min(), xy[:, 0].max(), xy[:, 1].min(), xy[:, 1].max())
            # Cell mean of the stress from the boundary tractions, element by element:
            # traction and position linear along the element from node i to node i + 1.
            mean = [[0.0, 0.0], [0.0, 0.0]]
            for c in range(data.GetNumberOfCells()):
                ids = data.GetCell(c).GetPointIds()
                chain = [ids.GetId(j) for j in range(ids.GetNumberOfIds())]
                if len(chain) != len(bodies[c]["nodes"]) + 1 or chain[0] != chain[-1]:
                    fail("%s: body %d is not a closed polyline of its nodes" % (label, c + 1))
                for a, b in zip(chain[:-1], chain[1:]):
                    length = math.hypot(xy[b, 0] - xy[a, 0], xy[b, 1] - xy[a, 1])
                    ta, tb = point["t_suc"][a], point["t_prec"][b]
                    for i in range(2):
                        for j in range(2):
                            mean[i][j] += length * (ta[i] * (2 * xy[a, j] + xy[b, j]) + tb[i] * (xy[a, j] + 2 * xy[b, j])) / 6
            area = (cell[1] - cell[0]) * (cell[3] - cell[2])
            stress_means[k] = [[v / area for v in row] for row in mean]
            # Displacements the load case prescribes on the whole top side (x2 = H).
            height = cell[3] - cell[2]
            top = xy[:, 1] == cell[3]
            prescribed = {2: (1, height), 3: (0, height / 2)}
            if k in prescribed:
                comp, value = prescribed[k]
                got = point["u"][top, comp]
                if len(got) == 0 or any(abs(g - value) > 4 * math.ulp(value) for g in got):
                    fail("%s: u%d on the top side is not %r to the last digits: %s" % (label, comp + 1, value, got))
        else:
            if sorted(point) != ["body", "grad_u", "pressure", "stress", "u"]:
                fail("%s: point arrays %s" % (label, sorted(point)))
                continue
            disp = [r for b in bodies for r in b["disp"]]
            grad = [r for b in bodies for r in b["grad"]]
            stress = [r for b in bodies for r in b["stress"]]
            exact_disp = [r for b in exact for r in b["disp"]]
            exact_grad = [r for b in exact for r in b["grad"]]
            exact_stress = [r for b in exact for r in b["stress"]]
            if data.GetNumberOfPoints() != len(disp) or data.GetNumberOfCells() != len(disp):
                fail("%s: %d points, %d vertices for %d internal points"
                     % (label, data.GetNumberOfPoints(), data.GetNumberOfCells(), len(disp)))
                continue
            xy = vtk_to_numpy(data.GetPoints().GetData())
            compare(label + ", points", xy[:, :2].ravel(), [v for r in disp for v in r[0:2]],
                    [v for r in exact_disp for v in r[0:2]])
            compare(label + ", u", point["u"][:, :2].ravel(), [v for r in disp for v in r[2:4]],
                    [v for r in exact_disp for v in r[2:4]])
            if any(point["u"][:, 2] != 0.0):
                fail("%s: u has a third component" % label)
            compare(label + ", grad_u", point["grad_u"].ravel(), [v for r in grad for v in r[2:6]],
                    [v for r in exact_grad for v in r[2:6]])
            compare(label + ", stress", point["stress"].ravel(), [v for r in stress for v in r[2:6]],
                    [v for r in exact_stress for v in r[2:6]])
            compare(label + ", pressure", point["pressure"], [r[6] for r in stress],
                    [r[6] for r in exact_stress])
            names = [data.GetPointData().GetArray("stress").GetComponentName(c) for c in range(4)]
            if names != ["S11", "S12", "S21", "S22"]:
                fail("%s: stress components named %s" % (label, names))
            want = [b + 1 for b, body in enumerate(bodies) for _ in body["disp"]]
            if list(point["body"]) != want:
                fail("%s: body numbers of the internal points" % label)

    # The constants of the run from the cell mean stress of the VTK tractions.
    recomputed = {}
    if len(stress_means) == 3:
        recomputed = {"A1111H": stress_means[1][0][0], "A2211H": stress_means[1][1][1],
                      "A1122H": stress_means[2][0][0], "A2222H": stress_means[2][1][1],
                      "A1212H": (stress_means[3][0][1] + stress_means[3][1][0]) / 2}
    for name, value in recomputed.items():
        if abs(value - full[name]) > 1e-11 * abs(full[name]):
            fail("%s from the VTK tractions: %r, the run wrote %r" % (name, value, full[name]))
    if len(recomputed) != 5:
        fail("the constants could not be recomputed (boundary files missing)")

    if failures:
        for f in failures:
            print("FAIL:", f)
        return 1
    print("VTK files read back: %d data sets, %d constants recomputed to full precision"
          % (len(datasets), len(recomputed)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
