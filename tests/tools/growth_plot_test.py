#!/usr/bin/env python3
"""kestrel-check --plot, as a browser would show it: an invented star of two
species, each with its widths on one curve of growth but a few planted bad
ones, in a table whose name needs escaping. The SVG must be well-formed XML
whose outliers are those of the findings, each marked and labelled with its
table line; rendered by a real SVG renderer (rsvg-convert) it must draw
something other than the background at each outlier.

    growth_plot_test.py --check KESTREL_CHECK --rules RULES_JSON

Skips (status 77), saying why, without rsvg-convert (Debian package
librsvg2-bin: tools/install-test-packages).
"""

import argparse
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"


def record(fields, values):
    """A catalogue record built from the layout's fields."""
    text = ""
    for f in fields:
        width = f["last"] - f["first"] + 1
        value = values.get(f["name"], 0 if f["kind"] in ("real", "integer") else "")
        if f["kind"] == "real":
            text += f"{value:{width}.{f['decimals']}f}"
        elif f["kind"] == "integer":
            text += f"{value:{width}d}"
        else:
            text += f"{value:<{width}}"[:width]
    return text


def invented_width(gflog, wavelength, chi):
    """log(W/λ) = x - 4 for weak lines, saturating at -4.6."""
    x = gflog + math.log10(wavelength) - 1.008 * chi
    reduced = -math.log10(10 ** -(x - 4.0) + 10**4.6)
    return 10**reduced * wavelength * 1000


def species(code, first, count):
    lines = []
    for k in range(count):
        wl = first + 2.5 * k
        x = -1.5 + 3.0 * k / (count - 1)
        chi = 1.5 + 1.5 * math.fmod(0.61 * k + 0.2, 1.0)
        gflog = round(x - math.log10(wl) + 1.008 * chi, 3)
        e = chi * 8065.543937
        values = {"WL": wl, "GFLOG": gflog, "CODE": code, "E": e, "XJ": 2.0,
                  "EP": e + 20000, "XJP": 3.0, "LABEL": "a5D", "LABELP": "z5F"}
        lines.append((values, invented_width(gflog, wl, chi)))
    return lines


def png_pixels(path):
    """The RGBA pixels of a PNG file (8-bit RGBA or RGB, not interlaced)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    at = 8
    idat = b""
    width = height = None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row)
        previous = row

    def pixel(x, y):
        row = rows[y]
        values = tuple(row[x * channels:(x + 1) * channels])
        return values if channels == 4 else values + (255,)

    return width, height, pixel


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--rules", required=True)
    args = parser.parse_args()
    renderer = shutil.which("rsvg-convert")
    if renderer is None:
        print("skipped: rsvg-convert missing (Debian package librsvg2-bin: "
              "tools/install-test-packages)")
        return 77
    with open(args.rules) as f:
        fields = json.load(f)["fields"]

    lines = species(26.00, 610.0, 12) + species(22.00, 650.0, 12)
    planted = {9: 10.0, 22: 3.0, 2: 0.1}  # table line: factor
    table = "AVER\n"
    for k, (values, width) in enumerate(lines):
        width *= planted.get(k + 2, 1.0)
        table += f"{values['WL']:.2f} {width:.2f} {values['CODE']:.2f}\n"

    failures = []
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "fort.17"), "w") as f:
            f.write("".join(record(fields, values) + "\n" for values, _ in lines))
        name = "star & <sun>.txt"
        with open(os.path.join(work, name), "w") as f:
            f.write(table)
        # An earlier picture is replaced whole.
        with open(os.path.join(work, "cog.svg"), "w") as f:
            f.write("an earlier picture\n")
        run = subprocess.run([args.check, "--format=json", "--lines", name, "--plot", "cog.svg"],
                             cwd=work, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        outliers = {}
        for line in run.stdout.splitlines():
            finding = json.loads(line)
            if finding.get("kind") == "width-outlier":
                outliers[finding["line"]] = finding
        if sorted(outliers) != sorted(planted):
            failures.append(f"the findings' outliers are lines {sorted(outliers)}, "
                            f"not the planted {sorted(planted)}")
        leftovers = [n for n in os.listdir(work) if n.startswith(".")]
        if leftovers:
            failures.append(f"files left beside: {leftovers}")

        svg_path = os.path.join(work, "cog.svg")
        tree = ET.parse(svg_path)  # well-formed XML, or an exception
        root = tree.getroot()
        title = root.find(SVG + "title")
        if title is None or title.text != "Curves of growth: " + name:
            failures.append(f"the title is {None if title is None else title.text!r}")
        panels = root.findall(SVG + "g[@class='species']")
        if len(panels) != 2:
            failures.append(f"{len(panels)} panels, not 2")
        marked = {}
        for panel in panels:
            if panel.find(SVG + "polyline[@class='curve']") is None:
                failures.append("a panel without its curve")
            for group in panel.findall(SVG + "g[@class='outlier']"):
                circle = group.find(SVG + "circle")
                label = group.find(SVG + "text[@class='label']")
                tip = group.find(SVG + "title")
                line = int(label.text.removeprefix("line "))
                marked[line] = (float(circle.get("cx")), float(circle.get("cy")))
                if not tip.text.startswith(name + ":" + str(line) + ": "):
                    failures.append(f"the outlier of line {line} is told {tip.text!r}")
        if sorted(marked) != sorted(planted):
            failures.append(f"the picture marks lines {sorted(marked)}, not {sorted(planted)}")
        points = len(root.findall(f".//{SVG}circle"))
        if points != len(lines):
            failures.append(f"{points} points drawn for {len(lines)} lines")

        png = os.path.join(work, "cog.png")
        rendered = subprocess.run([renderer, "--format=png", "--output", png, svg_path],
                                  capture_output=True, text=True)
        if rendered.returncode != 0:
            failures.append(f"rsvg-convert exits {rendered.returncode}: {rendered.stderr}")
        else:
            width, height, pixel = png_pixels(png)
            if (width, height) != (int(root.get("width")), int(root.get("height"))):
                failures.append(f"rendered {width}x{height}")
            background = pixel(2, height - 2)
            if background[:3] != (255, 255, 255):
                failures.append(f"the background is {background}")
            for line, (x, y) in sorted(marked.items()):
                at = pixel(int(round(x)), int(round(y)))
                if at == background:
                    failures.append(f"nothing is drawn at the outlier of line {line} ({x}, {y})")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
