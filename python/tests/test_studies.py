"""bemhom.converge and bemhom.sweep."""

import math
from pathlib import Path

import pytest

import bemhom
from conftest import USAGE, assert_constants, laminate_exact, run_directly


def base_cell():
    return bemhom.Cell(layers=[bemhom.Layer(0.3, E=10, nu=0.3), bemhom.Layer(0.4, E=1, nu=0.45),
                               bemhom.Layer(0.3, E=10, nu=0.3)], nx=4)


def test_a_small_sweep_returns_one_record_per_cell(bin_dir, tmp_path):
    table = bemhom.sweep(base_cell(), vary={"layer2.E": [1, 5], "layer2.h": [0.2, 0.5]},
                         jobs=2, bin_dir=bin_dir, frame=False)
    assert isinstance(table, list) and len(table) == 4
    # The product of the lists, the last varying fastest, in the order of the table.
    assert [(r["layer2.E"], r["layer2.h"]) for r in table] == [(1, 0.2), (1, 0.5), (5, 0.2), (5, 0.5)]
    for r in table:
        assert r["status"] == "ok"
        layers = [(0.3, 10, 0.3), (r["layer2.h"], r["layer2.E"], 0.45), (0.3, 10, 0.3)]
        assert_constants(r, laminate_exact(layers), 1e-5)
    # A table of named cells; a cell that fails (here: a mesh far too fine for its time
    # limit) is a record with its status and no constants, and the others are kept.
    cells = [{"name": "soft", "layer2.E": 0.5}, {"name": "big", "nx": 300}]
    table = bemhom.sweep(base_cell(), cells=cells, bin_dir=bin_dir, frame=False, out=tmp_path / "s",
                         timeout=3)
    assert [r["name"] for r in table] == ["soft", "big"]
    assert table[0]["status"] == "ok" and "time limit" in table[1]["status"]
    assert_constants(table[0], laminate_exact([(0.3, 10, 0.3), (0.4, 0.5, 0.45), (0.3, 10, 0.3)]), 1e-5)
    assert all(math.isnan(table[1][n]) for n in bemhom.CONSTANT_NAMES)
    assert table[0]["warnings"] == 0  # a laminate: a clean run
    assert (tmp_path / "s" / "results.csv").is_file()
    # The folder of that study given to another one is refused with the program's line
    # and status, and nothing is changed; force=True replaces the earlier study.
    other = [{"name": "stiff", "layer2.E": 50}]
    with pytest.raises(bemhom.BemhomError) as caught:
        bemhom.sweep(base_cell(), cells=other, bin_dir=bin_dir, frame=False, out=tmp_path / "s")
    assert caught.value.status == USAGE and "another study" in str(caught.value)
    assert (tmp_path / "s" / "cells" / "soft").is_dir()
    table = bemhom.sweep(base_cell(), cells=other, bin_dir=bin_dir, frame=False, out=tmp_path / "s", force=True)
    assert [r["name"] for r in table] == ["stiff"] and table[0]["status"] == "ok"
    assert_constants(table[0], laminate_exact([(0.3, 10, 0.3), (0.4, 50, 0.45), (0.3, 10, 0.3)]), 1e-5)
    assert not (tmp_path / "s" / "cells" / "soft").exists()


def test_a_bad_sweep_raises_the_programs_message_and_status(bin_dir, tmp_path):
    args = ["--out", str(tmp_path / "s"), "--vary", "layer2.nope=1,2"] + base_cell().arguments()
    status, said = run_directly(bin_dir, "bemhom-sweep", args, tmp_path)
    assert status == USAGE  # a bad table: nothing run
    with pytest.raises(bemhom.BemhomError) as caught:
        bemhom.sweep(base_cell(), vary={"layer2.nope": [1, 2]}, bin_dir=bin_dir)
    assert caught.value.status == status and caught.value.program == "bemhom-sweep"
    assert "layer2.nope" in said and str(caught.value) == said


def test_converge_a_laminate(bin_dir, tmp_path):
    study = bemhom.converge(base_cell(), tol=1e-2, bin_dir=bin_dir, frame=False, keep=tmp_path / "k")
    assert study.converged and study.status == 0
    exact = laminate_exact([(0.3, 10, 0.3), (0.4, 1, 0.45), (0.3, 10, 0.3)])
    assert_constants(study.constants, exact, 1e-5)
    assert all(e is not None and e <= 1e-2 for e in study.errors.values())
    assert [r["constant"] for r in study.final] == list(bemhom.CONSTANT_NAMES)
    assert len(study.levels) >= 2 and study.levels[0]["nodes_per_body"] == [16, 16, 16]
    assert_constants(study.levels[-1], exact, 1e-5)
    assert all(Path(level["folder"], "datacell.txt").is_file() for level in study.levels)
    # The same study in its folder takes the meshes over; another study is refused there
    # until force=True.
    again = bemhom.converge(base_cell(), tol=1e-2, bin_dir=bin_dir, frame=False, keep=tmp_path / "k")
    assert "took over mesh" in again.console and again.constants == study.constants
    other = bemhom.Cell(layers=[bemhom.Layer(1, E=2, nu=0.25)], nx=4)
    with pytest.raises(bemhom.BemhomError) as caught:
        bemhom.converge(other, tol=1e-2, bin_dir=bin_dir, keep=tmp_path / "k")
    assert caught.value.status == USAGE and "another study" in str(caught.value)
    forced = bemhom.converge(other, tol=1e-2, bin_dir=bin_dir, frame=False, keep=tmp_path / "k", force=True)
    assert_constants(forced.constants, laminate_exact([(1, 2, 0.25)]), 1e-5)


def test_converge_refuses_bad_options_with_the_programs_message_and_status(bin_dir, tmp_path):
    status, said = run_directly(bin_dir, "bemhom-converge", base_cell().arguments() + ["--tol", "-1.0"], tmp_path)
    assert status == USAGE
    with pytest.raises(bemhom.BemhomError) as caught:
        bemhom.converge(base_cell(), tol=-1, bin_dir=bin_dir)
    assert caught.value.program == "bemhom-converge" and caught.value.status == status
    assert str(caught.value) == said


def test_tables_are_records_or_frames():
    from bemhom.studies import table
    records = [{"name": "a", "E22": 1.5}, {"name": "b", "E22": 2.5}]
    assert table(records, frame=False) is records
    try:
        import pandas
    except ImportError:
        assert table(records) is records
        with pytest.raises(ImportError):
            table(records, frame=True)
    else:
        frame = table(records)
        assert isinstance(frame, pandas.DataFrame) and list(frame["E22"]) == [1.5, 2.5]
