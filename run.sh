#!/usr/bin/env bash
# Builds bemhom (Release) if needed and runs it on DECK (default: the three-layer
# example) in the working folder run/, answering the deck prompt; then prints the
# effective constants from the homogenisation file.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
deck="${1:-$root/examples/datalayers.txt}"
[ -f "$deck" ] || { echo "run.sh: no deck file $deck" >&2; exit 1; }
deck="$(cd "$(dirname "$deck")" && pwd)/$(basename "$deck")"

# The build tools, and OpenBLAS with LAPACK for the block solver (linked by the program).
missing=()
for pkg in cmake g++ make libopenblas-dev liblapack-dev; do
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

work="$root/run"
mkdir -p "$work/result"
name="$(basename "$deck")"
cp "$deck" "$work/$name"
cd "$work"
status=0
printf '%s\n' "$name" | "$root/build-release/bemhom" > console.txt || status=$?
tail -n 5 console.txt
# The homogenisation file: result/homog + the deck name without its first four characters.
suffix="${name:4}"
[ "${suffix: -3}" = "txt" ] || suffix="$suffix.txt"
homog="result/homog$suffix"
if [ -s "$homog" ]; then
  echo "Effective constants ($work/$homog):"
  cat "$homog"
else
  echo "No effective constants were written (exit status $status); console output in $work/console.txt"
fi
exit "$status"
