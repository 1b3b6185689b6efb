#!/bin/bash
# The documented Slurm array script on a real single-node Slurm: its own munged, slurmctld and
# slurmd with configuration, state, spool and sockets in a temporary folder and ports of their
# own on 127.0.0.1. Twelve fixture files (one corrupt) over four tasks; then a resumed pass after
# two outputs are deleted; then one task cancelled mid-file and a rerun finishing the set.
# Usage: slurm_array_test.sh QUORVEL_CLI SOURCE_DIR [--bench]
# Exit 77 (skipped) with a one-line reason without root or without the packages.
set -euo pipefail
CLI=$(readlink -f "$1")
SOURCE_DIR=$(readlink -f "$2")
BENCH=${3:-}
skip() { echo "SKIPPED: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "a private Slurm needs root (slurmd starts jobs as their user)"
for program in munged slurmctld slurmd sbatch squeue scancel scontrol ffmpeg ffprobe python3; do
  command -v "$program" >/dev/null || skip "$program is not installed (tools/bootstrap.sh installs slurm-wlm and munge)"
done

T=$(mktemp -d /tmp/qv-slurm.XXXXXX)
chmod 755 "$T"
DAEMONS=()
JOBS_SUBMITTED=()
stop_all() {
  status=$?
  for job in "${JOBS_SUBMITTED[@]}"; do scancel "$job" 2>/dev/null || true; done
  for pid in "${DAEMONS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${DAEMONS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    echo "--- slurmctld.log (tail)"; tail -n 20 "$T/slurmctld.log" 2>/dev/null || true
    echo "--- slurmd.log (tail)"; tail -n 20 "$T/slurmd.log" 2>/dev/null || true
  fi
  rm -rf "$T"
  exit "$status"
}
trap stop_all EXIT
fail() { echo "FAIL: $*"; exit 1; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# --- munge: a key, socket and logs of its own
mkdir -m 700 "$T/munge"
head -c 1024 /dev/urandom > "$T/munge/munge.key"
chmod 400 "$T/munge/munge.key"
munged -F -f --key-file="$T/munge/munge.key" --socket="$T/munge/munge.sock" \
  --pid-file="$T/munge/munged.pid" --log-file="$T/munge/munged.log" --seed-file="$T/munge/munged.seed" >"$T/munge/munged.out" 2>&1 &
DAEMONS+=($!)

# --- slurm: one node, this machine's cores, ports of its own
HOST=$(hostname -s)
CPUS=$(nproc)
mkdir -p "$T/state" "$T/spool"
export SLURM_CONF="$T/slurm.conf"
cat > "$SLURM_CONF" <<CONF
ClusterName=qvtest
SlurmctldHost=$HOST(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$T/munge/munge.sock
CredType=cred/munge
StateSaveLocation=$T/state
SlurmdSpoolDir=$T/spool
SlurmctldPidFile=$T/slurmctld.pid
SlurmdPidFile=$T/slurmd.pid
SlurmctldLogFile=$T/slurmctld.log
SlurmdLogFile=$T/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$T/jobcomp.txt
KillWait=5
NodeName=$HOST NodeAddr=127.0.0.1 CPUs=$CPUS State=UNKNOWN
PartitionName=qv Nodes=$HOST Default=YES MaxTime=INFINITE State=UP
CONF
for _ in $(seq 50); do [ -S "$T/munge/munge.sock" ] && break; sleep 0.1; done
[ -S "$T/munge/munge.sock" ] || fail "munged did not start: $(cat "$T/munge/munged.log" 2>/dev/null)"
slurmctld -D -i -f "$SLURM_CONF" >"$T/slurmctld.out" 2>&1 &
DAEMONS+=($!)
slurmd -D -f "$SLURM_CONF" >"$T/slurmd.out" 2>&1 &
DAEMONS+=($!)
for _ in $(seq 100); do
  state=$(sinfo -h -N -o '%T' 2>/dev/null | head -n1 || true)
  case "$state" in idle*|mixed*) break ;; esac
  sleep 0.2
done
case "$state" in idle*|mixed*) ;; *) fail "the node did not come up (state \"$state\")" ;; esac
echo "Slurm up: node $HOST, $CPUS CPUs, state $state"

