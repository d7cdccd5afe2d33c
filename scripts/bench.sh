#!/usr/bin/env bash
# Builds the benchmarks (optimised, no sanitizers) and prints their figures:
# a job's passes against a plain chunk read of a 100 MB file generated afresh,
# the stop latency, and whole runs of printsim (wall, CPU, peak memory).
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
