#!/usr/bin/env bash
# Builds printsim and runs it in a fresh run folder under runs/ that holds the
# sample input files; the output files it prints stay there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh cmake make g++ libgtest-dev
scripts/build.sh build
folder="runs/$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$folder"
cp samples/*.txt "$folder"/
echo "run folder: $folder" >&2
cd "$folder"
exec ../../build/printsim
