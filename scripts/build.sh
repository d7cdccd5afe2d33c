#!/usr/bin/env bash
# Configures and builds one of the builds of CMakePresets.json.
# Usage: scripts/build.sh <preset> [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
shift
cmake --preset "$preset" "$@" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
