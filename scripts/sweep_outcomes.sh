#!/usr/bin/env bash
# Compares two builds of the sweep seed by seed: each held scenario under
# the walk, priorities and the machine, SEEDS seeds each (default 100000),
# in parts over the cores; says for each how many seeds ended otherwise, and
# fails if any did. What a change that must not change any outcome (a faster
# scheduler, checks in place) is held to.
# Usage: scripts/sweep_outcomes.sh BEFORE_SWEEP AFTER_SWEEP [SEEDS [SWEEP OPTION...]]
#   the options go to both sweeps (--faults: the scenarios that take faults)
set -euo pipefail
before=$(realpath "$1")
after=$(realpath "$2")
seeds=${3:-100000}
shift $(($# < 3 ? $# : 3))
extra=("$@")
parts=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
listing=--list-held
[[ " ${extra[*]} " != *" --faults "* ]] || listing=--list-faultable
mapfile -t scenarios < <("$after" "$listing")
differ=0
for scenario in "${scenarios[@]}"; do
  for schedule in walk pct machine; do
    for build in before after; do
      program=$before
      [ "$build" = before ] || program=$after
      seq 0 $((parts - 1)) | xargs -P "$parts" -I{} "$program" --scenario "$scenario" \
        --schedule "$schedule" --seeds "$seeds" --part "{}/$parts" \
        --outcomes "$work/$build-{}.txt" "${extra[@]}" >/dev/null || true
      cat "$work/$build"-*.txt | sort -k3,3n >"$work/$build.txt"
      rm -f "$work/$build"-*.txt
    done
    runs=$(wc -l <"$work/after.txt")
    changed=$(diff "$work/before.txt" "$work/after.txt" | grep -c '^>' || true)
    printf '%-12s %-8s %s%7d seeds: %s\n' "$scenario" "$schedule" "${extra[*]:+${extra[*]} }" "$runs" \
      "$([ "$changed" -eq 0 ] && [ "$runs" -eq "$seeds" ] && echo "every one ended the same" ||
        echo "$changed ended otherwise")"
    [ "$changed" -eq 0 ] && [ "$runs" -eq "$seeds" ] || differ=1
  done
done
exit "$differ"
