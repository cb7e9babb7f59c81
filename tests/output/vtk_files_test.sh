#!/usr/bin/env bash
# The ParaView files of a run read back by VTK's own reader (Debian's python3-vtk9): a
# small unilateral cell with a nearly incompressible and an incompressible layer and a
# grid of internal points is run, bemhom-plot --vtk writes its collection, and
# vtk_files_check.py checks every array against the run (see there). bemhom-plot must
# leave the files of the run as they are, and refuse a run without its full-digit
# fields. Skipped (status 77) only when the VTK Python modules cannot be imported.
# Usage: vtk_files_test.sh BUILD_DIR (the folder holding bemhom, bemhom-cell, bemhom-plot).
set -euo pipefail
build="$(cd "${1:?usage: vtk_files_test.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
python=/usr/bin/python3

fail() { echo "FAIL: $*" >&2; exit 1; }

if ! "$python" -c "import vtkmodules.vtkIOXML, vtkmodules.util.numpy_support" 2>/dev/null; then
  echo "SKIP: $python cannot import VTK (Debian's python3-vtk9, which ./test.sh installs)"
  exit 77
fi

tmp="$(mktemp -d /tmp/bemhom-vtk.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
mkdir result
"$build/bemhom-cell" --width 2 --nx 4 --layer 1 0.3,30,0.25,2 --layer 2 0.6,10,0.49,2 \
  --layer 3 0.4,60,0.5,2 --interface unilateral --singular-size 1e-3 --singular-growth 2 \
  --internal grid --output datau.txt
echo datau.txt | BEMHOM_FULL_DIGITS=1 "$build/bemhom" >console.txt 2>&1 || fail "the run failed: $(tail -3 console.txt)"
[ -s result/spostu.txt.full ] || fail "the run wrote no result/spostu.txt.full"

before="$(cd result && md5sum *)"
"$build/bemhom-plot" datau.txt --vtk --out vtk >plot.txt || fail "bemhom-plot --vtk failed"
[ "$(cd result && md5sum *)" = "$before" ] || fail "bemhom-plot --vtk changed the files of the run"
[ "$(grep -c '^Wrote vtk/' plot.txt)" = 7 ] || fail "not the seven files (collection, 3 x 2 data sets): $(cat plot.txt)"
ls vtk/*.svg >/dev/null 2>&1 && fail "--vtk also drew the pictures"

"$python" "$here/vtk_files_check.py" vtk u . u.txt 30,0.25 10,0.49 60,0.5

# Without --out the files go to result/, beside the run's own.
"$build/bemhom-plot" datau.txt --vtk >/dev/null || fail "bemhom-plot --vtk into result/ failed"
cmp -s result/u.pvd vtk/u.pvd && cmp -s result/u-cycle3-internal.vtp vtk/u-cycle3-internal.vtp ||
  fail "the files in result/ differ from those in vtk/"

# Fields of another run (here the first number changed, so that it no longer shows as
# the result file shows it) are refused, and so is a run without them; nothing is written.
sed -i '0,/[0-9]\.[0-9]\{16\}e/s/[0-9]\.[0-9]\{16\}e/9.9999999999999999e/' result/spostu.txt.full
set +e
"$build/bemhom-plot" datau.txt --vtk --out other >out.txt 2>err.txt
status=$?
set -e
[ "$status" = 1 ] || fail "a field file of another run: status $status, not 1"
grep -q "result/spostu.txt.full: does not hold the fields of result/spostu.txt (cycle 1, body 1, node" err.txt ||
  fail "a field file of another run: $(cat err.txt)"
rm result/spostu.txt.full
set +e
"$build/bemhom-plot" datau.txt --vtk --out other >out.txt 2>err.txt
status=$?
set -e
[ "$status" = 1 ] || fail "no field file: status $status, not 1"
grep -q "result/spostu.txt.full: no fields with all their digits" err.txt || fail "no field file: $(cat err.txt)"
[ ! -e other ] || fail "a refused run still wrote into other/"
echo "VTK files of a run: all checks passed"
