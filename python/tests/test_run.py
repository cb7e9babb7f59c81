"""bemhom.run: constants, tensor, fields and errors of single runs."""

import json
import re
import subprocess
import threading
from xml.etree import ElementTree
from pathlib import Path

import numpy as np
import pytest

import bemhom
from conftest import USAGE, assert_constants, laminate_exact, run_deck, run_directly

# A stiff, a soft nearly incompressible and a middle layer; a two-layer cell.
THREE = [(0.3, 10.0, 0.3), (0.4, 1.0, 0.45), (0.3, 4.0, 0.2)]
TWO = [(0.25, 3.0, 0.1), (0.75, 1.0, 0.35)]
# The fields of a laminate are the exact ones to the accuracy of its constants.
FIELD_REL = 1e-5


def cell_of(layers, nx=4, **kw):
    return bemhom.Cell(layers=[bemhom.Layer(h, E=E, nu=nu, n=4) for h, E, nu in layers], nx=nx, **kw)


@pytest.mark.parametrize("layers", [THREE, TWO, [(1.0, 2.0, 0.25)]], ids=["three", "two", "one"])
def test_laminate_constants_are_the_exact_formulas(bin_dir, layers):
    r = bemhom.run(cell_of(layers), bin_dir=bin_dir)
    assert list(r.constants) == list(bemhom.CONSTANT_NAMES)
    assert all(isinstance(v, float) for v in r.constants.values())
    assert_constants(r.constants, laminate_exact(layers), 1e-5)
    assert r.warnings == []
    # The whole tensor: the laminate's, with no coupling between normal and shear strains
    # (each layer is isotropic), its inverse, and the constants of the engineer from it.
    c = laminate_exact(layers)
    want = np.array([[c["A1111H"], c["A1122H"], 0], [c["A2211H"], c["A2222H"], 0], [0, 0, c["A1212H"]]])
    assert r.boundary_conditions == "mixed" and r.stiffness.shape == (3, 3)
    np.testing.assert_allclose(r.stiffness, want, rtol=1e-5, atol=1e-6 * c["A1111H"])
    assert r.stiffness[0, 0] == r.constants["A1111H"] and r.stiffness[2, 2] == r.constants["A1212H"]
    np.testing.assert_allclose(r.compliance @ r.stiffness, np.eye(3), atol=1e-12)
    for mine, theirs in (("E1", "E11"), ("E2", "E22"), ("nu12", "v12"), ("G12", "G12")):
        assert abs(r.engineering[mine] - c[theirs]) <= 1e-5 * abs(c[theirs]), mine
    # The bounds, from the layers alone: the area averages of the plane-strain stiffness
    # (Voigt) and compliance (Reuss); Hill's order Voigt >= C >= Reuss, to the accuracy
    # of the run: a laminate's shear stiffness is the Reuss bound's own (the harmonic mean
    # of the layers' G), so C - Reuss is singular and the mesh's error shows there.
    voigt, compliance = np.zeros((3, 3)), np.zeros((3, 3))
    total = sum(h for h, _, _ in layers)
    for h, E, nu in layers:
        lam, mu = E * nu / ((1 + nu) * (1 - 2 * nu)), E / (2 * (1 + nu))
        layer = np.array([[lam + 2 * mu, lam, 0], [lam, lam + 2 * mu, 0], [0, 0, mu]])
        voigt += h / total * layer
        compliance += h / total * np.linalg.inv(layer)
    np.testing.assert_allclose(r.voigt, voigt, rtol=1e-12, atol=1e-14)
    np.testing.assert_allclose(r.reuss, np.linalg.inv(compliance), rtol=1e-12, atol=1e-14)
    sym = (r.stiffness + r.stiffness.T) / 2
    assert np.linalg.eigvalsh(r.voigt - sym).min() >= -1e-5 * c["A1111H"]
    assert np.linalg.eigvalsh(sym - r.reuss).min() >= -1e-5 * c["A1111H"]


