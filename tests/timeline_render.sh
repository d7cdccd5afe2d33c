#!/usr/bin/env bash
# Draws the timeline of a real-time run, a virtual-time run and a console
# session whose file names hold quotes, angle brackets, ampersands, a byte of
# no character and a noncharacter, renders each with librsvg at 1200 px, and
# checks: the trace is strict JSON, the picture well-formed XML (xmllint)
# with a lane per track of the trace; the PNG 1200 px wide, as high as the
# picture, with its lanes' bands and each series' key in its own colour;
# every stamped page of the output files a visible block of its lane (in
# the real run, labelled), and the title's counts those of the files.
# Each trace, an empty session's too, is imported into speedscope (the
# pinned release that scripts/setup.sh unpacks) in headless Chromium: it
# must load with no warning; and into DevTools' own trace engine (pinned
# too), which must bind every request's arrow to its call and its job, in a
# 2000-print session with a full queue too. A 5000-print session's picture stays a few thousand pixels high
# and renders. Also that the README's picture is the one the program draws
# today.
# Usage: timeline_render.sh <printsim> <printsim-console> <samples folder> <README's picture>
set -euo pipefail
printsim=$1
console=$2
samples=$3
readme_picture=$4
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v rsvg-convert >/dev/null || fail "rsvg-convert is missing (librsvg2-bin)"
command -v xmllint >/dev/null || fail "xmllint is missing (libxml2-utils)"

speedscope=${PRINTSIM_SPEEDSCOPE:-$HOME/.cache/printsim/speedscope-1.25.0}/dist/release/index.html
[ -f "$speedscope" ] || fail "speedscope is missing: scripts/setup.sh unpacks it"
trace_engine=${PRINTSIM_TRACE_ENGINE_HOME:-$HOME/.cache/printsim/trace-engine-0.0.71}
trace_engine=$trace_engine/node_modules/@paulirish/trace_engine
[ -f "$trace_engine/models/trace/trace.js" ] ||
  fail "DevTools' trace engine is missing: scripts/setup.sh unpacks it"
command -v node >/dev/null || fail "node is missing"
command -v chromium >/dev/null || fail "chromium is missing"

mkdir "$folder/run" "$folder/session" "$folder/real" "$folder/long" "$folder/busy"
cp "$samples"/*.txt "$folder/run"/
cp "$samples"/*.txt "$folder/real"/
# The real run takes its 20 s meanwhile.
(cd "$folder/real" && "$printsim" --trace real.json --timeline real.svg >/dev/null) &
real_run=$!
(cd "$folder/run" && "$printsim" --virtual-time --seed 1 --trace run.json --timeline run.svg >/dev/null) ||
  fail "printsim exited $?"

# U+FFFE and U+FFFF are valid UTF-8 that XML forbids, in a name and an id.
odd=$'a"b<c>&d\xff\xef\xbf\xbf.txt'
odd_user=$'u\xef\xbf\xbev'
printf 'line 1\nline 2\n' >"$folder/session/$odd"
printf 'Admin Reg %s\nprint %s %s\nAdmin Reg <x>&\nstatus\n' "$odd_user" "$odd_user" "$odd" |
  (cd "$folder/session" && "$console" --virtual-time --trace session.json --timeline session.svg >/dev/null) ||
  fail "printsim-console exited $?"

echo "only line" >"$folder/long/one.txt"
for i in $(seq 1 5000); do echo "print userA one.txt"; done |
  (cd "$folder/long" && "$console" --virtual-time --timeline long.svg >/dev/null) ||
  fail "the 5000-print session exited $?"
long_height=$(sed -n 's/^<svg [^>]* height="\([0-9.]*\)".*/\1/p' "$folder/long/long.svg")
python3 -c "import sys; sys.exit(0 if float('$long_height') <= 3000 else 1)" ||
  fail "a 5000-print session's picture is $long_height px high"
xmllint --noout "$folder/long/long.svg" || fail "long.svg is not well-formed XML"
rsvg-convert -w 1200 "$folder/long/long.svg" -o "$folder/long/long.png" || fail "long.svg does not render"

