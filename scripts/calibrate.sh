#!/usr/bin/env bash
# Sets real runs beside the machine schedule's seeds: runs printsim with
# --trace under three loads (one run after another: idle; as many side by
# side as there are CPUs: busy; ten side by side beside a busy loop on
# every CPU: overloaded), and the console's race (a print, its status, a
# stop) under the same three, then reads from each trace the stop suite's
# figures and from its files its class, and prints them per load beside
# the same from the seeds, whose machine each seed draws. The machine
# schedule's constants (platform/schedule_machine.cc) come from this
# output. Real runs take 20 s each: about five minutes in all.
# Usage: scripts/calibrate.sh [real runs per load, default 10] [seeds, default 10000]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
seeds=${2:-10000}
scripts/setup.sh cmake make g++ libedit-dev libbenchmark-dev
scripts/build.sh bench
tool=$PWD/build-bench/bench/machine_calibration
printsim=$PWD/build-bench/printsim
console=$PWD/build-bench/printsim-console
work=$(mktemp -d)
# Kept, so that the table can be read again without the runs:
#   build-bench/bench/machine_calibration table < build-bench/calibration.lines
lines=$PWD/build-bench/calibration.lines
: >"$lines"
busy_loops=()
stop_loops() {
  [ ${#busy_loops[@]} -eq 0 ] || kill "${busy_loops[@]}" 2>/dev/null || true
  busy_loops=()
}
trap 'stop_loops; rm -rf "$work"' EXIT

# One real run of `race` (whole or console) in a fresh folder.
real_run() {
  local race=$1 folder=$2
  mkdir -p "$folder"
  cp samples/*.txt "$folder"/
  if [ "$race" = whole ]; then
    (cd "$folder" && "$printsim" --trace t.json >/dev/null)
  else
    (cd "$folder" && printf 'print userA abc.txt\nstatus\nstop\n' |
      "$console" --trace t.json >/dev/null 2>&1)
  fi
}

# `runs` real runs of `race` under `load`, their lines added.
real_runs() {
  local race=$1 load=$2 i pids
  case $load in
    idle)
      for i in $(seq "$runs"); do real_run "$race" "$work/$race-$load-$i"; done
      ;;
    busy)
      for i in $(seq "$(nproc)"); do real_run "$race" "$work/$race-$load-$i" & done
      wait
      ;;
    overloaded)
      for i in $(seq "$(nproc)"); do
        sh -c 'while :; do :; done' &
        busy_loops+=($!)
      done
      pids=()
      for i in $(seq "$runs"); do
        real_run "$race" "$work/$race-$load-$i" &
        pids+=($!)
      done
      wait "${pids[@]}"
      stop_loops
      ;;
  esac
  "$tool" folder "$race" "$work/$race-$load"-* | sed "s/^/$race $load /" >>"$lines"
}

for race in whole console; do
  for load in idle busy overloaded; do
    echo "real runs: $race, $load" >&2
    real_runs "$race" "$load"
  done
done
echo "seeds: $seeds of each race" >&2
"$tool" seeds samples 1 "$seeds" | sed 's/^/whole seeds /' >>"$lines"
"$tool" seeds samples 1 "$seeds" console | sed 's/^/console seeds /' >>"$lines"
echo "== on $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(date +%F)"
"$tool" table <"$lines"
