#!/usr/bin/env bash
# Benchmark of bemhom-sweep against bare bemhom runs (Release build): 20 three-layer cells
# of about one second each (a stiffness contrast study, 200 boundary nodes per body),
#   1. run one after the other as bare bemhom runs (deck written by bemhom-cell, the
#      name typed at the prompt, nothing else),
#   2. run by bemhom-sweep --jobs 1 (the per-cell overhead of the tool: folders, records,
#      results.csv and plots),
#   3. run by bemhom-sweep with one job per processor.
# Prints wall and CPU (user + sys) seconds of each and the two figures of the goal:
# parallel wall / serial wall (at most 0.55 on two cores) and the overhead per cell of
# the tool over a bare run (under 5 %). On a machine shared with other work the wall
# times are noisy; the CPU times show what the runs themselves cost.
# Usage: bench/sweep_bench.sh [repeats] (default 1)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
repeats="${1:-1}"
if [ ! -x /usr/bin/time ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q time
fi
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target bemhom bemhom-cell bemhom-sweep >/dev/null

work="$(mktemp -d /tmp/bemhom-sweep-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cells=20
base=(--nx 30 --layer 1 0.3,10,0.3,65 --layer 2 0.4,1,0.45,65 --layer 3 0.3,10,0.3,65)
vary=(--vary "layer1.E=1..1000:${cells}log")

# The values of the study, as bemhom-sweep --check lists them, and the decks of the bare
# runs written beforehand by bemhom-cell (not timed).
"$build/bemhom-sweep" --out "$work/decks" "${vary[@]}" "${base[@]}" --check >/dev/null
mapfile -t values < <(tail -n +2 "$work/decks/cells.csv" | cut -d, -f2)
for i in "${!values[@]}"; do
  mkdir -p "$work/decks/bare$i"
  "$build/bemhom-cell" "${base[@]}" --layer 1 "0.3,${values[$i]},0.3,65" --output "$work/decks/bare$i/datacell.txt"
done
# The bare runs: one after the other, each in its folder, the deck name at the prompt.
cat >"$work/bare.sh" <<SCRIPT
for d in "$work"/bare/bare*; do
  (cd "\$d" && "$build/bemhom" <<<datacell.txt >console.txt) || exit 1
done
SCRIPT

measure() {  # measure COMMAND...: prints "wall user sys" of the command
  # bemhom-sweep exits 1 when a cell is not ok, as every cell of the stand-in run is.
  local status=0
  /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1 || status=$?
  if [ "$status" -ne 0 ] && { [ "$status" -ne 1 ] || [ "${*: -1}" != /bin/true ]; }; then
    echo "$* failed:" >&2; tail -5 "$work/out.txt" >&2; exit 1
  fi
  tail -n 1 "$work/time.txt"
}

printf '%-28s %8s %8s %8s %8s\n' run wall_s user_s sys_s cpu_s
for r in $(seq "$repeats"); do
  rm -rf "$work/bare" "$work/s1" "$work/s2"
  mkdir -p "$work/bare"
  for i in "${!values[@]}"; do
    mkdir -p "$work/bare/bare$i/result"
    cp "$work/decks/bare$i/datacell.txt" "$work/bare/bare$i/"
  done
  read -r bw bu bs < <(measure bash "$work/bare.sh")
  read -r w1 u1 s1 < <(measure "$build/bemhom-sweep" --out "$work/s1" "${vary[@]}" "${base[@]}" --jobs 1)
  read -r w2 u2 s2 < <(measure "$build/bemhom-sweep" --out "$work/s2" "${vary[@]}" "${base[@]}")
  for row in "bare bemhom, serial:$bw:$bu:$bs" "bemhom-sweep --jobs 1:$w1:$u1:$s1" \
             "bemhom-sweep --jobs $(nproc):$w2:$u2:$s2"; do
    IFS=: read -r label w u s <<<"$row"
    awk -v l="$label" -v w="$w" -v u="$u" -v s="$s" 'BEGIN { printf "%-28s %8.2f %8.2f %8.2f %8.2f\n", l, w, u, s, u + s }'
  done
  awk -v bw="$bw" -v w1="$w1" -v w2="$w2" -v bu="$bu" -v bs="$bs" -v u1="$u1" -v s1="$s1" -v n="$cells" 'BEGIN {
    printf "repeat: parallel/serial wall %.3f (goal <= 0.55); overhead per cell: wall %+.1f %%, cpu %+.1f %% (goal < 5 %%)\n",
      w2 / bw, 100 * (w1 - bw) / bw, 100 * ((u1 + s1) - (bu + bs)) / (bu + bs) }'
done
# The tool's own cost per cell, free of the cells' run time (and so of the load of a
# shared machine): the same study with a stand-in program that ends at once.
read -r wt ut st < <(measure "$build/bemhom-sweep" --out "$work/s0" "${vary[@]}" "${base[@]}" --jobs 1 --bemhom /bin/true)
awk -v w="$wt" -v u="$ut" -v s="$st" -v n="$cells" -v bw="$bw" 'BEGIN {
  printf "tool alone (stand-in program that ends at once): %.1f ms wall, %.1f ms cpu per cell = %.2f %% of a bare cell\n",
    1000 * w / n, 1000 * (u + s) / n, 100 * w / bw }'
echo "(mean bare cell: $(awk -v bw="$bw" -v n="$cells" 'BEGIN { printf "%.2f", bw / n }') s wall; load average: $(cut -d' ' -f1-3 /proc/loadavg))"
