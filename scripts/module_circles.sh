#!/usr/bin/env bash
# Fails when a module includes, through any chain, one that includes it
# back. A module is a file's path without its extension and without the
# suffix of a platform half (_posix, _win32) or of the halves' private
# header (_native): x.h, x.cc, x_posix.cc and x_native.h are one module.
set -euo pipefail
cd "$(dirname "$0")/.."

loops=$(mktemp)
trap 'rm -f "$loops"' EXIT
git ls-files --cached --others --exclude-standard '*.cc' '*.h' | xargs grep -H '^#include "' |
  awk -F: '
    function module(path) {
      sub(/\.(cc|h)$/, "", path)
      sub(/_(posix|win32|native)$/, "", path)
      return path
    }
    {
      included = $2
      sub(/^#include "/, "", included)
      sub(/".*$/, "", included)
      from = module($1)
      to = module(included)
      if (from != to) print from, to
    }' |
  tsort >/dev/null 2>"$loops" || true
if [ -s "$loops" ]; then
  echo "module circles (each loop's modules, as tsort lists them):" >&2
  sed 's/^tsort: /  /' "$loops" >&2
  exit 1
fi
echo "    no module includes one that includes it back"