def test_constants_carry_more_digits_than_the_printed_file(bin_dir, tmp_path):
    cell = cell_of(THREE)
    r = bemhom.run(cell, bin_dir=bin_dir)
    cell.write_deck(tmp_path / "datacell.txt", bin_dir=bin_dir)
    status, _ = run_deck(bin_dir, (tmp_path / "datacell.txt").read_text(), tmp_path)
    assert status == 0
    printed = {}
    for line in (tmp_path / "result" / "homogcell.txt").read_text().splitlines():
        if "=" in line:
            name, value = line.split("=")
            printed[name.strip()] = float(value)
    assert printed.keys() == r.constants.keys()
    for name, value in printed.items():
        # Five digits agree; the run's own value is not the rounded one.
        assert abs(r.constants[name] - value) <= 5e-5 * abs(value)
    assert any(r.constants[n] != printed[n] for n in printed)


def spost_columns(text, full=False):
    """The boundary node lines of a field file by their columns: {(cycle, body): rows}.
    The result file is read by the columns of its fixed layout, the full-digit file by
    its blank-separated values."""
    out, cycle, body, inside = {}, 0, 0, False
    cols = [(15, 25), (27, 37), (39, 49), (51, 61), (63, 73), (75, 85)]
    for line in text.splitlines():
        s = line.strip()
        if s.startswith("Ciclo nr. ="):
            cycle = int(s.split("=")[1])
        elif s.startswith("Element nr. ="):
            body = int(s.split("=")[1])
        elif s == "Nodi esterni":
            inside = True
        elif s == "Nodi interni":
            inside = False
        elif inside and s and s.split()[0].isdigit():
            values = s.split()[1:] if full else [line[a:b] for a, b in cols]
            out.setdefault((cycle, body), []).append([float(v) for v in values])
    return out


def test_fields_have_all_their_digits_and_match_the_result_files(bin_dir, tmp_path):
    cell = cell_of(THREE, internal="grid")
    deck = tmp_path / "datacell.txt"
    cell.write_deck(deck, bin_dir=bin_dir)
    status, _ = run_deck(bin_dir, deck.read_text(), tmp_path)
    assert status == 0
    printed = spost_columns((tmp_path / "result" / "spostcell.txt").read_text())
    full = spost_columns((tmp_path / "result" / "spostcell.txt.full").read_text(), full=True)
    r = bemhom.run(deck, bin_dir=bin_dir)
    assert r.field_digits == 17
    assert sorted(r.fields) == [1, 2, 3]
    more_digits = False
    for case in (1, 2, 3):
        assert sorted(r.fields[case]) == [1, 2, 3]
        for body in (1, 2, 3):
            f = r.fields[case][body]
            got = np.column_stack([f.u, f.t_prec, f.t_suc])
            # The values of the full-digit file, bit for bit, and the result file's
            # three digits are those values rounded.
            np.testing.assert_array_equal(got, np.array(full[(case, body)]))
            shown = np.array(printed[(case, body)])
            assert np.all(np.abs(got - shown) <= 5.0001e-3 * np.abs(shown))
            more_digits = more_digits or bool(np.any(got != shown))
            assert f.nodes.shape == f.u.shape
    assert more_digits
    # The node coordinates are those of the geometry file (3 digits there).
    geom = (tmp_path / "result" / "geomcell.txt").read_text().split("*BOUNDARY")[0]
    blocks = geom.split("Element nr.:")[1:]
    for body, block in enumerate(blocks, start=1):
        rows = [l.split() for l in block.splitlines() if len(l.split()) == 3 and l.split()[0].isdigit()]
        coords = np.array([[float(a), float(b)] for i, a, b in rows if 1 <= int(i) <= len(r.fields[1][body].u)])
        np.testing.assert_allclose(r.fields[1][body].nodes, coords, atol=5e-4)
    # Physics: in load case 1 (e11 = 1) every layer has u1,1 = 1, and S22 is the same in
    # every layer, A2211H; S11 of a layer is (M - lam^2/M) + (lam/M) A2211H. The fields
    # now carry the accuracy of the run, not the three digits of the result file.
    exact = laminate_exact(THREE)
    for body, (h, E, nu) in enumerate(THREE, start=1):
        f = r.fields[1][body]
        assert len(f.x) > 0
        lam = E * nu / ((1 + nu) * (1 - 2 * nu))
        M = lam + E / (1 + nu)
        np.testing.assert_allclose(f.gradient[:, 0, 0], 1.0, rtol=FIELD_REL)
        np.testing.assert_allclose(f.stress[:, 1, 1], exact["A2211H"], rtol=FIELD_REL)
        np.testing.assert_allclose(f.stress[:, 0, 0], M - lam * lam / M + lam / M * exact["A2211H"], rtol=FIELD_REL)
        assert f.gradient.shape == (len(f.x), 2, 2) and f.pressure.shape == (len(f.x),)


