#!/usr/bin/env bash
# Builds the benchmarks (optimised, no sanitizers) and prints their figures:
# a job's passes against a plain chunk read of a 100 MB file generated afresh,
# the stop latency, whole runs of printsim (wall, CPU, peak memory) in real
# and in virtual time, without and with --trace and --timeline, the peak
# memory of a 200,000-line console session without and with them, and the
# seeds the sweep runs in a second.
# Usage: scripts/bench.sh [whole runs, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
scripts/setup.sh cmake make g++ libedit-dev libbenchmark-dev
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
echo "== a console session of 200,000 admin lines, without and with --trace and --timeline"
session=$(mktemp)
for i in $(seq 200000); do echo "Admin Show UserList"; done >"$session"
for options in "" "--trace t.json" "--timeline t.svg" "--trace t.json --timeline t.svg"; do
  folder=$(mktemp -d)
  printf '%-32s ' "${options:-(neither)}"
  # shellcheck disable=SC2086 # the options are words
  RUN_TIMER_INPUT=$session build-bench/bench/run_timer "$folder" "$PWD/build-bench/printsim-console" \
    --virtual-time $options
  rm -rf "$folder"
done
rm -f "$session"
echo "== seeds swept per second, one process each"
scripts/build.sh default
mapfile -t scenarios < <(build/tests/printsim_sweep --list-held)
for scenario in "${scenarios[@]}"; do
  build/tests/printsim_sweep --scenario "$scenario" --seeds 300
done
