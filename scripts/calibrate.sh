#!/usr/bin/env bash
# Sets real runs beside the machine schedule's seeds: runs printsim, with
# --trace and without, under three loads (one run after another: idle; as many side by
# side as there are CPUs: busy; ten side by side beside a busy loop on
# every CPU: overloaded), and the console's race (a print, its status, a
# stop) under the same three, then reads from each trace the stop suite's
# figures and from its files its class, and prints them per load beside
# the same from the seeds, whose machine each seed draws. The machine
# schedule's constants (sim/schedule_machine.cc) come from this
# output. Real runs take 20 s each: about ten minutes in all.
# Usage: scripts/calibrate.sh [real runs per load, default 10] [seeds, default 10000]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
seeds=${2:-10000}
scripts/setup.sh cmake make g++ libedit-dev libboost-context-dev libbenchmark-dev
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

# One real run of `race` (whole or console) in a fresh folder; traced when
# the folder's name ends in -traced.
real_run() {
  local race=$1 folder=$2 trace=()
  mkdir -p "$folder"
  cp samples/*.txt "$folder"/
  case $folder in *-traced) trace=(--trace t.json) ;; esac
  if [ "$race" = whole ]; then
    (cd "$folder" && "$printsim" "${trace[@]}" >/dev/null)
  else
    (cd "$folder" && printf 'print userA abc.txt\nstatus\nstop\n' |
      "$console" "${trace[@]}" >/dev/null 2>&1)
  fi
}

# `runs` real runs of `race` under `load`, their lines added.
real_runs() {
  local race=$1 load=$2 traced=$3 i pids
  case $load in
    idle)
      for i in $(seq "$runs"); do real_run "$race" "$work/$race-$load-$i-$traced"; done
      ;;
    busy)
      for i in $(seq "$(nproc)"); do real_run "$race" "$work/$race-$load-$i-$traced" & done
      wait
      ;;
    overloaded)
      for i in $(seq "$(nproc)"); do
        sh -c 'while :; do :; done' &
        busy_loops+=($!)
      done
      pids=()
      for i in $(seq "$runs"); do
        real_run "$race" "$work/$race-$load-$i-$traced" &
        pids+=($!)
      done
      wait "${pids[@]}"
      stop_loops
      ;;
  esac
  "$tool" folder "$race" "$work/$race-$load"-*-"$traced" | sed "s/^/$race $load /" >>"$lines"
}

for race in whole console; do
  for load in idle busy overloaded; do
    for traced in traced untraced; do
      echo "real runs: $race, $load, $traced" >&2
      real_runs "$race" "$load" "$traced"
    done
  done
done
echo "seeds: $seeds of each race" >&2
"$tool" seeds samples 1 "$seeds" | sed 's/^/whole seeds /' >>"$lines"
"$tool" seeds samples 1 "$seeds" console | sed 's/^/console seeds /' >>"$lines"
echo "== on $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(date +%F)"
"$tool" table <"$lines"