# A busy session: the supply runs out and requests meet a full queue, whose
# arrows must not start without an end, and three stops, two of them with
# nothing to stop; then the same with paper enough for most of it.
busy_session() {
  for i in $(seq 1 2000); do
    echo "print userA abc.txt"
    if [ $((i % 666)) -eq 7 ]; then echo "stop"; fi
  done
}
mkdir "$folder/paper"
cp "$samples"/*.txt "$folder/busy"/
cp "$samples"/*.txt "$folder/paper"/
busy_session | (cd "$folder/busy" && "$console" --virtual-time --trace busy.json --timeline busy.svg >/dev/null) ||
  fail "the 2000-print session exited $?"
busy_session | (cd "$folder/paper" && "$console" --virtual-time --paper 100000 --timeline paper.svg >/dev/null) ||
  fail "the 2000-print session with paper exited $?"
# What its user must be able to read there: the stops as given, the
# printing zoomed apart from the 4,000 s of refusals, the paper's shortage.
for want in "; 1 stop (1 job cut, 2 waiting jobs ended unprinted), 2 with nothing to stop<" \
  ">The printing zoomed: 0.0 s to 79.1 s" ">short of a job from 76 s<"; do
  grep -qF "$want" "$folder/busy/busy.svg" || fail "busy.svg does not say: $want"
done
grep -qF "; 2 stops (2 jobs cut, 6 waiting jobs ended unprinted), 1 with nothing to stop<" "$folder/paper/paper.svg" ||
  fail "paper.svg does not count its stops"

wait "$real_run" || fail "the real run exited $?"

# Imports a trace into speedscope as its users open one, and fails on any
# word it says of the trace: a span it had to end or close for us, one it
# could not find.
import_check() {
  python3 - "$1" "$speedscope" <<'PYTHON' || fail "speedscope: $1"
import base64, json, os, re, subprocess, sys, tempfile
trace, index = sys.argv[1], sys.argv[2]
with open(trace, "rb") as f:
    data = f.read()
with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as js:
    js.write("speedscope.loadFileFromBase64(%s, %s)" % (
        json.dumps(os.path.basename(trace)), json.dumps(base64.b64encode(data).decode())))
url = "file://" + index + "#localProfilePath=" + js.name
run = subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                      "--allow-file-access-from-files", "--enable-logging=stderr", "--v=0",
                      "--virtual-time-budget=10000", "--dump-dom", url],
                     capture_output=True, text=True, timeout=180)
os.unlink(js.name)
# What the importer itself says (not the page's graphics).
said = [line.split("] ", 1)[-1] for line in run.stderr.splitlines()
        if ":CONSOLE" in line and re.search(r"source: \S*/speedscope-[A-Z0-9]+\.js", line)]
quiet = ("\"speedscope v", "\"Importing as Trace Event Format", "\"import: ", "\"WebGL initialized")
loud = [line for line in said if not line.startswith(quiet)]
assert not loud, "\n".join(loud[:10])
assert any("Importing as Trace Event Format" in line for line in said), said
assert os.path.basename(trace) + " - speedscope" in run.stdout, "not loaded"
print(f"{trace}: speedscope imports it without a word")
PYTHON
}
# A session with nothing in it: no job, no arrow, the run's own span alone.
mkdir "$folder/empty"
(cd "$folder/empty" && printf 'status\n' |
  "$console" --virtual-time --trace empty.json --timeline empty.svg >/dev/null) ||
  fail "the empty session exited $?"
for trace in run/run.json session/session.json real/real.json empty/empty.json busy/busy.json; do
  import_check "$folder/$trace"
  # DevTools' own trace engine, as its Performance panel loads a trace:
  # every request's arrow must bind to its call and to its job.
  node "$(dirname "$0")/trace_engine_check.mjs" "$trace_engine" "$folder/$trace" ||
    fail "DevTools' trace engine: $trace"
done

# Pillow reads the rendered pictures: Debian's, whichever python3 is first
# on the path.
pil_python=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import PIL' 2>/dev/null; then
    pil_python=$candidate
    break
  fi
done
[ -n "$pil_python" ] || fail "no python3 here has Pillow (scripts/setup.sh installs python3-pil)"
for picture in run/run session/session real/real; do
  xmllint --noout "$folder/$picture.svg" || fail "$picture.svg is not well-formed XML to xmllint"
  rsvg-convert -w 1200 "$folder/$picture.svg" -o "$folder/$picture.png" || fail "$picture.svg does not render"
  "$pil_python" - "$folder/$picture" <<'PYTHON' || fail "$picture: the checks above"
import json, os, re, sys
import xml.etree.ElementTree as ET
from PIL import Image

base = sys.argv[1]
with open(base + ".json", "rb") as f:
    trace = json.loads(f.read().decode("utf-8"))  # strict: valid UTF-8, valid JSON
# Every track but the run's own, which holds the run's span alone.
threads = [e for e in trace["traceEvents"]
           if e["ph"] == "M" and e["name"] == "thread_name" and e["args"]["name"] != "run"]
runs = [e for e in trace["traceEvents"] if e["ph"] == "X" and e["cat"] == "run"]
assert len(runs) == 1 and runs[0]["ts"] == 0, runs

