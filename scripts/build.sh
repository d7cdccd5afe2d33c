#!/usr/bin/env bash
# Configures and builds one of the builds of CMakePresets.json.
# Usage: scripts/build.sh <preset> [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --preset "$preset" "$@" >/dev/null 2>"$log"; then
  # A build folder that another generator made (the presets were once
  # Makefiles'): its cache goes, and the folder is made anew.
  if grep -qi "does not match the generator used previously" "$log"; then
    folder=$(python3 - "$preset" <<'PYTHON'
import json, sys
presets = {p["name"]: p for p in json.load(open("CMakePresets.json"))["configurePresets"]}
preset = presets[sys.argv[1]]
while "binaryDir" not in preset:
    preset = presets[preset["inherits"]]
print(preset["binaryDir"].replace("${sourceDir}", "."))
PYTHON
)
    rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
    cmake --preset "$preset" "$@" >/dev/null
  else
    cat "$log" >&2
    exit 1
  fi
fi
# The build's own output is shown only when it fails: ninja writes a
# compiler's errors to standard output, and a full disk shows nowhere else.
if ! cmake --build --preset "$preset" -j "$(nproc)" >"$log" 2>&1; then
  tail -n 200 "$log"
  df -h . | sed 's/^/disk: /'
  exit 1
fi
