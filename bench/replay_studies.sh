#!/usr/bin/env bash
# The refinement study replayed on recorded meshes (bench/study_levels: the levels of
# bemhom-converge --json runs, most of them long studies of their cell) for each cell
# below, at tolerance TOL (default 1e-3): the meshes the study asks for, the sum of their
# recorded wall times, and per constant the estimated and the true relative error (against
# the finite element reference for P1 and P2, against the long study's own final values
# for the others), their ratio, and the outer, inner and cross parts of the estimated
# error beside the signed true error. A change of the estimator is judged on all of them in
# seconds, without running bemhom; a study that asks for a mesh no file recorded says so.
# The long studies are references only to their own estimated errors (7e-8 to 5.8e-4,
# printed beside each true error): below a tolerance of about 1e-3 on those cells the
# study is largely compared with the meshes it was computed from.
# Usage: bench/replay_studies.sh [TOL]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tol="${1:-1e-3}"
# The benchmark build needs Google Benchmark (for its other programs) and nlohmann-json.
missing=()
for pkg in libbenchmark-dev nlohmann-json3-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_BENCH=ON \
  -DBEMHOM_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" -j2 --target study_replay >/dev/null
levels="$root/bench/study_levels"
fe="$root/../shared/reference/unilateral_fe.json"
replay() {
  local name="$1" reference="$2" files="$3"
  shift 3
  echo "== $name"
  # shellcheck disable=SC2086
  "$root/build-bench/study_replay" --tol "$tol" --interface unilateral --internal none "$@" \
    --reference "$reference" $files || true
}
if [ -f "$fe" ]; then
  replay "P1 (nx 6, 2/2/2)" "$fe:P1" "$levels/P1.json" \
    --width 1 --nx 6 --layer 1 0.3333333333333333,100,0.3,2 --layer 2 0.3333333333333333,1,0.3,2 \
    --layer 3 0.3333333333333334,100,0.3,2
  replay "P2 (nx 8, 1/2/2)" "$fe:P2" "$levels/P2.json" \
    --width 2 --nx 8 --layer 1 0.3,30,0.25,1 --layer 2 0.6,10,0.35,2 --layer 3 0.4,60,0.3,2
  replay "P2 (nx 8, 2/4/2)" "$fe:P2" "$levels/P2_divisions_2_4_2.json" \
    --width 2 --nx 8 --layer 1 0.3,30,0.25,2 --layer 2 0.6,10,0.35,4 --layer 3 0.4,60,0.3,2
else
  echo "(no finite element reference at $fe: P1 and P2 left out)"
fi
# The other cells: the long study in bench/study_levels/FILE.json is both the recorded
# meshes and the reference. One line per cell: FILE, then its options (name in FILE).
while read -r file options; do
  # shellcheck disable=SC2086
  replay "${file//_/ }" "$levels/$file.json" "$levels/$file.json" $options
done <<'CELLS'
thin_stiff_middle --width 1.5 --nx 8 --layer 1 0.5,2,0.2,3 --layer 2 0.2,50,0.3,1 --layer 3 0.5,1,0.45,3
very_thin_stiff_middle --width 1.2 --nx 8 --layer 1 0.3,5,0.45,2 --layer 2 0.1,200,0.25,1 --layer 3 0.4,2,0.3,3
soft_stiff_soft --width 1 --nx 8 --layer 1 0.2,1,0.3,2 --layer 2 0.5,20,0.2,4 --layer 3 0.3,1,0.49,2
stiff_middle --width 2 --nx 8 --layer 1 0.4,10,0.3,2 --layer 2 0.4,100,0.2,2 --layer 3 0.4,5,0.35,2
mild_contrast --width 1 --nx 8 --layer 1 0.5,1,0.3,4 --layer 2 0.3,3,0.3,2 --layer 3 0.2,1,0.3,2
wide_stiff_faces --width 3 --nx 12 --layer 1 0.3,50,0.3,2 --layer 2 0.4,5,0.3,2 --layer 3 0.3,50,0.3,2
equal_materials --width 1 --nx 8 --layer 1 0.3,1,0.3,2 --layer 2 0.4,1,0.3,3 --layer 3 0.3,1,0.3,2
incompressible_free --width 1 --nx 8 --layer 1 0.3,2,0.5,2 --layer 2 0.4,20,0.3,3 --layer 3 0.3,3,0.49,2
tall_cell --width 0.5 --nx 4 --layer 1 1,10,0.3,6 --layer 2 1,1,0.3,6 --layer 3 1,5,0.3,6
soft_middle_asym --width 1.5 --nx 8 --layer 1 0.4,40,0.2,2 --layer 2 0.3,2,0.4,2 --layer 3 0.5,15,0.3,3
soft_faces_stiff_middle --width 1 --nx 6 --layer 1 0.3,1,0.3,2 --layer 2 0.4,100,0.3,2 --layer 3 0.3,1,0.3,2
contrast_100_incompressible_faces --width 1 --nx 6 --layer 1 0.3,100,0.49,2 --layer 2 0.4,1,0.0,2 --layer 3 0.3,100,0.3,2
auxetic_free_layer --width 1 --nx 6 --layer 1 0.3,1,-0.5,2 --layer 2 0.4,3,0.45,2 --layer 3 0.3,1,0.3,2
free_layers_twice_as_stiff --width 1 --nx 8 --layer 1 0.3,20,0.3,2 --layer 2 0.4,10,0.3,3 --layer 3 0.3,20,0.3,2
wide_stiff_middle --width 2 --nx 8 --layer 1 0.3,10,0.3,1 --layer 2 0.6,30,0.35,2 --layer 3 0.4,10,0.3,2
wide_free_layers_stiffer --width 2 --nx 8 --layer 1 0.3,14,0.3,1 --layer 2 0.6,10,0.3,2 --layer 3 0.4,14,0.3,2
free_layers_almost_three_times_stiffer --width 1 --nx 8 --layer 1 0.3,28,0.3,2 --layer 2 0.4,10,0.3,3 --layer 3 0.3,28,0.3,2
free_layers_four_times_stiffer --width 1 --nx 8 --layer 1 0.3,40,0.3,2 --layer 2 0.4,10,0.3,3 --layer 3 0.3,40,0.3,2
CELLS
