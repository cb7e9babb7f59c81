#!/usr/bin/env bash
# Direct solver benchmark: installs UMFPACK (libsuitesparse-dev), OpenBLAS (libopenblas0)
# and the build tools when absent, builds the comparison program in Release and runs it.
# For each block order (default 400 1000 2000) it prints the wall and CPU time, the
# residual and the peak resident memory of the block solver (BEMHOM_SOLVER=blocks), of
# LAPACK dgetrf on the three diagonal blocks alone, of SolveSparse and of UMFPACK on the
# same matrix, each measured in a fresh process (BEMHOM_BENCH_NO_SPARSE=1 leaves out
# SolveSparse). The block solver and dgetrf use BEMHOM_THREADS OpenBLAS threads. UMFPACK runs on OpenBLAS, as a user's installation
# would: the library folder of OpenBLAS's libblas.so.3 goes first on the loader's path
# whatever the system's BLAS alternative is, and the BLAS actually mapped is printed.
# SolveSparse uses BEMHOM_THREADS threads (default: all cores), OpenBLAS its own default;
# BEMHOM_SOLVER_ROW_WORK=W shares the row updates of a step between the threads only when
# the rows of its pivot column hold at least W entries (default: the solver's own threshold).
#   bench/run_solver_bench.sh [--interface-last] [ORDER...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

missing=()
for pkg in cmake g++ make libbenchmark-dev libsuitesparse-dev libopenblas0; do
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

openblas_dir=""
for d in /usr/lib/*/openblas-pthread /usr/lib/*/openblas-openmp /usr/lib/*/openblas-serial; do
  if [ -e "$d/libblas.so.3" ]; then openblas_dir="$d"; break; fi
done
if [ -z "$openblas_dir" ]; then
  echo "OpenBLAS's libblas.so.3 not found: UMFPACK would run on another BLAS" >&2
  exit 1
fi
export LD_LIBRARY_PATH="$openblas_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-), $(nproc) cores"
echo "libblas.so.3 for UMFPACK: $(ldd "$build/solver_umfpack_compare" | awk '/libblas.so.3/ {print $3}')" \
     "(OPENBLAS_CORETYPE=${OPENBLAS_CORETYPE:-unset}, OPENBLAS_NUM_THREADS=${OPENBLAS_NUM_THREADS:-unset})"
echo "SolveSparse threads: BEMHOM_THREADS=${BEMHOM_THREADS:-unset (all cores)}," \
     "shared steps from BEMHOM_SOLVER_ROW_WORK=${BEMHOM_SOLVER_ROW_WORK:-unset, the default of the solver} entries"
"$build/solver_umfpack_compare" "$@"
