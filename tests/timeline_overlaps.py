# Fails when a label of a timeline's lanes covers another label, a mark or
# an arrowhead: each text's box is its cells at the font's advance, each
# mark's the extent of its shape.
# Usage: python3 timeline_overlaps.py picture.svg...
import re
import sys
import unicodedata
import xml.etree.ElementTree as ET

ns = "{http://www.w3.org/2000/svg}"


def cells(text):
    return sum(2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in text)
def boxes(path):
    root = ET.parse(path).getroot()
    labels, marks, heads = [], [], []
    def walk(node, where):
        cls = node.get("class")
        here = where or (cls in ("lane", "instants", "flows") and cls)
        if node.tag == ns + "text" and here in ("lane", "instants"):
            size = 12 if node.get("class") == "label" else 10
            text = "".join(node.itertext())
            x, y = float(node.get("x")), float(node.get("y"))
            if x < 150: return  # a lane's name, beside the plot
            w = cells(text) * (6.2 if size == 10 else 7.4)
            if node.get("text-anchor") == "end": x -= w
            labels.append((x, y - size * 0.75, x + w, y + 1, text))
        elif here == "instants" and node.tag in (ns + "rect", ns + "circle", ns + "path") and node.get("fill-opacity") is None:
            if node.tag == ns + "rect":
                x, y, w, h = (float(node.get(k)) for k in ("x", "y", "width", "height"))
                marks.append((x, y, x + w, y + h, "rect"))
            elif node.tag == ns + "circle":
                cx, cy, r = (float(node.get(k)) for k in ("cx", "cy", "r"))
                marks.append((cx - r, cy - r, cx + r, cy + r, "circle"))
            else:
                nums = [float(n) for n in re.findall(r"-?\d+(?:\.\d+)?", node.get("d"))]
                xs, ys = nums[0::2], nums[1::2]
                if len(xs) > 1: marks.append((min(xs), min(ys), max(xs), max(ys), "path"))
        elif here == "flows" and node.tag == ns + "path":
            nums = [float(n) for n in re.findall(r"-?\d+(?:\.\d+)?", node.get("d"))]
            x2, y2 = nums[-2], nums[-1]
            heads.append((x2 - 6, y2 - 3, x2, y2 + 3, "arrowhead"))
        for child in node:
            walk(child, here)
    walk(root, None)
    return labels, marks, heads
def overlap(a, b):
    return a[0] < b[2] - 0.5 and b[0] < a[2] - 0.5 and a[1] < b[3] - 0.5 and b[1] < a[3] - 0.5
bad = 0
for path in sys.argv[1:]:
    labels, marks, heads = boxes(path)
    found = []
    for i, a in enumerate(labels):
        for b in labels[i + 1:] + marks + heads:
            if overlap(a, b): found.append((a[4], b[4], round(a[0]), round(a[1])))
    print(f"{path}: {len(labels)} labels, {len(marks)} marks, {len(heads)} arrowheads, {len(found)} overlaps", found[:6])
    bad += len(found)
sys.exit(1 if bad else 0)
