#!/usr/bin/env bash
# The examples' Slurm job script, run as a job array on a real single-node
# Slurm started here: a munge key made for the run, munged, slurmctld and
# slurmd in the foreground on 127.0.0.1 (process tracking by /proc, no task
# plugin), stopped by their process ids at the end. Each star's deck, saved
# lines and report from the array's three parts must equal those of one
# kestrel --survey process over the same manifest, and the parts' reports
# must name every star exactly once. Skipped (status 77), saying why, when
# not root or when Slurm or munge is not installed (Debian's slurm-wlm and
# munge; tools/install-test-packages installs them).
#
# Usage: slurm_survey_test.sh KESTREL SOURCE_DIR
set -u
kestrel=$(realpath "$1")
source_dir=$(realpath "$2")

skip() {
    echo "skipped: $*"
    exit 77
}
fail() {
    echo "FAILED: $*"
    for log in "$work"/log/*; do
        [ -s "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
    done
    exit 1
}

[ "$(id -u)" -eq 0 ] || skip "not root: munged, slurmctld and slurmd are started as root"
for tool in munged slurmctld slurmd sbatch scontrol sinfo python3; do
    command -v "$tool" >/dev/null ||
        skip "$tool is not installed (Debian's slurm-wlm and munge: tools/install-test-packages)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-slurm.XXXXXX")
pids=()
stop_daemons() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    pids=()
}
trap 'stop_daemons; [ -n "${KESTREL_KEEP_SLURM:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work"/{run,state,spool,log,slurm,alone}
chmod 755 "$work" "$work/run"

# Two free ports on the loopback.
read -r ctld_port d_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')

dd if=/dev/urandom of="$work/munge.key" bs=1024 count=1 2>/dev/null
chmod 400 "$work/munge.key"
socket="$work/run/munge.socket"
munged -F -f --key-file="$work/munge.key" --socket="$socket" --pid-file="$work/run/munged.pid" \
    --log-file="$work/log/munged.log" --seed-file="$work/run/munged.seed" \
    >"$work/log/munged.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || fail "munged did not start"

cat >"$work/slurm.conf" <<END
ClusterName=kestreltest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$d_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/run/slurmctld.pid
SlurmdPidFile=$work/run/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
NodeName=localhost NodeAddr=127.0.0.1 CPUs=2 RealMemory=2048 State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
END
export SLURM_CONF="$work/slurm.conf"
slurmctld -D >"$work/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N localhost >"$work/log/slurmd.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    sinfo -h -o %t 2>/dev/null | grep -q '^idle' && break
    sleep 0.2
done
sinfo -h -o %t 2>/dev/null | grep -q '^idle' || fail "the node did not come up"

# Five stars on the sample catalogue, the same files in two trees.
for tree in slurm alone; do
    dir="$work/$tree"
    mkdir -p "$dir/tables"
    cp "$source_dir/examples/model/sun.dat" "$dir/sun.dat"
    printf 'star\ttable\tmodel\tvelocities\tdirectory\n' >"$dir/manifest.tsv"
    for i in 1 2 3 4 5; do
        {
            echo "PROF"
            echo "382.047  1$i.26  26.00"
            echo "AVER"
            echo "568.818  1$i.40  11.00"
            [ $((i % 2)) -eq 0 ] && echo "649.499   $i.75  26.00"
            echo "6162.15  18.30  20.00"
            [ $((i % 3)) -eq 0 ] && printf 'CURV 8 -7.00 0.25\n926.601   6.45   8.00\n'
        } >"$dir/tables/s$i.txt"
        printf 'HD %d\ttables/s%d.txt\tsun.dat\t1.0 1.%d\tstars/s%d\n' "$i" "$i" "$i" "$i" >>"$dir/manifest.tsv"
    done
done
export KESTREL_CATALOGUE="$source_dir/examples/catalogue"
(cd "$work/alone" && "$kestrel" --survey manifest.tsv >survey.jsonl 2>survey.err)
[ $? -eq 3 ] || fail "kestrel --survey ended with another status than 3: $(cat "$work/alone/survey.err")"

bin="$work/bin"
mkdir -p "$bin"
ln -s "$kestrel" "$bin/kestrel"
(cd "$work/slurm" && PATH="$bin:$PATH" timeout 120 sbatch --array=1-3 --wait --quiet \
    "$source_dir/examples/survey/survey.sbatch" manifest.tsv) ||
    fail "the job array failed: $(cat "$work"/slurm/kestrel-survey-*.out 2>/dev/null)"

for i in 1 2 3 4 5; do
    for name in fort.1 inplines.dat report.jsonl; do
        cmp -s "$work/slurm/stars/s$i/$name" "$work/alone/stars/s$i/$name" ||
            fail "star $i: $name of the job array differs from one process's"
    done
done
named=$(cat "$work"/slurm/survey-part-*.jsonl | grep -o '"star":"HD [0-9]*"' | sort | tr '\n' ' ')
[ "$named" = '"star":"HD 1" "star":"HD 2" "star":"HD 3" "star":"HD 4" "star":"HD 5" ' ] ||
    fail "the parts' reports name the stars as: $named"
echo "the job array's three parts wrote the decks of one process, and named each star once"
