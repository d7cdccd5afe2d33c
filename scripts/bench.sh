#!/usr/bin/env bash
# Builds the benchmarks (optimised, no sanitizers) and prints their figures:
# a job's passes against a plain chunk read of a 100 MB file generated afresh,
# the stop latency, whole runs of printsim (wall, CPU, peak memory) in real
# and in virtual time, without and with --trace and --timeline, the peak
# memory of 200,000-line console sessions (admin lines, prints) without and
# with them, the seeds the sweep runs in a second (on every core and on
# one), a console print's CPU and system calls (scripts/console_cost.sh),
# and where each scenario's seed spends
# its time (scripts/seed_profile.sh): the rate against the limit the
# program's own work sets.
# Usage: scripts/bench.sh [whole runs, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
scripts/setup.sh cmake make g++ libedit-dev libboost-context-dev libbenchmark-dev linux-perf
scripts/build.sh bench

echo "== a job's passes over a 100 MB file"
build-bench/bench/measures_bench --benchmark_counters_tabular=true
echo "== stop raised during a page pause, to the worker's end"
build-bench/bench/stop_latency_bench
echo "== whole runs of printsim (the suites pause for 20.0 s)"
for i in $(seq "$runs"); do
  folder=$(mktemp -d)
  cp samples/*.txt "$folder"/
  build-bench/bench/run_timer "$folder" "$PWD/build-bench/printsim"
  rm -rf "$folder"
done
echo "== whole runs of printsim --virtual-time (the same 20.0 s, simulated)"
for i in $(seq $((runs * 5))); do
  folder=$(mktemp -d)
  cp samples/*.txt "$folder"/
  build-bench/bench/run_timer "$folder" "$PWD/build-bench/printsim" --virtual-time --seed "$i"
  rm -rf "$folder"
done
echo "== the same with --trace and --timeline, in real time and in virtual time"
for i in $(seq "$runs"); do
  folder=$(mktemp -d)
  cp samples/*.txt "$folder"/
  build-bench/bench/run_timer "$folder" "$PWD/build-bench/printsim" --trace t.json --timeline t.svg
  rm -rf "$folder"
done
for i in $(seq $((runs * 5))); do
  folder=$(mktemp -d)
  cp samples/*.txt "$folder"/
  build-bench/bench/run_timer "$folder" "$PWD/build-bench/printsim" --virtual-time --seed "$i" \
    --trace t.json --timeline t.svg
  rm -rf "$folder"
done
# A session of `lines` lines of `command`, without and with --trace and
# --timeline, in a folder holding the samples.
console_session() {
  local lines=$1 command=$2 session options folder
  session=$(mktemp)
  head -n "$lines" < <(yes "$command") >"$session"
  for options in "" "--trace t.json" "--timeline t.svg" "--trace t.json --timeline t.svg"; do
    folder=$(mktemp -d)
    cp samples/*.txt "$folder"/
    printf '%-32s ' "${options:-(neither)}"
    # shellcheck disable=SC2086 # the options are words
    RUN_TIMER_INPUT=$session build-bench/bench/run_timer "$folder" \
      "$PWD/build-bench/printsim-console" --virtual-time $options
    rm -rf "$folder"
  done
  rm -f "$session"
}
echo "== a console session of 200,000 admin lines, without and with --trace and --timeline"
console_session 200000 "Admin Show UserList"
echo "== a console session of 200,000 prints of abc.txt, without and with --trace and --timeline"
console_session 200000 "print userA abc.txt"
echo "== a notify to the waiter's return, the CPUs idle between (the machine-like schedule's latencies)"
build-bench/bench/wake_latency
echo "== seeds swept per second, one process each: fibers, then system threads"
scripts/build.sh default
mapfile -t scenarios < <(build/tests/printsim_sweep --list-held)
for scenario in "${scenarios[@]}"; do
  build/tests/printsim_sweep --scenario "$scenario" --schedule both --seeds 1000
  build/tests/printsim_sweep --scenario "$scenario" --schedule machine --seeds 1000
  build/tests/printsim_sweep --scenario "$scenario" --schedule walk --seeds 300 --system-threads
done
echo "== the same on one core"
for scenario in "${scenarios[@]}"; do
  taskset -c 0 build/tests/printsim_sweep --scenario "$scenario" --schedule both --seeds 1000
  taskset -c 0 build/tests/printsim_sweep --scenario "$scenario" --schedule walk --seeds 300 \
    --system-threads
done
echo "== a console print in virtual time, paper for every one: its CPU and its system calls"
scripts/console_cost.sh 3 0 | sed 's/^/  /'
echo "== where a swept seed's time goes, each scenario under the walk on one core"
for scenario in "${scenarios[@]}"; do
  scripts/seed_profile.sh "$scenario" walk 10000 0 || echo "  (no profile: perf could not record here)"
done
