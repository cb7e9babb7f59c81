"""A preview of bemhom's VTK files as VTK itself reads them, drawn with matplotlib (for a
machine without a display, where ParaView cannot open a window): the boundary of every
body warped by its displacement like ParaView's "Warp By Vector", coloured by body, and
the internal points coloured by a stress component.

Usage: /usr/bin/python3 docs/paraview_preview.py VTK_DIR STEM LOAD_CASE WARP OUT.png
"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from vtkmodules.util.numpy_support import vtk_to_numpy  # noqa: E402
from vtkmodules.vtkIOXML import vtkXMLPolyDataReader  # noqa: E402


def read(path):
    reader = vtkXMLPolyDataReader()
    reader.SetFileName(path)
    reader.Update()
    return reader.GetOutput()


def main():
    vtk_dir, stem, case, warp, out = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), sys.argv[5]
    boundary = read("%s/%s-cycle%s-boundary.vtp" % (vtk_dir, stem, case))
    points = read("%s/%s-cycle%s-internal.vtp" % (vtk_dir, stem, case))
    fig, ax = plt.subplots(figsize=(8, 5.2), dpi=100)
    xy = vtk_to_numpy(points.GetPoints().GetData())
    u = vtk_to_numpy(points.GetPointData().GetArray("u"))
    stress = vtk_to_numpy(points.GetPointData().GetArray("stress"))
    shown = ax.scatter(xy[:, 0] + warp * u[:, 0], xy[:, 1] + warp * u[:, 1], c=stress[:, 1], s=9, cmap="coolwarm")
    fig.colorbar(shown, ax=ax, label="stress S12 at the internal points")
    xyb = vtk_to_numpy(boundary.GetPoints().GetData())
    ub = vtk_to_numpy(boundary.GetPointData().GetArray("u"))
    body = vtk_to_numpy(boundary.GetCellData().GetArray("body"))
    young = vtk_to_numpy(boundary.GetCellData().GetArray("E"))
    for c in range(boundary.GetNumberOfCells()):
        ids = boundary.GetCell(c).GetPointIds()
        chain = [ids.GetId(j) for j in range(ids.GetNumberOfIds())]
        ax.plot(xyb[chain, 0], xyb[chain, 1], color="#b0b0b0", lw=0.8, ls="--")
        ax.plot(xyb[chain, 0] + warp * ub[chain, 0], xyb[chain, 1] + warp * ub[chain, 1], lw=1.6,
                label="body %d (E = %g)" % (body[c], young[c]))
    ax.set_aspect("equal")
    ax.set_xlabel("x1")
    ax.set_ylabel("x2")
    ax.set_title("%s, load case %s: boundary warped by u x %g" % (stem, case, warp))
    ax.legend(loc="upper center", fontsize=8, bbox_to_anchor=(0.5, -0.12), ncol=3)
    fig.tight_layout()
    fig.savefig(out)


if __name__ == "__main__":
    main()
