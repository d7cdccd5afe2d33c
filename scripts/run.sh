#!/usr/bin/env bash
# Builds printsim and runs it in a fresh run folder under runs/ that holds the
# sample input files; the output files it prints stay there. Builds only the
# program, not its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh cmake make g++ libedit-dev libboost-context-dev
scripts/build.sh program
folder="runs/$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$folder"
cp samples/*.txt "$folder"/
echo "run folder: $folder" >&2
cd "$folder"
exec ../../build/printsim