svg = ET.parse(base + ".svg").getroot()
ns = {"s": "http://www.w3.org/2000/svg"}
lanes = svg.findall("s:g[@class='lane']", ns)
assert len(lanes) == len(threads) >= 2, (len(lanes), len(threads))
height = float(svg.get("height"))
lane_tops = [float(lane.find("s:rect", ns).get("y")) for lane in lanes]

image = Image.open(base + ".png")
assert image.format == "PNG", image.format
width, rows = image.size
assert width == 1200, width
assert abs(rows - height) <= 1, (rows, height)
image = image.convert("RGB")

def pixel(x, y):
    return image.getpixel((int(x), int(y)))

# Each lane's band, at the picture's right edge, where nothing is drawn.
for i, top in enumerate(lane_tops):
    want = (0xF4, 0xF4, 0xF4) if i % 2 == 0 else (0xE6, 0xE6, 0xE6)
    got = pixel(width - 3, top + 3)
    assert all(abs(g - w) <= 2 for g, w in zip(got, want)), (i, got, want)
# Not blank: the lanes hold shapes of other colours.
colours = {pixel(x, lane_tops[1] + 15) for x in range(150, width - 24, 3)}
assert len(colours) >= 2, colours
# Each series' key, in its own colour where librsvg draws it.
for series, want in (("paper", (0x1F, 0x77, 0xB4)), ("ink", (0x8C, 0x2D, 0x04))):
    group = svg.find(f"s:g[@data-series='{series}']", ns)
    key = group.findall("s:rect", ns)[1]
    got = pixel(int(float(key.get("x")) + 6), float(key.get("y")) + 2)
    assert all(abs(g - w) <= 8 for g, w in zip(got, want)), (series, got, want)
    label = group.find("s:text", ns)
    assert label.get("style") == key.get("style"), (series, label.get("style"))

# The pages of the output files, each a block of at least a few pixels.
folder = os.path.dirname(base)
stamp = re.compile(r"^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$")
stamps = cut = 0
for name in os.listdir(folder):
    if re.fullmatch(r"\d{14}(-\d+)?\.txt", name):
        lines = open(os.path.join(folder, name), encoding="utf-8", errors="replace").read().splitlines()
        stamps += sum(bool(stamp.match(line)) for line in lines)
        cut += bool(lines) and not stamp.match(lines[-1])
stamped = []
for lane in lanes:
    texts = [(float(t.get("x")), "".join(t.itertext())) for t in lane.findall("s:text", ns)]
    for page in lane.findall("s:rect[@class='page']", ns):
        x, w = float(page.get("x")), float(page.get("width"))
        assert w >= 4, ("a page too thin to see", page.attrib)
        if page.get("data-end") != "stamped":
            continue
        # On the block, or just after it where the block is too thin.
        labelled = any(x <= tx <= x + w + 3 and text.endswith(page.get("data-page"))
                       for tx, text in texts)
        stamped.append(labelled)
        if not labelled:
            print("no label:", page.attrib, file=sys.stderr)
assert len(stamped) == stamps, (len(stamped), stamps)
if base.endswith("real"):
    assert all(stamped), f"{stamped.count(False)} of {len(stamped)} real pages have no label"
summary = "".join(svg.findall("s:text", ns)[1].itertext())
counts = re.search(r"(\d+) whole pages? printed, (\d+) pages? cut by a stop", summary)
assert counts and (int(counts[1]), int(counts[2])) == (stamps, cut), (summary, stamps, cut)
print(f"{base}: {len(threads)} lanes, {width}x{rows}, {stamps} pages, {cut} cut")
PYTHON
done
# No label on another, on a mark or under an arrowhead, in any picture.
python3 "$(dirname "$0")/timeline_overlaps.py" "$folder"/{run/run,session/session,real/real,long/long,busy/busy,paper/paper}.svg ||
  fail "a label covers a label, a mark or an arrowhead"
for picture in busy/busy paper/paper; do
  xmllint --noout "$folder/$picture.svg" || fail "$picture.svg is not well-formed XML to xmllint"
  rsvg-convert -w 1200 "$folder/$picture.svg" -o "$folder/$picture.png" || fail "$picture.svg does not render"
done
grep -q '\\ufffd\|�' "$folder/session/session.json" || fail "the byte of no character was not replaced"
cmp -s "$folder/run/run.svg" "$readme_picture" ||
  fail "$readme_picture is not what printsim --virtual-time --seed 1 --timeline draws from the samples now"
echo "timeline render: strict JSON, well-formed SVG, rendered at 1200 px with its lanes: good"
