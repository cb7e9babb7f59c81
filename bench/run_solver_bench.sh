#!/usr/bin/env bash
# Sparse solver benchmark: installs UMFPACK (libsuitesparse-dev) and the build tools when
# absent, builds the comparison program in Release and runs it. For each block order
# (default 400 1000 2000) it prints the time, the residual and the peak resident memory
# of SolveSparse and of UMFPACK on the same matrix, each measured in a fresh process.
#   bench/run_solver_bench.sh [--interface-last] [ORDER...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

missing=()
for pkg in cmake g++ make libbenchmark-dev libsuitesparse-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi

build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_BENCH=ON -DBEMHOM_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target solver_umfpack_compare >/dev/null
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
echo "BLAS used by UMFPACK: $(readlink -f "$(ldconfig -p | awk '/libblas.so.3 /{print $NF; exit}')")"
"$build/solver_umfpack_compare" "$@"
