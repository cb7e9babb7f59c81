"""The example examples/python/unilateral.py runs through and writes what it says."""

import subprocess
import sys
from pathlib import Path

import pytest

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "python" / "unilateral.py"


def test_the_unilateral_example(bin_dir, tmp_path):
    if not EXAMPLE.is_file():
        pytest.fail(f"no example at {EXAMPLE}")
    done = subprocess.run([sys.executable, str(EXAMPLE), "--out", str(tmp_path / "out"), "--bin-dir", bin_dir],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=240)
    assert done.returncode == 0, done.stdout
    assert "converged after" in done.stdout
    pvd = tmp_path / "out" / "paraview" / "unilateral.pvd"
    assert pvd.is_file() and all((pvd.parent / f"unilateral-cycle{k}-boundary.vtp").is_file() for k in (1, 2, 3))
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        assert "no picture" in done.stdout
    else:
        assert (tmp_path / "out" / "deformed.png").stat().st_size > 0