def test_the_full_digit_fields_must_be_those_of_the_result_file(bin_dir, tmp_path):
    # The full-digit file must be the result file's with all its digits, and be there.
    from bemhom.run import _read_run
    r = bemhom.run(cell_of(TWO), bin_dir=bin_dir, keep=tmp_path / "run")
    run = tmp_path / "run"
    full = run / "result" / "spostcell.txt.full"
    text = full.read_text()
    # Node 1 of body 1 in load case 1 lies at the origin, where u is (0, 0): set u1 there.
    first = next(l for l in text.splitlines() if l.split() and l.split()[0] == "1")
    values = first.split()
    assert float(values[1]) == 0.0
    full.write_text(text.replace(first, first.replace(values[1], "2.5e-01", 1), 1))
    with pytest.raises(bemhom.BemhomError, match=r"does not hold the fields of spostcell.txt "
                                                 r"\(cycle 1, body 1, node 1, u differs\)"):
        _read_run(run, run / "datacell.txt", r.console)
    full.unlink()
    with pytest.raises(bemhom.BemhomError, match=r"spostcell.txt.full: the run left no readable file"):
        _read_run(run, run / "datacell.txt", r.console)


def test_a_bad_deck_raises_with_the_programs_message_and_status(bin_dir, tmp_path):
    good = bemhom.Cell(nx=4)
    deck = tmp_path / "datacell.txt"
    good.write_deck(deck, bin_dir=bin_dir)
    lines = deck.read_text().splitlines()
    k = next(i for i, l in enumerate(lines) if l.startswith("*MATERIAL")) + 1
    lines[k] += " 3.5"  # a fourth value on a material record
    bad = tmp_path / "my-bad.deck"
    bad.write_text("\n".join(lines) + "\n")
    status, console = run_deck(bin_dir, bad.read_text(), tmp_path / "direct")
    assert status == 1
    with pytest.raises(bemhom.BemhomError) as caught:
        bemhom.run(bad, bin_dir=bin_dir)
    e = caught.value
    assert e.status == 1 and e.program == "bemhom"
    assert str(e) == console.strip().splitlines()[-1].strip()
    assert str(e).startswith(f"Deck line {k + 1}:") and "'3.5'" in str(e)


@pytest.mark.parametrize("make, words", [
    (lambda: bemhom.Cell(layers=[bemhom.Layer(1, E=-1, nu=0.3)]), "Young modulus"),
    (lambda: bemhom.Cell(nx=0), "divisions"),
], ids=["negative modulus", "no divisions"])
def test_a_cell_the_deck_writer_refuses_raises_its_message(bin_dir, tmp_path, make, words):
    cell = make()
    status, said = run_directly(bin_dir, "bemhom-cell", cell.arguments(), tmp_path)
    assert status == USAGE  # a cell that cannot be built
    with pytest.raises(bemhom.BemhomError) as caught:
        bemhom.run(cell, bin_dir=bin_dir)
    assert caught.value.program == "bemhom-cell" and caught.value.status == status
    assert str(caught.value) == said and words in said


