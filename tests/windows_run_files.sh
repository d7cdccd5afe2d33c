#!/usr/bin/env bash
# The run's own files under Wine, as the Windows build writes them: a device
# (NUL) is written in place, never replaced; a file of the user's named like
# a temporary stays untouched; one file cannot take both the trace and the
# picture, however spelled; a reader that goes away is a failure of standard
# output, said once, and the job and the files still finish; help wins.
# Usage: windows_run_files.sh <printsim-console.exe>
set -euo pipefail
exe=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
for i in $(seq 1 12); do echo "line $i"; done >"$folder/two.txt"
echo "the user's own" >"$folder/t.json.part"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
console() { (cd "$folder" && wine "$exe" "$@"); }

printf 'print userA two.txt\n' | console --virtual-time --trace NUL --timeline s.svg >/dev/null ||
  fail "--trace NUL: exit status $?"
if ls "$folder" | grep -qi '^nul'; then fail "NUL became a file"; fi
grep -q '</svg>' "$folder/s.svg" || fail "the picture beside NUL is not whole"

printf 'status\n' | console --virtual-time --trace t.json --timeline t.svg >/dev/null ||
  fail "--trace t.json: exit status $?"
[ "$(cat "$folder/t.json.part")" = "the user's own" ] || fail "t.json.part was touched"
grep -q '"traceEvents"' "$folder/t.json" || fail "t.json is not the trace"
if ls -a "$folder" | grep -E '\.part$' | grep -vqx 't.json.part'; then
  fail "a temporary was left: $(ls -a "$folder")"
fi

for pair in "x.json X.JSON" "x.json .\\x.json"; do
  read -r trace timeline <<<"$pair"
  status=0
  console --virtual-time --trace "$trace" --timeline "$timeline" </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "--trace $trace --timeline $timeline: exit status $status, not 2"
done

rm -f "$folder"/[0-9]*.txt
status=$( { printf 'print userA two.txt\nstatus\nstatus\nstatus\n' |
  (cd "$folder" && wine "$exe" --virtual-time --trace p.json 2>err.txt; echo $? >status.txt); } | head -1)
[ "$(cat "$folder/status.txt")" = 1 ] || fail "a closed pipe: exit status $(cat "$folder/status.txt"), not 1"
[ "$(wc -l <"$folder/err.txt")" -eq 1 ] || fail "a closed pipe is said once: $(cat "$folder/err.txt")"
[ "$(grep -c $'^[0-9-]* [0-9:]*\r$' "$folder"/[0-9]*.txt)" -eq 2 ] || fail "the job did not finish"
grep -q '"traceEvents"' "$folder/p.json" || fail "no trace after a closed pipe"

console --virtual-time --seed x --help </dev/null >/dev/null || fail "--help does not win"

# An input is what it is, however its path is spelt: with a \\?\ or \\.\
# prefix, or through a link to its folder. The runner refuses it before
# the run (exit 2); the console keeps a printed one at the end (exit 1).
cp "$folder/two.txt" "$folder/abc.txt"
cp "$folder/two.txt" "$folder/t.json"
ln -s "$folder" "$folder.link"
trap 'rm -rf "$folder" "$folder.link"' EXIT
windows=Z:${folder//\//\\}
for spelling in "\\\\?\\$windows\\abc.txt" "\\\\.\\$windows\\abc.txt" "Z:${folder//\//\\}.link\\abc.txt"; do
  status=0
  (cd "$folder" && wine "$(dirname "$exe")/printsim.exe" --virtual-time --trace "$spelling" \
    </dev/null >/dev/null 2>&1) || status=$?
  [ "$status" -eq 2 ] || fail "--trace $spelling: exit status $status, not 2"
  cmp -s "$folder/abc.txt" "$folder/two.txt" || fail "--trace $spelling replaced abc.txt"
  status=0
  printf 'print userA %s\n' "${spelling%abc.txt}t.json" |
    console --virtual-time --trace t.json >/dev/null 2>&1 || status=$?
  [ "$status" -eq 1 ] || fail "printing ${spelling%abc.txt}t.json with --trace t.json: exit status $status, not 1"
  cmp -s "$folder/t.json" "$folder/two.txt" || fail "the printed ${spelling%abc.txt}t.json was replaced"
done

# A file the console printed is kept at the end, said, exit 1.
cp "$folder/two.txt" "$folder/two.copy"
status=0
printf 'print userA two.txt\n' | console --virtual-time --timeline two.txt >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "--timeline two.txt after printing it: exit status $status, not 1"
cmp -s "$folder/two.txt" "$folder/two.copy" || fail "the printed two.txt was replaced"

# Interrupted, the run says so in its exit status: STATUS_CONTROL_C_EXIT,
# of which a Linux shell sees the low byte, 58.
cd "$folder"
wine "$exe" --trace interrupted.json < <(sleep 30) >/dev/null 2>&1 &
runner=$!
cd - >/dev/null
for _ in $(seq 200); do
  ls -a "$folder" | grep -q '^\.interrupted\.json\.' && break
  sleep 0.1
done
sleep 1
kill -INT "$runner"
status=0
wait "$runner" || status=$?
[ "$status" -eq 58 ] || fail "an interrupted run exited $status, not 58"
grep -q '"traceEvents"' "$folder/interrupted.json" || fail "no trace after an interrupt"
echo "windows run files: NUL in place, the user's .part kept, one file refused, a closed pipe said," \
  "an input however spelt kept, a printed file kept, an interrupt's status: good"
