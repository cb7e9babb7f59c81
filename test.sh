#!/usr/bin/env bash
# Installs what the build needs (only when absent), configures, builds and runs the
# whole test suite through CTest. BEMHOM_SANITIZE=1 ./test.sh runs it under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
set -euo pipefail
cd "$(dirname "$0")"

# Required to build and test, one package a line:
# slurm-wlm and munge for the test of bemhom-sweep on a single-node cluster started by the
# test itself, iproute2 and procps for its port and process checks, nlohmann-json3-dev for the
# JSON files, libcli11-dev for the command lines, libopenblas-dev and liblapack-dev for the
# dense kernels of the block solver; python3-venv, python3-pip,
# python3-setuptools, python3-wheel, python3-numpy and python3-pytest for the Python package,
# installed into a virtual environment of the build without a package index and tested with
# pytest. librsvg2-bin (rsvg-convert) only adds the render check of the pictures, which is
# skipped without it, and python3-vtk9 the reading back of the ParaView files with VTK's own
# reader.
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
required=(
  cmake
  g++
  make
  libgtest-dev
  nlohmann-json3-dev
  libcli11-dev
  slurm-wlm
  munge
  iproute2
  procps
  python3-venv
  python3-pip
  python3-setuptools
  python3-wheel
  python3-numpy
  python3-pytest
  libopenblas-dev
  liblapack-dev
)
missing=()
for pkg in "${required[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
optional=()
dpkg -s librsvg2-bin >/dev/null 2>&1 || optional+=(librsvg2-bin)
dpkg -s python3-vtk9 >/dev/null 2>&1 || optional+=(python3-vtk9)
if [ ${#missing[@]} -gt 0 ] || [ ${#optional[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]} ${optional[*]}"
  $SUDO apt-get update -q || true
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
# One by one, so that a package this system lacks does not keep the others out.
for pkg in "${optional[@]}"; do
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "$pkg" ||
    echo "test.sh: $pkg could not be installed; the checks that need it will be skipped"
done

jobs=$(nproc 2>/dev/null || echo 2)
if [ "${BEMHOM_SANITIZE:-0}" = "1" ]; then
  dir=build-asan
  extra=(-DBEMHOM_SANITIZE=ON)
else
  dir=build-test
  extra=()
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBEMHOM_CHECKED=ON -DBEMHOM_TESTS=ON "${extra[@]}"
cmake --build "$dir" -j"$jobs"
cd "$dir"
ctest --output-on-failure -j"$jobs"
