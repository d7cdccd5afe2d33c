#!/usr/bin/env bash
# Runs printsim.exe under Wine once, in a scratch folder with the sample
# files, and checks what it wrote on its code page 949 bytes: the report
# lines, the Korean messages (no UTF-8 anywhere), and three output files
# with CRLF line ends, time names and page stamps. Further arguments go to
# the program; with --virtual-time the run is made twice, and the two must
# give the same transcript and the same prints.
# Usage: windows_whole_run.sh <printsim.exe> <samples folder> [argument...]
set -euo pipefail
exe=$1
samples=$2
shift 2
folder=$(mktemp -d)
console=$(mktemp)
errors=$(mktemp)
trap 'rm -rf "$folder" "$console" "$errors"' EXIT
cp "$samples"/*.txt "$folder"/

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

status=0
(cd "$folder" && wine "$exe" "$@" </dev/null >"$console" 2>"$errors") || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$errors")"
[ -s "$console" ] || fail "printed nothing (is Wine's 32-bit part installed?)"

# Hangul syllables in UTF-8 are EA to ED and two continuation bytes.
if LC_ALL=C grep -qP '[\xEA-\xED][\x80-\xBF][\x80-\xBF]' "$console"; then
  fail "UTF-8 text in the console output"
fi
text=$(iconv -f CP949 -t UTF-8 "$console" | tr -d '\r') || fail "not code page 949"

expected_reports() {
  local suite verdicts i
  for suite_verdicts in 2.1:TTTTTTTF 2.3:TTTTT 2.4:FTTFFFT 2.5:TFTTTT 2.6:TTFFTFFFF; do
    suite=${suite_verdicts%%:*}
    verdicts=${suite_verdicts#*:}
    for ((i = 0; i < ${#verdicts}; i++)); do
      local line
      line=$(printf 'QUARV_ZUV_%s_%03d : %s' "$suite" "$i" "${verdicts:i:1}")
      [ "$suite" = 2.6 ] && [ "${verdicts:i:1}" = T ] && line="0$line"
      echo "$line"
    done
  done
}
diff <(grep -E 'QUARV_ZUV_2\.[13456]_' <<<"$text") <(expected_reports) >&2 ||
  fail "report lines differ"
[ "$(head -n 1 <<<"$text")" = "=====PRINT_CONTROL_UNIT_TEST=====" ] || fail "first line"
[ "$(tail -n 1 <<<"$text")" = "QUARV_ZUV_2.6_008 : F" ] || fail "last line"
[ "$(grep -c '^없는 사용자입니다\.$' <<<"$text")" -eq 7 ] || fail "the no-such-user lines"
[ "$(grep -c '^Print(UserName, FileName) 실행되지 않음    STOP_SIGNAL = 1$' <<<"$text")" -eq 12 ] ||
  fail "the not-executed lines"
[ "$(grep -c '^Print(UserName, FileName) 실행      STOP_SIGNAL = 0$' <<<"$text")" -eq 2 ] ||
  fail "the executed lines"

# The three jobs of abc.txt; the first prints whole (33 lines, 4 stamps).
mapfile -t outputs < <(cd "$folder" && ls | grep -E '^[0-9]{14}(-[0-9]+)?\.txt$' | sort)
others=$(cd "$folder" && ls | grep -vE '^([0-9]{14}(-[0-9]+)?|abc|nts|asdf)\.txt$|^(trace\.json|timeline\.svg)$' || true)
[ -z "$others" ] || fail "files the run should not leave: $others"
[ ${#outputs[@]} -eq 3 ] || fail "output files: ${outputs[*]}"
for name in "${outputs[@]}"; do
  [[ $name =~ ^[0-9]{14}(-[0-9]+)?\.txt$ ]] || fail "output name $name"
  file=$folder/$name
  lf=$(tr -cd '\n' <"$file" | wc -c)
  crlf=$(grep -c $'\r$' "$file" || true)
  [ "$lf" -eq "$crlf" ] || fail "$name: $lf lines, $crlf with CRLF"
  stamps=$(grep -cE $'^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\r$' "$file" || true)
  [ "$stamps" -le 4 ] || fail "$name: $stamps stamps"
done
# With --trace and --timeline: strict UTF-8 JSON with a track per thread,
# and a well-formed picture with a lane for each.
if [ -e "$folder/trace.json" ] || [ -e "$folder/timeline.svg" ]; then
  python3 - "$folder/trace.json" "$folder/timeline.svg" <<'PYTHON' || fail "trace or timeline"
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
assert names[0] == "runner" and len(names) >= 2, names
assert all(name.startswith("print thread") for name in names[1:]), names
assert sum(e["ph"] == "X" and e["name"] == "page" for e in trace["traceEvents"]) >= 4
lanes = ET.parse(sys.argv[2]).getroot().findall("{http://www.w3.org/2000/svg}g[@class='lane']")
assert len(lanes) == len(names), (len(lanes), names)
PYTHON
fi
first=$folder/${outputs[0]}
[ "$(wc -l <"$first")" -eq 37 ] || fail "${outputs[0]} has $(wc -l <"$first") lines, not 37"
head -n 1 "$first" | tr -d '\r' | cmp -s - <(head -n 1 "$samples/abc.txt" | cut -b 1-30) ||
  fail "${outputs[0]}: first line"

if [ $# -gt 0 ]; then
  again=$(mktemp -d)
  trap 'rm -rf "$folder" "$console" "$errors" "$again"' EXIT
  cp "$samples"/*.txt "$again"/
  (cd "$again" && wine "$exe" "$@" </dev/null >transcript.out 2>/dev/null) || fail "second run"
  cmp -s "$console" "$again/transcript.out" || fail "$*: the second run's transcript differs"
  mapfile -t repeated < <(cd "$again" && ls | grep -E '^[0-9]{14}(-[0-9]+)?\.txt$' | sort)
  [ ${#repeated[@]} -eq 3 ] || fail "second run's output files: ${repeated[*]}"
  for i in 0 1 2; do
    # The same lines, the stamps aside: the second run started later.
    cmp -s <(grep -vE '^[0-9]{4}-' "$folder/${outputs[i]}") \
      <(grep -vE '^[0-9]{4}-' "$again/${repeated[i]}") || fail "$*: ${outputs[i]} differs"
  done
  echo "windows whole run $*: report, messages in CP949, three output files with CRLF, the same twice: good"
  exit 0
fi
echo "windows whole run: report, messages in CP949 and three output files with CRLF: good"
