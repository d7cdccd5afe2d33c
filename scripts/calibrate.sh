#!/usr/bin/env bash
# Real runs of printsim and of the console's race (a print, its status, a
# stop) under four loads, on the CPUs this script is given, appended to the
# pool of real runs (bench/machine-pool.tsv) as a new series: each run's
# class from its files and, for a traced run, the stop suite's figures from
# its trace. The loads, with N the CPUs given (`nproc`, which `taskset`
# narrows: `taskset -c 0-3 scripts/calibrate.sh` runs on 4):
#   idle        one run after another
#   busy        N runs side by side
#   overloaded  N runs side by side beside N busy loops
#   onecore     one run after another on the first CPU given, beside three
#               busy loops on that CPU
# N changes the busy and overloaded loads alone: how many runs share the
# CPUs. Half the runs of each load are traced (their figures), half not
# (their classes as the program runs without a trace).
#
# Then the pool's table beside the machine schedule's seeds, and the
# judgement of the runs the model was not fitted to. The model's figures
# are fitted to the pool by `python3 scripts/machine_fit.py fit`.
#
# Usage: scripts/calibrate.sh [runs per load and race, default 12]
#        scripts/calibrate.sh --table [seeds, default 10000]   (no new runs)
set -euo pipefail
# Read whole before it runs (the braces close at its end): an edit of this
# file during its half hour of runs changes nothing of them.
{
cd "$(dirname "$0")/.."
pool=$PWD/bench/machine-pool.tsv
runs=12
table_only=false
seeds=10000
if [ "${1:-}" = --table ]; then
  table_only=true
  seeds=${2:-10000}
else
  runs=${1:-12}
fi
scripts/setup.sh cmake make g++ libedit-dev libboost-context-dev libbenchmark-dev
scripts/build.sh bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The programs as built now, so that a build during the runs changes none.
cp build-bench/bench/machine_calibration build-bench/printsim build-bench/printsim-console "$work"/
tool=$work/machine_calibration
printsim=$work/printsim
console=$work/printsim-console

# The pool's table beside the machine schedule's seeds, then the held-out
# runs judged against them (scripts/machine_fit.py judge).
table() {
  local lines seeds_lines
  lines=$(mktemp)
  seeds_lines=$(mktemp)
  echo "seeds: $seeds of each race" >&2
  "$tool" seeds samples 1 "$seeds" | sed 's/^/whole\t/' >"$seeds_lines"
  "$tool" seeds samples 1 "$seeds" console | sed 's/^/console\t/' >>"$seeds_lines"
  grep -v '^#' "$pool" >"$lines"
  sed 's/^\([a-z]*\)\t/-\t-\t\1\tseeds\t/' "$seeds_lines" >>"$lines"
  "$tool" table <"$lines"
  python3 scripts/machine_fit.py judge "$seeds_lines" "$pool" || true
  rm -f "$lines" "$seeds_lines"
}
if $table_only; then
  table
  exit 0
fi

cpus=$(nproc)
first_cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
series=$(date -u +%Y-%m-%dT%H:%MZ)
busy_loops=()
stop_loops() {
  [ ${#busy_loops[@]} -eq 0 ] || kill "${busy_loops[@]}" 2>/dev/null || true
  busy_loops=()
}
trap 'stop_loops; rm -rf "$work"' EXIT

busy_loop() { # [cpu]: a loop that never waits, pinned when a CPU is named
  if [ $# -gt 0 ]; then
    taskset -c "$1" sh -c 'while :; do :; done' &
  else
    sh -c 'while :; do :; done' &
  fi
  busy_loops+=($!)
}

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

# `runs` real runs of `race` under `load`, traced or not, added to the pool.
real_runs() {
  local race=$1 load=$2 traced=$3 i round pids
  local folder=$work/$race-$load-$traced
  case $load in
    idle)
      for i in $(seq "$runs"); do real_run "$race" "$folder-$i-$traced"; done
      ;;
    busy | overloaded)
      if [ "$load" = overloaded ]; then
        for i in $(seq "$cpus"); do busy_loop; done
      fi
      for round in $(seq $(((runs + cpus - 1) / cpus))); do
        pids=()
        for i in $(seq "$cpus"); do
          real_run "$race" "$folder-$round.$i-$traced" &
          pids+=($!)
        done
        wait "${pids[@]}"
      done
      stop_loops
      ;;
    onecore)
      for i in 1 2 3; do busy_loop "$first_cpu"; done
      for i in $(seq "$runs"); do
        (
          taskset -pc "$first_cpu" "$BASHPID" >/dev/null
          real_run "$race" "$folder-$i-$traced"
        )
      done
      stop_loops
      ;;
  esac
  "$tool" folder "$race" "$folder"-*-"$traced" |
    sed "s/^/$series\t$cpus\t$race\t$load\t/" >>"$pool"
}

for race in whole console; do
  for load in idle busy overloaded onecore; do
    for traced in traced untraced; do
      echo "real runs: $race, $load, $traced, on $cpus CPUs" >&2
      real_runs "$race" "$load" "$traced"
    done
  done
done
echo "== series $series on $cpus of $(getconf _NPROCESSORS_ONLN) CPUs" \
  "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))," \
  "load before $(cut -d' ' -f1 /proc/loadavg)"
table
exit
}
