#!/usr/bin/env bash
# bemhom-sweep on a real Slurm cluster: a single-node cluster is started here (munged
# with a key of its own, slurmctld and slurmd on localhost on free ports, no cgroups,
# every file in a temporary folder), a study of six small cells runs as a job array of
# six tasks, is collected, and its results.csv must equal that of the same study run
# locally. The daemons this script started are stopped on every exit, failures included.
# Usage: sweep_slurm_test.sh BUILD_DIR (the folder holding bemhom and bemhom-sweep).
set -euo pipefail
build="$(cd "${1:?usage: sweep_slurm_test.sh BUILD_DIR}" && pwd)"
sweep="$build/bemhom-sweep"

fail() { echo "FAIL: $*" >&2; exit 1; }

for cmd in munged mungekey slurmctld slurmd sbatch squeue sinfo scancel; do
  command -v "$cmd" >/dev/null ||
    fail "$cmd not found: the Slurm test needs Debian's slurm-wlm and munge (test.sh installs them)"
done
[ -x "$sweep" ] || fail "no $sweep"

tmp="$(mktemp -d /tmp/bemhom-slurm.XXXXXX)"
# munged wants the folders above its socket searchable by everyone.
chmod 755 "$tmp"
pids=()
job=""
slurmd_pid=""
cleanup() {
  local status=$?
  [ -n "$job" ] && scancel "$job" >/dev/null 2>&1 || true
  local p
  # The node daemon's step daemons end by themselves once their job is over.
  if [ -n "$slurmd_pid" ]; then
    for _ in $(seq 50); do
      [ -z "$(pgrep -P "$slurmd_pid" 2>/dev/null || true)" ] && break
      sleep 0.1
    done
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for _ in $(seq 50); do
    local alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  if [ "$status" -ne 0 ]; then
    echo "--- logs of the test cluster (kept in $tmp) ---" >&2
    tail -n 20 "$tmp"/*.log "$tmp"/munge/munged.log 2>/dev/null >&2 || true
  else
    rm -rf "$tmp"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Two free TCP ports for the controller and the node daemon.
free_port() {
  local p
  for _ in $(seq 100); do
    p=$((20000 + RANDOM % 30000))
    if ! ss -Hltn "sport = :$p" 2>/dev/null | grep -q .; then echo "$p"; return 0; fi
  done
  return 1
}
ctld_port="$(free_port)" || fail "no free port"
slurmd_port="$(free_port)" || fail "no free port"
[ "$ctld_port" != "$slurmd_port" ] || slurmd_port=$((ctld_port + 1))

# munge
mkdir -p "$tmp/munge" "$tmp/state" "$tmp/spool"
chmod 755 "$tmp/munge"
mungekey --create --keyfile="$tmp/munge/munge.key" || fail "mungekey could not create a key"
chmod 600 "$tmp/munge/munge.key"
socket="$tmp/munge/munge.socket"
munged -F --socket="$socket" --key-file="$tmp/munge/munge.key" --log-file="$tmp/munge/munged.log" \
  --pid-file="$tmp/munge/munged.pid" --seed-file="$tmp/munge/munged.seed" >"$tmp/munged.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || { cat "$tmp/munged.out" >&2; fail "munged did not start"; }

# Slurm
user="$(id -un)"
cpus="$(nproc)"
export SLURM_CONF="$tmp/slurm.conf"
cat >"$SLURM_CONF" <<CONF
ClusterName=bemhomtest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SchedulerType=sched/backfill
ReturnToService=2
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=2000 State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -i >"$tmp/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N localhost >"$tmp/slurmd.out" 2>&1 &
slurmd_pid=$!
pids+=($!)
state=""
for _ in $(seq 300); do
  state="$(sinfo -h -o %t 2>/dev/null || true)"
  [ "$state" = "idle" ] && break
  sleep 0.1
done
[ "$state" = "idle" ] || { tail -n 5 "$tmp"/slurmctld.out "$tmp"/slurmd.out >&2; fail "the test cluster's node is not idle (state '$state')"; }

# The study: six small layered cells, as a job array and locally.
study=(--vary layer2.E=1,5,25 --vary layer2.h=0.3,0.6 --layer 1 0.5,40,0.25,3 --layer 3 0.5,40,0.25,3 --nx 4)
"$sweep" --out "$tmp/array" "${study[@]}" --slurm >"$tmp/submit.txt" 2>&1 || { cat "$tmp/submit.txt" >&2; fail "bemhom-sweep --slurm"; }
job="$(sed -n 's/^Submitted batch job \([0-9]*\).*/\1/p' "$tmp/submit.txt")"
[ -n "$job" ] || { cat "$tmp/submit.txt" >&2; fail "no job id in the reply of sbatch"; }
grep -q '^#SBATCH --array=0-5$' "$tmp/array/slurm/job.sh" || fail "the job script does not ask for six array tasks"
for _ in $(seq 1200); do
  [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && break
  sleep 0.1
done
[ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && job_done=1 || job_done=0
[ "$job_done" = 1 ] || { squeue >&2; fail "the job array did not finish in 120 s"; }
job=""
for t in 0 1 2 3 4 5; do [ -f "$tmp/array/slurm/task-$t.out" ] || fail "no output of array task $t"; done
"$sweep" --collect "$tmp/array" >"$tmp/collect.txt" 2>&1 || { cat "$tmp/collect.txt" "$tmp"/array/slurm/task-*.out >&2; fail "bemhom-sweep --collect"; }
grep -q '^6 cells: 6 ok, 0 failed, 0 not run' "$tmp/collect.txt" || { cat "$tmp/collect.txt" >&2; fail "the collected study is not complete"; }

"$sweep" --out "$tmp/local" "${study[@]}" >"$tmp/local.txt" 2>&1 || { cat "$tmp/local.txt" >&2; fail "the local study"; }
# Everything but the seconds (the last column) must agree.
sed 's/,[^,]*$//' "$tmp/array/results.csv" >"$tmp/array.csv"
sed 's/,[^,]*$//' "$tmp/local/results.csv" >"$tmp/local.csv"
diff "$tmp/local.csv" "$tmp/array.csv" >&2 || fail "the cluster's results.csv differs from the local one"
[ "$(wc -l <"$tmp/array.csv")" -eq 7 ] || fail "results.csv does not hold six cells"
echo "1 passed, 0 failed"
