#!/usr/bin/env bash
# bemhom-converge on the checkerboard G1 of the independent finite element reference
# (../shared/reference/periodic_fe.json) under the mixed, periodic, kinematic and static
# conditions, at each tolerance given: per study the levels, the wall and CPU time (the
# whole study, bemhom included), the exit status, the load average at its end, the
# largest true error of the nine entries of the tensor relative to its largest entry, and
# whether every error bar covers its true error (the entries whose bar does not are
# listed). Then the bracket (--bracket) at the first tolerance, with its verdict.
# Usage: bench/bracket_reference.sh [REFERENCE_JSON] [TOLS] [BASE]
#   TOLS: tolerances, comma-separated (default 1e-3,1e-4)
#   BASE: the options of the first mesh (default "--density 4": four divisions per unit
#   length, the study's own grading towards the junctions, innermost 1e-5, growth 2)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ref="$(cd "$(dirname "${1:-$root/../shared/reference/periodic_fe.json}")" && pwd)/$(basename "${1:-periodic_fe.json}")"
tols="${2:-1e-3,1e-4}"
base="${3:---density 4}"
[ -f "$ref" ] || { echo "bracket_reference.sh: no reference file $ref" >&2; exit 1; }
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBEMHOM_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target bemhom bemhom-cell bemhom-converge >/dev/null
work="$(mktemp -d /tmp/bemhom-bracket-bench.XXXXXX)"
cd "$work"
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores usable"
/usr/bin/python3 - "$ref" "$build" "$tols" "$base" <<'PY'
import json, resource, subprocess, sys, time
ref, build, tols, base = sys.argv[1:5]
g1 = json.load(open(ref))["cells"]["G1"]
cell = ["--material", "A", "10,0.3", "--material", "B", "1,0.3", "--checkerboard", "2"] + base.split()

def timed(args):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.time()
    status = subprocess.run(args, stdout=subprocess.PIPE, text=True)
    wall = time.time() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return status, wall, cpu

for tol in tols.split(","):
    for bc in ("mixed", "periodic", "kinematic", "static"):
        name = f"{bc}-{tol}.json"
        status, wall, cpu = timed([build + "/bemhom-converge"] + cell + ["--bc", bc, "--tol", tol, "--json", name])
        s = json.load(open(name))
        exact = g1["conditions"][bc]["stiffness"]
        largest = max(abs(x) for row in exact for x in row)
        worst, missed = 0.0, []
        for i in range(3):
            for j in range(3):
                v, e = s["tensor"]["stiffness"][i][j], s["tensor"]["abs_error"][i][j]
                err = abs(v - exact[i][j])
                worst = max(worst, err / largest)
                if e is None or err > e:
                    missed.append(f"C{i+1}{j+1} (true {err:.2g}, bar {e})")
        load = open("/proc/loadavg").read().split()[0]
        print(f"tol {tol} {bc:9s}: {len(s['levels'])} levels, wall {wall:.1f} s, cpu {cpu:.1f} s, "
              f"exit {status.returncode}, load {load}; largest true error / largest entry {worst:.2e}; "
              + ("every bar covers its true error" if not missed else "NOT covered: " + ", ".join(missed)),
              flush=True)

tol = tols.split(",")[0]
status, wall, cpu = timed([build + "/bemhom-converge"] + cell + ["--bracket", "--tol", tol, "--json", "bracket.json"])
b = json.load(open("bracket.json"))
print(f"bracket at tol {tol}: wall {wall:.1f} s, cpu {cpu:.1f} s, exit {status.returncode}, holds {b['holds']}")
for key in ("kinematic_minus_periodic", "periodic_minus_static"):
    v = b[key]
    print(f"  {key}: eigenvalues {', '.join(f'{x:.5g}' for x in v['eigenvalues'])} (bound {v['bound']:.2g})")
PY
rm -rf "$work"
