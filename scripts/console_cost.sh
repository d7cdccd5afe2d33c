#!/usr/bin/env bash
# What one `print` costs the console in virtual time, every job printed (a
# 3-line file, paper for all): CPU a print, the program's own (user) and
# the kernel's (system), as the slope from 2,000 to 8,000 prints so that the
# start and the end drop out; on the temporary folder's file system and on
# tmpfs (/dev/shm), where it is there; then the system calls a print, by
# strace, as the slope from 1,000 to 2,000 prints.
# Usage: scripts/console_cost.sh [runs, default 3] [core, default 0]
#        [console program, default this tree's optimised one, built first]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
core=${2:-0}
console=${3:-}
scripts/build.sh bench
timer=$(realpath build-bench/bench/run_timer)
[ -n "$console" ] || console=build-bench/printsim-console
console=$(realpath "$console")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for prints in 1000 2000 8000; do
  for i in $(seq "$prints"); do echo "print userA one.txt"; done >"$work/prints-$prints"
done

# Prints "user system" in ms of one session of `prints` prints in a fresh
# folder under `base`.
session() {
  local base=$1 prints=$2 folder
  folder=$(mktemp -d -p "$base")
  seq -f 'line %g' 3 >"$folder/one.txt"
  RUN_TIMER_INPUT=$work/prints-$prints taskset -c "$core" "$timer" "$folder" "$console" \
    --virtual-time --paper 1000000 | sed -n 's/.*(user \([0-9.]*\), system \([0-9.]*\)).*/\1 \2/p'
  rm -rf "$folder"
}

bases=("${TMPDIR:-/tmp}")
[ -d /dev/shm ] && [ -w /dev/shm ] && bases+=(/dev/shm)
echo "console print, CPU a print (median of $runs, lowest to highest), on core $core:"
for base in "${bases[@]}"; do
  for run in $(seq "$runs"); do
    read -r u2 s2 < <(session "$base" 2000)
    read -r u8 s8 < <(session "$base" 8000)
    echo "$u2 $s2 $u8 $s8"
  done | awk -v base="$base" -v fs="$(df --output=fstype "$base" | tail -n 1)" '
    function median(a, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { n++; user[n] = ($3 - $1) / 6; kern[n] = ($4 - $2) / 6; all[n] = user[n] + kern[n] }
    END {
      m = median(all, n); lo = all[1]; hi = all[n]
      printf "  %s (%s): %.1f µs (%.1f to %.1f): user %.1f, system %.1f\n", base, fs, m, lo, hi,
        median(user, n), median(kern, n)
    }'
done
if command -v strace >/dev/null; then
  calls() {
    local folder
    folder=$(mktemp -d)
    seq -f 'line %g' 3 >"$folder/one.txt"
    (cd "$folder" && strace -f -c -o "$work/calls-$1" "$console" --virtual-time --paper 1000000 \
      <"$work/prints-$1" >/dev/null 2>&1)
    rm -rf "$folder"
    awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print $NF, $4 }' "$work/calls-$1"
  }
  calls 1000 | sort >"$work/c1"
  calls 2000 | sort >"$work/c2"
  join -a 2 -e 0 -o 0,1.2,2.2 "$work/c1" "$work/c2" | awk '
    { d = ($3 - $2) / 1000; if (d >= 0.5) { total += d; list = list sprintf(" %s %.0f,", $1, d) } }
    END { sub(/,$/, "", list); printf "system calls a print: %.0f (%s)\n", total, substr(list, 2) }'
else
  echo "system calls a print: not counted (strace is missing)"
fi
