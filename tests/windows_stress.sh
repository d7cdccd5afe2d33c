#!/usr/bin/env bash
# Runs the thread-heavy tests of the Windows test binary again and again
# under Wine, several processes side by side while a busy loop keeps every
# core busy, and fails if any run fails. A run passes only on its own PASSED
# line with the whole count: a run that crashed under Wine can exit 0.
# Usage: windows_stress.sh <printsim_tests.exe> [runs] [side by side] [filter]
set -euo pipefail
exe=$(realpath "$1")
runs=${2:-64}
parallel=${3:-8}
filter=${4:-'JobConservationTest.Bursts*:PrintWorkerTest.AStopFromAnotherThread*:RechargeTest.RaisesThePrintersOwnSupplyUnderItsLock:PrintRequestTest.*'}

export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/../wine-prefix}
wineboot --init >/dev/null 2>&1 || true

logs=$(mktemp -d)
busy=()
cleanup() {
  [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
  rm -rf "$logs"
}
trap cleanup EXIT

expected=$(wine "$exe" --gtest_list_tests --gtest_filter="$filter" </dev/null 2>/dev/null |
  tr -d '\r' | grep -c '^  ')
[ "$expected" -gt 0 ] || { echo "FAIL: no test matches $filter" >&2; exit 1; }

for ((core = 0; core < $(nproc); ++core)); do
  (while :; do :; done) &
  busy+=($!)
done

start=$SECONDS
# One run: its log and its verdict, by its PASSED line alone.
one_run() {
  local n=$1 log=$logs/run-$1.log
  timeout 300 wine "$exe" --gtest_filter="$filter" </dev/null 2>&1 | tr -d '\r' >"$log" || true
  if grep -q "^\[  PASSED  \] $expected tests\?\.$" "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
    echo pass >"$logs/verdict-$n"
  else
    echo fail >"$logs/verdict-$n"
  fi
}
export -f one_run
export exe filter expected logs
seq 1 "$runs" | xargs -P "$parallel" -I{} bash -c 'one_run {}'

passed=$(cat "$logs"/verdict-* | grep -c '^pass$' || true)
if [ "$passed" -ne "$runs" ]; then
  for verdict in "$logs"/verdict-*; do
    grep -q '^pass$' "$verdict" && continue
    n=${verdict##*-}
    echo "--- run $n:" >&2
    tail -n 30 "$logs/run-$n.log" >&2
  done
  echo "FAIL: $((runs - passed)) of $runs runs failed ($expected tests each, $parallel side by side, every core busy)" >&2
  exit 1
fi
echo "windows stress: $runs of $runs runs passed ($expected tests each, $parallel side by side, every core busy, $((SECONDS - start)) s): good"