def test_missing_programs_and_decks(bin_dir, tmp_path):
    with pytest.raises(bemhom.ProgramNotFound):
        bemhom.run(tmp_path / "datanone.txt", bin_dir=tmp_path)
    with pytest.raises(FileNotFoundError, match="no such deck file"):
        bemhom.run(tmp_path / "datanone.txt", bin_dir=bin_dir)


def test_two_runs_in_threads_do_not_disturb_each_other(bin_dir, tmp_path):
    cells = {"three": cell_of(THREE, nx=6), "two": cell_of(TWO, nx=6)}
    exact = {"three": laminate_exact(THREE), "two": laminate_exact(TWO)}
    results, errors = {}, []

    def work(name):
        try:
            for _ in range(2):
                results.setdefault(name, []).append(bemhom.run(cells[name], bin_dir=bin_dir, tmpdir=tmp_path))
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(n,)) for n in cells]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    for name, runs in results.items():
        assert len(runs) == 2
        assert runs[0].constants == runs[1].constants
        assert_constants(runs[0].constants, exact[name], 1e-5)
        assert runs[0].bodies == len(cells[name].layers)
    assert list(Path(tmp_path).iterdir()) == []  # every private folder is gone


def read_vtp(vtk, path):
    """A PolyData file read by VTK's own reader, which must say nothing while reading."""
    said = vtk.vtkStringOutputWindow()
    vtk.vtkOutputWindow.SetInstance(said)
    reader = vtk.vtkXMLPolyDataReader()
    reader.SetFileName(str(path))
    reader.Update()
    assert reader.GetErrorCode() == 0 and said.GetOutput() == "", said.GetOutput()
    return reader.GetOutput()


def vtk_arrays(data, np_of):
    """{(point|cell, name): values} of a data set."""
    out = {}
    for kind, fields in (("point", data.GetPointData()), ("cell", data.GetCellData())):
        for k in range(fields.GetNumberOfArrays()):
            out[(kind, fields.GetArrayName(k))] = np_of(fields.GetArray(k))
    return out


