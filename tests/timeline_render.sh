#!/usr/bin/env bash
# Draws the timeline of a virtual-time run and of a console session whose
# file names hold quotes, angle brackets, ampersands, a byte of no
# character and a noncharacter, renders each with librsvg at 1200 px, and checks: the trace is
# strict JSON, the picture well-formed XML with a lane per thread of the
# trace, and the PNG 1200 px wide, as high as the picture, with its lanes'
# alternating bands where the picture puts them.
# Also that the README's picture is the one the program draws today.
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

mkdir "$folder/run" "$folder/session"
cp "$samples"/*.txt "$folder/run"/
(cd "$folder/run" && "$printsim" --virtual-time --seed 1 --trace run.json --timeline run.svg >/dev/null) ||
  fail "printsim exited $?"

# U+FFFE and U+FFFF are valid UTF-8 that XML forbids, in a name and an id.
odd=$'a"b<c>&d\xff\xef\xbf\xbf.txt'
odd_user=$'u\xef\xbf\xbev'
printf 'line 1\nline 2\n' >"$folder/session/$odd"
printf 'Admin Reg %s\nprint %s %s\nAdmin Reg <x>&\nstatus\n' "$odd_user" "$odd_user" "$odd" |
  (cd "$folder/session" && "$console" --virtual-time --trace session.json --timeline session.svg >/dev/null) ||
  fail "printsim-console exited $?"

for picture in run/run session/session; do
  xmllint --noout "$folder/$picture.svg" || fail "$picture.svg is not well-formed XML to xmllint"
  rsvg-convert -w 1200 "$folder/$picture.svg" -o "$folder/$picture.png" || fail "$picture.svg does not render"
  python3 - "$folder/$picture" <<'PYTHON' || fail "$picture: the checks above"
import json, struct, sys, zlib
import xml.etree.ElementTree as ET

base = sys.argv[1]
with open(base + ".json", "rb") as f:
    trace = json.loads(f.read().decode("utf-8"))  # strict: valid UTF-8, valid JSON
threads = [e for e in trace["traceEvents"] if e["ph"] == "M" and e["name"] == "thread_name"]

svg = ET.parse(base + ".svg").getroot()
ns = {"s": "http://www.w3.org/2000/svg"}
lanes = svg.findall("s:g[@class='lane']", ns)
assert len(lanes) == len(threads) >= 2, (len(lanes), len(threads))
height = float(svg.get("height"))
lane_tops = [float(lane.find("s:rect", ns).get("y")) for lane in lanes]

with open(base + ".png", "rb") as f:
    png = f.read()
assert png[:8] == b"\x89PNG\r\n\x1a\n"
at, chunks = 8, {}
while at < len(png):
    length, kind = struct.unpack(">I4s", png[at:at + 8])
    chunks.setdefault(kind, b"")
    chunks[kind] += png[at + 8:at + 8 + length]
    at += 12 + length
width, rows, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
assert width == 1200, width
assert abs(rows - height) <= 1, (rows, height)
assert depth == 8 and colour in (2, 6), (depth, colour)
channels = 3 if colour == 2 else 4
raw = zlib.decompress(chunks[b"IDAT"])
stride = width * channels
image, previous = [], bytearray(stride)
for y in range(rows):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for x in range(stride):
        a = line[x - channels] if x >= channels else 0
        b, c = previous[x], previous[x - channels] if x >= channels else 0
        if kind == 1: line[x] = (line[x] + a) & 255
        elif kind == 2: line[x] = (line[x] + b) & 255
        elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    image.append(bytes(line))
    previous = line

def pixel(x, y):
    row = image[int(y)]
    return tuple(row[x * channels:x * channels + 3])

# Each lane's band, at the picture's right edge, where nothing is drawn.
for i, top in enumerate(lane_tops):
    want = (0xF4, 0xF4, 0xF4) if i % 2 == 0 else (0xE6, 0xE6, 0xE6)
    got = pixel(width - 3, top + 3)
    assert all(abs(g - w) <= 2 for g, w in zip(got, want)), (i, got, want)
# Not blank: the lanes hold shapes of other colours.
colours = {pixel(x, lane_tops[1] + 15) for x in range(150, width - 24, 3)}
assert len(colours) >= 2, colours
print(f"{base}: {len(threads)} lanes, {width}x{rows}")
PYTHON
done
grep -q '\\ufffd\|�' "$folder/session/session.json" || fail "the byte of no character was not replaced"
cmp -s "$folder/run/run.svg" "$readme_picture" ||
  fail "$readme_picture is not what printsim --virtual-time --seed 1 --timeline draws from the samples now"
echo "timeline render: strict JSON, well-formed SVG, rendered at 1200 px with its lanes: good"
