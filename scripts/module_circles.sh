#!/usr/bin/env bash
# Fails when a folder of the product includes one above its floor, or when a
# module includes, through any chain, one that includes it
# back. A module is a file's path without its extension and without the
# suffix of a platform half (_posix, _win32) or of the halves' private
# header (_native): x.h, x.cc, x_posix.cc and x_native.h are one module.
set -euo pipefail
cd "$(dirname "$0")/.."

# The floors: each product folder and the folders it may include. The checks
# (tests, bench, fuzz) may include any.
floors=$(git ls-files --cached --others --exclude-standard '*.cc' '*.h' | xargs grep -H '^#include "' |
  awk -F: '
    BEGIN {
      may["text"] = ""
      may["platform"] = ""
      may["sim"] = "platform"
      may["service"] = "platform text"
      may["trace"] = "service platform"
      may["run"] = "trace service sim platform"
      may["runner"] = "run service platform"
      may["console"] = "run service platform"
    }
    {
      split($1, from, "/")
      included = $2
      sub(/^#include "/, "", included)
      sub(/".*$/, "", included)
      if (split(included, to, "/") < 2 || !(from[1] in may) || to[1] == from[1]) next
      if (index(" " may[from[1]] " ", " " to[1] " ") == 0) print "  " $1 " includes " included
    }')
if [ -n "$floors" ]; then
  echo "a floor includes one above it (text and platform include nothing of the project; sim only platform):" >&2
  echo "$floors" >&2
  exit 1
fi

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
echo "    every folder includes only the floors below it; no module includes one that includes it back"
