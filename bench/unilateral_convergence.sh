#!/usr/bin/env bash
# Convergence of the constants of a unilateral three-layer cell (stiff, soft, stiff:
# E = 100, 1, 100, nu = 0.3, layers 1/3 thick) on uniform and graded meshes. Prints
# A1111H, A1122H, A2222H and A1212H per mesh; the graded meshes put small elements at
# the points where free and constrained parts of the cell sides meet.
# Usage: bench/unilateral_convergence.sh ["grades"] ["nx values"]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
grades=(${1:-1 10 30})
sizes=(${2:-6 12 24 48 96 192})
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target bemhom bemhom-cell >/dev/null
work="$(mktemp -d /tmp/bemhom-unilateral.XXXXXX)"
mkdir -p "$work/result"
cd "$work"
for grade in "${grades[@]}"; do
  for nx in "${sizes[@]}"; do
    ny=$((nx / 3)); [ "$ny" -ge 1 ] || ny=1
    name="datag${grade}n${nx}.txt"
    "$build/bemhom-cell" --nx "$nx" --layer 1 0.3333333333333333,100,0.3,$ny \
        --layer 2 0.3333333333333334,1,0.3,$ny --layer 3 0.3333333333333333,100,0.3,$ny \
        --interface unilateral --internal none --grade "$grade" --output "$name"
    start=$(date +%s.%N)
    "$build/bemhom" <<<"$name" >/dev/null
    end=$(date +%s.%N)
    printf "grade %3s nodes/body %5s time %7.2f s  " "$grade" $((2 * (nx + ny))) "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
    awk '/A1111H|A1122H|A2222H|A1212H/ {printf "%s %s  ", $1, $3}' "result/homogg${grade}n${nx}.txt"
    echo
  done
done
