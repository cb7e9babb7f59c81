"""ParaView files of a result: VTK XML PolyData (ASCII, every value with the digits that give
back the same double, at most 17), one file per load case, and a .pvd collection that shows the load cases as time steps 1, 2, 3.

Each file holds the boundary of every body as a closed polyline through its nodes and the
internal points as vertices. Point data: displacement (u1, u2, 0: "Warp By Vector" shows
the deformed cell; at the internal points their displacement), t_prec and t_suc (the
tractions at a node on the element that ends there and on the one that starts there), u,
gradient (u1,1 u1,2 u2,1 u2,2), stress (S11 S12 S21 S22) and pressure. A quantity that is
not given at a kind of point (tractions inside a body, gradient, stress and pressure on its
boundary) is NaN there. Cell data: body, E and nu of the body each cell belongs to.
"""

from pathlib import Path
from xml.sax.saxutils import quoteattr

import numpy as np


def _format(values):
    return " ".join(repr(float(v)) for v in np.asarray(values, dtype=float).ravel())


def _array(name, values, components, kind="Float64"):
    values = np.asarray(values)
    fmt = _format(values) if kind == "Float64" else " ".join(str(int(v)) for v in values.ravel())
    return (f'        <DataArray type="{kind}" Name={quoteattr(name)} NumberOfComponents="{components}" '
            f'format="ascii">\n          {fmt}\n        </DataArray>\n')


def poly_data(result, case):
    """The PolyData file of load case `case` of `result`, as text."""
    bodies = result.fields[case]
    boundary_points, internal_points = [], []
    lines, line_bodies, vert_bodies = [], [], []
    for b in sorted(bodies):
        f = bodies[b]
        first = sum(len(p) for p in boundary_points)
        n = len(f.u)
        boundary_points.append(np.column_stack([f.nodes, f.u, f.t_prec, f.t_suc]))
        lines.append(list(range(first, first + n)) + [first])  # closed: back to node 1
        line_bodies.append(b)
    nb = sum(len(p) for p in boundary_points)
    for b in sorted(bodies):
        f = bodies[b]
        internal_points.append((b, f))
        vert_bodies += [b] * len(f.x)
    ni = len(vert_bodies)
    n = nb + ni
    nan = np.nan

    xyz = np.zeros((n, 3))
    disp = np.zeros((n, 3))
    t_prec = np.full((n, 2), nan)
    t_suc = np.full((n, 2), nan)
    u = np.full((n, 2), nan)
    grad = np.full((n, 4), nan)
    stress = np.full((n, 4), nan)
    pressure = np.full(n, nan)
    row = 0
    for block in boundary_points:
        k = len(block)
        xyz[row:row + k, 0:2] = block[:, 0:2]
        disp[row:row + k, 0:2] = block[:, 2:4]
        u[row:row + k] = block[:, 2:4]
        t_prec[row:row + k] = block[:, 4:6]
        t_suc[row:row + k] = block[:, 6:8]
        row += k
    for _, f in internal_points:
        k = len(f.x)
        xyz[row:row + k, 0:2] = f.x
        disp[row:row + k, 0:2] = f.u_internal
        u[row:row + k] = f.u_internal
        grad[row:row + k] = f.gradient.reshape(k, 4)
        stress[row:row + k] = f.stress.reshape(k, 4)
        pressure[row:row + k] = f.pressure
        row += k

    materials = result.materials
    cell_bodies = vert_bodies + line_bodies  # VTK orders the cells: vertices, then lines
    E = [materials[b - 1][0] for b in cell_bodies]
    nu = [materials[b - 1][1] for b in cell_bodies]
    vert_offsets = list(range(1, ni + 1))
    line_conn = [i for line in lines for i in line]
    line_offsets = list(np.cumsum([len(line) for line in lines]))

    out = ['<?xml version="1.0"?>\n',
           '<VTKFile type="PolyData" version="1.0" byte_order="LittleEndian" header_type="UInt64">\n',
           '  <PolyData>\n',
           f'    <Piece NumberOfPoints="{n}" NumberOfVerts="{ni}" NumberOfLines="{len(lines)}" '
           'NumberOfStrips="0" NumberOfPolys="0">\n',
           '      <PointData Vectors="displacement">\n',
           _array("displacement", disp, 3), _array("t_prec", t_prec, 2), _array("t_suc", t_suc, 2),
           _array("u", u, 2), _array("gradient", grad, 4), _array("stress", stress, 4),
           _array("pressure", pressure, 1),
           '      </PointData>\n',
           '      <CellData Scalars="body">\n',
           _array("body", np.array(cell_bodies), 1, "Int32"), _array("E", E, 1), _array("nu", nu, 1),
           '      </CellData>\n',
           '      <Points>\n', _array("Points", xyz, 3), '      </Points>\n',
           '      <Verts>\n',
           _array("connectivity", np.arange(nb, n), 1, "Int64"),
           _array("offsets", np.array(vert_offsets, dtype=np.int64), 1, "Int64"),
           '      </Verts>\n',
           '      <Lines>\n',
           _array("connectivity", np.array(line_conn, dtype=np.int64), 1, "Int64"),
           _array("offsets", np.array(line_offsets, dtype=np.int64), 1, "Int64"),
           '      </Lines>\n',
           '    </Piece>\n', '  </PolyData>\n', '</VTKFile>\n']
    return "".join(out)


def _write_whole(path, text):
    """Writes `text` to `path` through a temporary file beside it, renamed over it."""
    tmp = path.with_name(path.name + ".tmp")
    tmp.write_text(text)
    tmp.replace(path)


def write_collection(result, folder, name="cell"):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    entries = []
    for case in sorted(result.fields):
        file_name = f"{name}_case{case}.vtp"
        _write_whole(folder / file_name, poly_data(result, case))
        entries.append(f'    <DataSet timestep="{case}" group="" part="0" file={quoteattr(file_name)}/>\n')
    pvd = ('<?xml version="1.0"?>\n'
           '<VTKFile type="Collection" version="1.0" byte_order="LittleEndian">\n'
           '  <Collection>\n' + "".join(entries) + '  </Collection>\n</VTKFile>\n')
    path = folder / f"{name}.pvd"
    _write_whole(path, pvd)
    return path