# --- fixtures: twelve 640x360 three-second clips, the seventh not a video at all
W="$T/work"
mkdir -p "$W/videos"
for i in $(seq -w 0 11); do
  if [ "$i" = 06 ]; then head -c 8192 /dev/urandom > "$W/videos/clip$i.mp4"; continue; fi
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=3" \
    -f lavfi -i "sine=frequency=$((300 + 10#$i * 20)):duration=3" -c:a aac \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$W/videos/clip$i.mp4"
done
ls "$W/videos" | sed 's|^|videos/|' > "$W/videos.txt"

# The array script exactly as docs/cluster.md shows it.
awk '/<!-- slurm-array-script -->/{found=1; next} found && /^```sh/{inside=1; next}
     inside && /^```/{exit} inside{print}' "$SOURCE_DIR/docs/cluster.md" > "$W/quorvel-array.sh"
grep -q '^#SBATCH --array=0-3%4' "$W/quorvel-array.sh" || fail "no array script found in docs/cluster.md"

# A run folder: the template (a white rectangle in the top-left corner, outputs into out/), the
# list and the report.
prepare() {
  mkdir -p "$1/out"
  cp "$SOURCE_DIR/tests/cluster/watermark.json" "$1/watermark.json"
}

submit() {  # folder -> job id
  local job
  job=$(cd "$1" && QV_CLI="$CLI" QV_TEMPLATE="$1/watermark.json" QV_LIST="$W/videos.txt" \
        QV_REPORT="$1/report.jsonl" sbatch --parsable "$W/quorvel-array.sh")
  JOBS_SUBMITTED+=("$job")
  echo "$job"
}

wait_for() {  # job id, seconds
  local end=$((SECONDS + $2))
  while [ -n "$(squeue -h -j "$1" 2>/dev/null)" ]; do
    [ "$SECONDS" -lt "$end" ] || fail "job $1 still running after $2 s"
    sleep 0.2
  done
}

show_job() {  # the scheduler's record of every task
  scontrol -o show job "$1" | sed -E 's/.*(JobId=[0-9]+ ArrayJobId=[0-9]+ ArrayTaskId=[0-9]+).*(JobState=[A-Z_]+).*(ExitCode=[0-9:]+).*(RunTime=[0-9:-]+).*/\1 \2 \3 \4/'
}

# Every output plays for its three seconds and carries the rectangle's white pixels.
check_output() {
  local out=$1 seconds white
  seconds=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of default=nw=1:nk=1 "$out")
  python3 -c "import sys; sys.exit(0 if abs(float('$seconds') - 3) < 0.2 else 1)" ||
    fail "$out lasts $seconds s"
  white=$(ffmpeg -v error -ss 1 -i "$out" -frames:v 1 -vf "crop=80:60:10:10,format=gray" -f rawvideo - |
          python3 -c "import sys; d=sys.stdin.buffer.read(); print(sum(b > 235 for b in d), len(d))")
  [ "$white" = "4800 4800" ] || fail "$out: the watermark's pixels are not there ($white white of 80x60)"
}

expect_outputs() {  # folder, count
  local names
  names=$(ls -A "$1/out")
  [ "$(echo "$names" | grep -c .)" -eq "$2" ] || fail "expected $2 files in $1/out, found: $names"
  echo "$names" | grep -qv '^clip[0-9][0-9]_(new)\.mp4$' && fail "unexpected files in $1/out: $names"
  for f in "$1"/out/*; do check_output "$f"; done
}

report_written() {  # report -> sorted sources of written lines after line $2
  tail -n +"$(( $2 + 1 ))" "$1" | python3 -c '
import json, sys
for line in sys.stdin:
    r = json.loads(line)
    if r["status"] == "written": print(r["source"].rsplit("/", 1)[1])' | sort | tr '\n' ' '
}

# --- 1: the whole set
R1="$W/run1"; prepare "$R1"
started=$SECONDS
JOB=$(submit "$R1")
sleep 1
echo "--- squeue while running"
squeue --array -j "$JOB" -o '%.12i %.9P %.8j %.8T %.10M %.4C %R' || true
wait_for "$JOB" 180
echo "Array of 4 tasks over 12 files: $((SECONDS - started)) s"
echo "--- the tasks as the scheduler ended them"
show_job "$JOB"
expect_outputs "$R1" 11
"$CLI" report "$R1/report.jsonl" | tee "$W/totals1.txt"
grep -q 'Sources: 12 (11 written, 1 failed, 0 skipped only) from 12 lines' "$W/totals1.txt" || fail "wrong totals"
grep -q 'clip06.mp4: ' "$W/totals1.txt" || fail "the corrupt file is not the failure"

# --- 2: two outputs deleted; a second submission redoes exactly those two
lines=$(wc -l < "$R1/report.jsonl")
before=$(stat -c '%n %Y %s' "$R1"/out/* | grep -v 'clip0[39]_' | sort)
rm "$R1/out/clip03_(new).mp4" "$R1/out/clip09_(new).mp4"
JOB=$(submit "$R1")
wait_for "$JOB" 180
show_job "$JOB"
redone=$(report_written "$R1/report.jsonl" "$lines")
echo "Resumed: written again: $redone"
[ "$redone" = "clip03.mp4 clip09.mp4 " ] || fail "the resumed pass wrote \"$redone\", not clip03 and clip09"
[ "$(tail -n +"$((lines + 1))" "$R1/report.jsonl" | grep -c '"status":"skipped"')" -eq 9 ] || fail "not nine skipped"
after=$(stat -c '%n %Y %s' "$R1"/out/* | grep -v 'clip0[39]_' | sort)
[ "$before" = "$after" ] || fail "outputs that were done changed"
expect_outputs "$R1" 11
"$CLI" report "$R1/report.jsonl"

# --- 3: one task cancelled mid-file; the others finish; a rerun finishes the set
R3="$W/run3"; prepare "$R3"
JOB=$(submit "$R3")
end=$((SECONDS + 120))
until [ -f "$R3/quorvel_${JOB}_1.log" ] && grep -q '^written: ' "$R3/quorvel_${JOB}_1.log"; do
  [ "$SECONDS" -lt "$end" ] || fail "task 1 never finished its first file"
  sleep 0.05
done
scancel "${JOB}_1"
echo "Cancelled ${JOB}_1 after its first file"
wait_for "$JOB" 180
show_job "$JOB"
scontrol -o show job "${JOB}_1" | grep -q 'JobState=CANCELLED' || fail "task 1 was not cancelled"
ls "$R3/out"
for f in "$R3"/out/*; do check_output "$f"; done
for i in 00 02 03 04 07 08 10 11; do
  [ -f "$R3/out/clip${i}_(new).mp4" ] || fail "clip$i of a task that was not cancelled is missing"
done
[ -f "$R3/out/clip09_(new).mp4" ] && fail "the cancelled task wrote its last file"
grep '"status":"failed"' "$R3/report.jsonl" | grep -v clip06 || true
JOB=$(submit "$R3")
wait_for "$JOB" 180
show_job "$JOB"
expect_outputs "$R3" 11
"$CLI" report "$R3/report.jsonl" | tee "$W/totals3.txt"
grep -q '(11 written, 1 failed' "$W/totals3.txt" || fail "the rerun did not finish the set"

if [ "$BENCH" = "--bench" ]; then
  # The same twelve files in one process with four jobs, and an empty array for the start-up cost.
  RB="$W/bench"; prepare "$RB"
  for round in 1 2 3; do
    rm -f "$RB"/out/* "$RB/report.jsonl"
    t0=$(date +%s.%N)
    "$CLI" run --template "$RB/watermark.json" --list "$W/videos.txt" --jobs 4 --cpus 8 >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    R="$W/bencharray$round"; prepare "$R"
    JOB=$(submit "$R"); wait_for "$JOB" 300
    t2=$(date +%s.%N)
    JOB=$(cd "$W" && sbatch --parsable --array=0-3 --cpus-per-task=2 --output=/dev/null --wrap=true)
    JOBS_SUBMITTED+=("$JOB"); wait_for "$JOB" 60
    t3=$(date +%s.%N)
    python3 -c "one=$t1-$t0; array=$t2-$t1; empty=$t3-$t2
print(f'round $round: run --jobs 4: {one:.2f} s, 4-task array: {array:.2f} s, ratio (one/array) {one/array:.2f}, empty 4-task array: {empty:.2f} s')"
  done
fi
echo "PASSED"