def test_to_vtk_gives_the_files_of_bemhom_plot(bin_dir, tmp_path):
    r = bemhom.run(cell_of(TWO, internal="grid"), bin_dir=bin_dir, keep=tmp_path / "run")
    pvd = r.to_vtk(tmp_path / "vtk")
    assert pvd == tmp_path / "vtk" / "cell.pvd"
    # bemhom-plot on the files of the same run: the same files, byte for byte.
    done = subprocess.run([str(Path(bin_dir) / "bemhom-plot"), "run/datacell.txt", "--vtk", "--out", "plot"],
                          cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    assert done.returncode == 0, done.stdout
    names = sorted(p.name for p in (tmp_path / "plot").iterdir())
    assert sorted(p.name for p in (tmp_path / "vtk").iterdir()) == names
    assert names == ["cell-cycle1-boundary.vtp", "cell-cycle1-internal.vtp", "cell-cycle2-boundary.vtp",
                     "cell-cycle2-internal.vtp", "cell-cycle3-boundary.vtp", "cell-cycle3-internal.vtp", "cell.pvd"]
    for name in names:
        assert (tmp_path / "vtk" / name).read_bytes() == (tmp_path / "plot" / name).read_bytes(), name
    # The collection: the three load cases as time steps, each with both parts.
    sets = ElementTree.parse(pvd).getroot().findall("./Collection/DataSet")
    assert sorted((d.get("timestep"), d.get("part")) for d in sets) == [(str(k), p) for k in "123" for p in "01"]

    # What VTK's reader sees: the arrays of bemhom-plot's layout with the run's values.
    vtk = pytest.importorskip("vtk")
    from vtk.util.numpy_support import vtk_to_numpy
    for case in (1, 2, 3):
        bodies = [r.fields[case][b] for b in (1, 2)]
        boundary = read_vtp(vtk, tmp_path / "vtk" / f"cell-cycle{case}-boundary.vtp")
        arrays = vtk_arrays(boundary, vtk_to_numpy)
        assert arrays.keys() == vtk_arrays(read_vtp(vtk, tmp_path / "plot" / f"cell-cycle{case}-boundary.vtp"),
                                           vtk_to_numpy).keys()
        assert sorted(arrays) == [("cell", "E"), ("cell", "body"), ("cell", "nu"),
                                  ("point", "node"), ("point", "t_prec"), ("point", "t_suc"), ("point", "u")]
        for name, field in (("u", "u"), ("t_prec", "t_prec"), ("t_suc", "t_suc")):
            np.testing.assert_array_equal(arrays[("point", name)][:, :2], np.vstack([getattr(f, field) for f in bodies]))
            np.testing.assert_array_equal(arrays[("point", name)][:, 2], 0.0)
        points = vtk_to_numpy(boundary.GetPoints().GetData())
        np.testing.assert_array_equal(points[:, :2], np.vstack([f.nodes for f in bodies]))
        np.testing.assert_array_equal(arrays[("point", "node")], np.concatenate([np.arange(1, len(f.u) + 1) for f in bodies]))
        np.testing.assert_array_equal(arrays[("cell", "body")], [1, 2])
        np.testing.assert_array_equal(arrays[("cell", "E")], [E for _, E, _ in TWO])
        np.testing.assert_array_equal(arrays[("cell", "nu")], [nu for _, _, nu in TWO])
        # Each body's polyline is closed: it ends on its first node.
        lines, ids = boundary.GetLines(), vtk.vtkIdList()
        lines.InitTraversal()
        count = 0
        while lines.GetNextCell(ids):
            count += 1
            assert ids.GetNumberOfIds() == len(bodies[count - 1].u) + 1 and ids.GetId(0) == ids.GetId(ids.GetNumberOfIds() - 1)
        assert count == 2

        internal = read_vtp(vtk, tmp_path / "vtk" / f"cell-cycle{case}-internal.vtp")
        arrays = vtk_arrays(internal, vtk_to_numpy)
        assert sorted(arrays) == [("point", "body"), ("point", "grad_u"), ("point", "pressure"),
                                  ("point", "stress"), ("point", "u")]
        np.testing.assert_array_equal(vtk_to_numpy(internal.GetPoints().GetData())[:, :2], np.vstack([f.x for f in bodies]))
        np.testing.assert_array_equal(arrays[("point", "u")][:, :2], np.vstack([f.u_internal for f in bodies]))
        np.testing.assert_array_equal(arrays[("point", "grad_u")], np.vstack([f.gradient.reshape(-1, 4) for f in bodies]))
        np.testing.assert_array_equal(arrays[("point", "stress")], np.vstack([f.stress.reshape(-1, 4) for f in bodies]))
        np.testing.assert_array_equal(arrays[("point", "pressure")], np.concatenate([f.pressure for f in bodies]))
        np.testing.assert_array_equal(arrays[("point", "body")], np.repeat([1, 2], [len(f.x) for f in bodies]))
        assert internal.GetNumberOfVerts() == sum(len(f.x) for f in bodies) > 0
    with pytest.raises(ValueError, match="plain file name"):
        r.to_vtk(tmp_path / "other", name="a/b")


def test_a_deck_of_unusual_but_accepted_form(bin_dir):
    # A byte-order mark, commas, comments after values and on lines of their own, and a
    # record continued on the next line: the node coordinates come with the deck's digits.
    r = bemhom.run(Path(__file__).parent / "decks" / "dataodd.txt", bin_dir=bin_dir)
    assert_constants(r.constants, laminate_exact([(1.0, 2.0, 0.25)]), 1e-5)
    assert r.materials == [(2.0, 0.25)]
    nodes = r.fields[1][1].nodes
    assert nodes.shape == (12, 2)
    third = [0, 1 / 3, 2 / 3, 1]
    want = ([(x, 0) for x in third[:3]] + [(1, y) for y in third[:3]] +
            [(1 - x, 1) for x in third[:3]] + [(0, 1 - y) for y in third[:3]])
    np.testing.assert_allclose(nodes, np.array(want, dtype=float), atol=1e-14)


def test_the_conditions_on_the_cell_boundary(bin_dir, tmp_path):
    # A laminate's periodic tensor is the laminate's own (uniform strain in every layer
    # satisfies the periodic conditions) and symmetric; the kinematic and static tensors
    # bracket it in Hill's order, C_kinematic >= C_periodic >= C_static.
    c = laminate_exact(THREE)
    want = np.array([[c["A1111H"], c["A1122H"], 0], [c["A2211H"], c["A2222H"], 0], [0, 0, c["A1212H"]]])
    runs = {bc: bemhom.run(cell_of(THREE, bc=bc), bin_dir=bin_dir) for bc in ("periodic", "kinematic", "static")}
    for bc, r in runs.items():
        assert r.boundary_conditions == bc
    periodic = runs["periodic"].stiffness
    np.testing.assert_allclose(periodic, want, rtol=1e-5, atol=1e-6 * c["A1111H"])
    np.testing.assert_allclose(periodic, periodic.T, atol=1e-6 * c["A1111H"])
    for upper, lower in (("kinematic", "periodic"), ("periodic", "static")):
        gap = runs[upper].stiffness - runs[lower].stiffness
        assert np.linalg.eigvalsh((gap + gap.T) / 2).min() >= -1e-5 * c["A1111H"], (upper, lower)
    assert np.linalg.norm(runs["kinematic"].stiffness - runs["static"].stiffness) > 1e-2 * c["A1111H"]
    # The deck is bemhom-cell's own for --bc static: with its keyword line.
    deck = cell_of(THREE, bc="static").write_deck(tmp_path / "datacell.txt", bin_dir=bin_dir)
    status, _ = run_directly(bin_dir, "bemhom-cell", cell_of(THREE).arguments() + ["--bc", "static", "--out", "direct.txt"],
                             tmp_path)
    assert status == 0 and deck.read_text() == (tmp_path / "direct.txt").read_text()
    assert "*STATIC" in deck.read_text().splitlines()
    with pytest.raises(ValueError, match="bc 'clamped'"):
        cell_of(THREE, bc="clamped")


def test_a_cell_of_blocks_side_by_side_is_the_laminate_turned(bin_dir):
    # Two columns of one row are a laminate stacked along x1: the exact laminate tensor
    # with the directions 1 and 2 exchanged, under periodic conditions as under mixed.
    layers = [(0.4, 10.0, 0.3), (0.6, 1.0, 0.45)]
    cell = bemhom.Cell(materials={"S": (10.0, 0.3), "M": bemhom.Material(1.0, 0.45)}, columns=[0.4, (0.6, 6)],
                       rows=[1.0], blocks=[["S", "M"]], bc="periodic", internal="none")
    assert cell.of_blocks and cell.layers is None
    r = bemhom.run(cell, bin_dir=bin_dir)
    c = laminate_exact(layers)
    want = np.array([[c["A2222H"], c["A2211H"], 0], [c["A1122H"], c["A1111H"], 0], [0, 0, c["A1212H"]]])
    assert r.boundary_conditions == "periodic" and r.bodies == 2
    assert r.materials == [(10.0, 0.3), (1.0, 0.45)]
    np.testing.assert_allclose(r.stiffness, want, rtol=1e-5, atol=1e-6 * c["A1111H"])


@pytest.mark.parametrize("change, words", [
    (lambda d: "{not json", "not a JSON file"),
    (lambda d: json.dumps({k: v for k, v in d.items() if k != "stiffness"}), "no stiffness"),
    (lambda d: json.dumps(dict(d, stiffness=[[1, 2], [3, 4]])), "stiffness is not 3 x 3"),
    (lambda d: json.dumps(dict(d, stiffness=[[1, 0, 0], [0, None, 0], [0, 0, 1]])), "stiffness has entries that are not finite"),
    (lambda d: json.dumps(dict(d, boundary_conditions="clamped")), "boundary_conditions 'clamped'"),
    (lambda d: json.dumps(dict(d, constants={})), "constants: no value of A1111H"),
    (lambda d: json.dumps(dict(d, warnings="none")), "warnings is not a list"),
], ids=["not json", "no stiffness", "2 x 2", "null stiffness", "conditions", "constants", "warnings"])
def test_a_tensor_file_that_does_not_read_raises(bin_dir, tmp_path, change, words):
    from bemhom.run import _read_run
    r = bemhom.run(cell_of(TWO), bin_dir=bin_dir, keep=tmp_path / "run")
    path = tmp_path / "run" / "result" / "homogcell.txt.json"
    path.write_text(change(r.tensor.data))
    with pytest.raises(bemhom.BemhomError, match="homogcell.txt.json: " + re.escape(words)) as caught:
        _read_run(tmp_path / "run", tmp_path / "run" / "datacell.txt", r.console)
    assert caught.value.status == 0 and caught.value.program == "bemhom"


def test_the_unbounded_voigt_bound_of_an_incompressible_layer(bin_dir):
    # nu = 0.5: the plane-strain stiffness of the layer is unbounded, so is the Voigt
    # bound's normal block (null in the file, NaN here); its shear entry is the mean G.
    layers = [(0.5, 2.0, 0.3), (0.5, 1.0, 0.5)]
    r = bemhom.run(cell_of(layers), bin_dir=bin_dir)
    assert np.isnan(r.voigt[0, 0]) and np.isnan(r.voigt[1, 1])
    np.testing.assert_allclose(r.voigt[2, 2], sum(h * E / (2 * (1 + nu)) for h, E, nu in layers), rtol=1e-12)
    assert np.all(np.isfinite(r.reuss)) and np.all(np.isfinite(r.stiffness))


def test_warnings_are_the_console_lines_of_the_run(bin_dir, tmp_path):
    # A unilateral cell with one element per side and no grading: the run completes and
    # warns that its mesh does not resolve the cell.
    cell = bemhom.Cell(interface="unilateral", nx=1, singular_size=0,
                       layers=[bemhom.Layer(1, E=1, nu=0.3, n=1), bemhom.Layer(1, E=5, nu=0.3, n=1),
                               bemhom.Layer(1, E=1, nu=0.3, n=1)])
    deck = tmp_path / "datacell.txt"
    cell.write_deck(deck, bin_dir=bin_dir)
    status, console = run_deck(bin_dir, deck.read_text(), tmp_path)
    assert status == 0
    said = [l.strip() for l in console.splitlines() if l.strip().startswith("Warning")]
    assert len(said) >= 2
    r = bemhom.run(cell, bin_dir=bin_dir)
    assert r.warnings == list(dict.fromkeys(said))
    assert any("A1122H and A2211H differ" in w for w in r.warnings)


def test_keep_gives_the_files_of_the_run(bin_dir, tmp_path):
    r = bemhom.run(cell_of(TWO), bin_dir=bin_dir, keep=tmp_path / "kept")
    kept = tmp_path / "kept"
    assert sorted(p.name for p in kept.iterdir()) == ["console.txt", "datacell.txt", "err.txt", "log.txt", "result"]
    full = (kept / "result" / "homogcell.txt.full").read_text()
    assert bemhom.files.read_full_constants(full, "kept") == r.constants
    assert [p.name for p in tmp_path.iterdir()] == ["kept"]  # nothing half-copied beside it
    with pytest.raises(FileExistsError):
        bemhom.run(cell_of(TWO), bin_dir=bin_dir, keep=kept)
