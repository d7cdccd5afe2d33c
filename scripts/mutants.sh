#!/bin/bash
# One-line mutants of the files named, each applied to a built copy of the
# working tree, and the ones the unit tests and the sweep miss (see
# scripts/mutants.py). Needs python3.
#   scripts/mutants.sh [--seed N] [--most N] [--trees N] [--from COMMIT] [--list] FILE...
#   scripts/mutants.sh --again LOG   (the survivors a run printed, checked again)
set -euo pipefail
exec python3 "$(dirname "$0")/mutants.py" "$@"
