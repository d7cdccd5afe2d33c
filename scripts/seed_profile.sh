#!/usr/bin/env bash
# Where a swept seed's time goes, on one core: the sweep built with frame
# pointers (so that perf's unwinding through the C library holds), one
# scenario's seeds recorded, each sample charged to the program's own work,
# the checks, the scheduler, memory allocation, the files kept in memory,
# the fibers' switch or the kernel (scripts/seed_profile.py says how). Then
# the seeds a second, and the limit their own work sets: the rate over the
# share of the program's work and the switches.
# Usage: scripts/seed_profile.sh [scenario, default whole-run] [schedule, default walk]
#        [seeds, default 10000] [core, default 0]
set -euo pipefail
cd "$(dirname "$0")/.."
scenario=${1:-whole-run}
schedule=${2:-walk}
seeds=${3:-10000}
core=${4:-0}
command -v perf >/dev/null || { echo "seed_profile: perf is missing (Debian: linux-perf)" >&2; exit 1; }
build=build-profile
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRINTSIM_TESTS=ON \
  -DCMAKE_CXX_FLAGS="-fno-omit-frame-pointer -mno-omit-leaf-frame-pointer" >/dev/null
cmake --build "$build" -j "$(nproc)" --target printsim_sweep >/dev/null
sweep=$(realpath "$build/tests/printsim_sweep")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
nm -S -l --defined-only "$sweep" >"$work/nm.txt" 2>/dev/null
perf record -q -F 4000 --call-graph dwarf,65528 -o "$work/perf.data" -- \
  taskset -c "$core" "$sweep" --scenario "$scenario" --schedule "$schedule" --seeds "$seeds" \
  >/dev/null 2>&1
perf script -i "$work/perf.data" -F ip,sym,dso --no-demangle 2>/dev/null >"$work/perf.txt"
echo "$scenario $schedule, $seeds seeds on core $core:"
python3 scripts/seed_profile.py "$work/perf.txt" "$work/nm.txt" printsim_sweep | tee "$work/shares.txt"
# The rate of the default build, unrecorded, beside the limit its own work sets.
start=$(date +%s.%N)
taskset -c "$core" build/tests/printsim_sweep --scenario "$scenario" --schedule "$schedule" \
  --seeds "$seeds" >/dev/null
end=$(date +%s.%N)
low=$(sed -n 's/.*switches: \([0-9.]*\) % to .*/\1/p' "$work/shares.txt")
high=$(sed -n 's/.*switches: [0-9.]* % to \([0-9.]*\) %$/\1/p' "$work/shares.txt")
awk -v s="$seeds" -v a="$start" -v b="$end" -v low="$low" -v high="$high" 'BEGIN {
  rate = s / (b - a)
  printf "  %.0f seeds/s; the program'\''s own work sets a limit of %.0f to %.0f: %.2f to %.2f of it\n",
    rate, rate * 100 / high, rate * 100 / low, high / 100, low / 100 }'
