#!/usr/bin/env bash
# The seeds each held scenario of the sweep runs in a second on one core,
# measured from outside (taskset), each the median of a few runs and their
# spread: what the documented rates are.
# Usage: scripts/sweep_rates.sh [runs, default 3] [core, default 0] [seeds, default 5000]
#        [sweep program, default this tree's, built first]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
core=${2:-0}
seeds=${3:-5000}
sweep=${4:-}
if [ -z "$sweep" ]; then
  scripts/build.sh default >/dev/null
  sweep=build/tests/printsim_sweep
fi
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'); load $(cut -d' ' -f1-3 /proc/loadavg)"
mapfile -t scenarios < <("$sweep" --list-held)
for scenario in "${scenarios[@]}"; do
  for schedule in walk pct machine; do
    rates=()
    for _ in $(seq "$runs"); do
      start=$(date +%s.%N)
      taskset -c "$core" "$sweep" --scenario "$scenario" --schedule "$schedule" --seeds "$seeds" \
        >/dev/null
      end=$(date +%s.%N)
      rates+=("$(awk -v s="$seeds" -v a="$start" -v b="$end" 'BEGIN { print s / (b - a) }')")
    done
    sorted=$(printf '%s\n' "${rates[@]}" | sort -g)
    median=$(sed -n "$(((runs + 1) / 2))p" <<<"$sorted")
    printf '%-12s %-8s %6.0f seeds/s (%.0f to %.0f; median of %d runs of %d seeds, core %d)\n' \
      "$scenario" "$schedule" "$median" "$(head -1 <<<"$sorted")" "$(tail -1 <<<"$sorted")" \
      "$runs" "$seeds" "$core"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
