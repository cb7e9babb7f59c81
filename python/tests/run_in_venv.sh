#!/usr/bin/env bash
# Installs the Python package into a virtual environment of its own and runs its tests:
#   run_in_venv.sh PYTHON BIN_DIR WORK
# PYTHON is the system interpreter that sees Debian's numpy and pytest (the venv is made
# from it with --system-site-packages), BIN_DIR the folder of the built programs, WORK a
# folder of the build that is made anew. The package is built from a copy of python/ in
# WORK, so that the source tree gets no build files, and installed without any package
# index. pytest finding no tests (its status 5) is a failure.
set -euo pipefail
python="$1"
bin_dir="$(cd "$2" && pwd)"
work="$3"
src="$(cd "$(dirname "$0")/.." && pwd)"

rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
"$python" -m venv --system-site-packages "$work/venv"
mkdir "$work/package"
cp -r "$src/pyproject.toml" "$src/README.md" "$src/bemhom" "$work/package/"
"$work/venv/bin/python" -m pip install --quiet --no-build-isolation --no-index --no-cache-dir \
  --disable-pip-version-check "$work/package"
cd "$work"
# The tests must see the installed package, not the source folder.
where="$("$work/venv/bin/python" -c 'import bemhom; print(bemhom.__file__)')"
case "$where" in
  "$work/venv/"*) ;;
  *) echo "run_in_venv.sh: bemhom is imported from $where, not from the virtual environment" >&2; exit 1 ;;
esac
status=0
BEMHOM_BIN_DIR="$bin_dir" "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$src/tests" || status=$?
if [ "$status" -eq 5 ]; then
  echo "run_in_venv.sh: pytest found no tests in $src/tests" >&2
  exit 1
fi
exit "$status"
