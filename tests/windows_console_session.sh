#!/usr/bin/env bash
# Drives printsim-console.exe under Wine through a pipe, in a scratch folder
# with a two-page file, and checks its transcript on its code page 949 bytes
# and the output file it prints (CRLF line ends, two stamps). Further
# arguments go to the program.
# Usage: windows_console_session.sh <printsim-console.exe> [argument...]
set -euo pipefail
exe=$1
shift
folder=$(mktemp -d)
console=$(mktemp)
trap 'rm -rf "$folder" "$console"' EXIT
for i in $(seq 1 12); do echo "line $i"; done >"$folder/two.txt"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

printf 'Admin Reg userD\nAdmin Show UserList\nprint userZ two.txt\nprint userA\nprint userA two.txt\n5\nAdmin Show UserList\n' |
  (cd "$folder" && wine "$exe" "$@" >"$console") || fail "exit status $?"
[ -s "$console" ] || fail "printed nothing (is Wine's 32-bit part installed?)"
if LC_ALL=C grep -qP '[\xEA-\xED][\x80-\xBF][\x80-\xBF]' "$console"; then
  fail "UTF-8 text in the console output"
fi
expected='유저 userD를 등록했습니다
-UserList-
userA
userB
userC
userD
없는 사용자입니다.
사용법: print 사용자 파일
userA
two.txt
1
userA two.txt'
got=$(iconv -f CP949 -t UTF-8 "$console" | tr -d '\r') || fail "not code page 949"
[ "$got" = "$expected" ] || fail "transcript differs:
$got"

mapfile -t outputs < <(cd "$folder" && ls | grep -E '^[0-9]{14}(-[0-9]+)?\.txt$')
[ ${#outputs[@]} -eq 1 ] || fail "output files: ${outputs[*]}"
file=$folder/${outputs[0]}
[ "$(grep -c $'\r$' "$file")" -eq 14 ] || fail "${outputs[0]}: not 14 CRLF lines"
[ "$(grep -cE $'^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\r$' "$file")" -eq 2 ] ||
  fail "${outputs[0]}: not two stamps"
# With --trace and --timeline: strict UTF-8 JSON, the console's track first,
# and a well-formed picture with a lane per track.
if [ -e "$folder/session.json" ]; then
  python3 - "$folder/session.json" "$folder/session.svg" <<'PYTHON' || fail "trace or timeline"
import json, sys
import xml.etree.ElementTree as ET
trace = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))
# A track per thread, then the run's own with the run's span.
names = [e["args"]["name"] for e in trace["traceEvents"] if e["name"] == "thread_name"]
assert names[-1] == "run", names
names = names[:-1]
# The trace's own characters (a range's dash, an ellipsis) are UTF-8 as
# they are, not read as code page 949.
assert not any("\ufffd" in name for name in names), names
assert names[0] == "console" and len(names) == 2, names
assert sum(e["ph"] == "X" and e["name"] == "page" for e in trace["traceEvents"]) == 2
assert any(e["name"] == "admin" for e in trace["traceEvents"])
lanes = ET.parse(sys.argv[2]).getroot().findall("{http://www.w3.org/2000/svg}g[@class='lane']")
assert len(lanes) == len(names), (len(lanes), names)
PYTHON
fi
echo "windows console session $*: transcript in CP949 and a two-page print with CRLF: good"
