#!/usr/bin/env bash
# Builds bemhom (Release) if needed and runs `bemhom DECK` (default: the three-layer
# example) in the working folder run/, its console kept in run/console.txt; prints the
# end of the run: the warnings of the run and the effective constants.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
deck="${1:-$root/examples/datalayers.txt}"
[ -f "$deck" ] || { echo "run.sh: no deck file $deck" >&2; exit 1; }
deck="$(cd "$(dirname "$deck")" && pwd)/$(basename "$deck")"

# The build tools, the header-only libraries of the companion commands' code (CLI11 for the
# command lines, nlohmann-json for the JSON files), and OpenBLAS with LAPACK for the block
# solver (linked by the program).
missing=()
for pkg in cmake g++ make libcli11-dev nlohmann-json3-dev libopenblas-dev liblapack-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q && $SUDO apt-get install -y -q "${missing[@]}"
fi
if [ ! -x "$root/build-release/bemhom" ] || [ -n "$(find "$root/src" "$root/CMakeLists.txt" -newer "$root/build-release/bemhom" -print -quit)" ]; then
  cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_TESTS=OFF >/dev/null
  cmake --build "$root/build-release" -j"$(nproc 2>/dev/null || echo 2)" --target bemhom >/dev/null
fi

# The deck is read where it lies; the run's files (log.txt, err.txt, result/) go into run/.
work="$root/run"
mkdir -p "$work"
cd "$work"
status=0
"$root/build-release/bemhom" "$deck" > console.txt || status=$?
if [ "$status" -eq 0 ]; then
  # The end of the run: from the count of warnings (or "No warnings") to the constants.
  sed -n '/^ No warnings in this run$/,$p;/^ [0-9]* warnings\{0,1\} in this run, repeated here:$/,$p' console.txt
else
  tail -n 5 console.txt
  echo "No effective constants were written (exit status $status); console output in $work/console.txt"
fi
exit "$status"
