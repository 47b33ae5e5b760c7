#!/usr/bin/env python3
"""Renders the mode control panel's generated bitmaps as enlarged PNG previews.

    preview.py RESOURCE_DIR OUT_DIR [SCALE]

Writes face.png, overlay.png, images.png (every small bitmap side by side),
and panel_*.png: the face with the switch, the knobs and the lights pasted at
their element positions in a few states, with and without the mouse areas and
the readout boxes outlined. Uses only the standard library.
"""
import os
import struct
import sys
import zlib


def read_bmp(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    assert bits == 8 and compression == 0, path
    palette = [(data[54 + 4 * i + 2], data[54 + 4 * i + 1], data[54 + 4 * i]) for i in range(256)]
    stride = (width + 3) & ~3
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * stride
        rows.append([palette[i] for i in data[start:start + width]])
    return rows


def write_png(path, rows, scale):
    height, width = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        line = bytearray([0])
        for pixel in row:
            line += bytes(pixel) * scale
        for _ in range(scale):
            raw += line
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width * scale, height * scale, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def paste(target, image, x, y):
    """Draws image over target the way the Transparent flag does: black stays undrawn."""
    for row, line in enumerate(image):
        for column, pixel in enumerate(line):
            if pixel != (0, 0, 0):
                target[y + row][x + column] = pixel


def outline(target, box, colour):
    x, y, w, h = box
    for column in range(x, x + w):
        for row in (y, y + h - 1):
            if 0 <= row < len(target) and 0 <= column < len(target[0]):
                target[row][column] = colour
    for row in range(y, y + h):
        for column in (x, x + w - 1):
            if 0 <= row < len(target) and 0 <= column < len(target[0]):
                target[row][column] = colour


LIGHTS = {  # element label: position
    "CMD": (502, 13), "HDG HOLD": (272, 65), "ALT HOLD": (416, 65), "SPD": (140, 65), "MCH": (230, 65),
    "V/S": (369, 65), "APP": (467, 65), "NAV": (230, 2), "BC": (230, 33), "TOGA": (140, 33), "Y/D": (565, 13),
    "LVL": (534, 13), "ATT": (467, 2), "LOC": (467, 33), "RTE": (0, 61), "INT": (26, 61), "VOR": (52, 61),
    "NDB": (78, 61), "APT": (104, 61),
}
WINDOWS = [(271, 13, 30, 16), (405, 13, 50, 16), (182, 13, 30, 16), (325, 13, 50, 16), (41, 4, 30, 16)]
AREAS = [
    (262, 0, 47, 28), (283, 32, 20, 20), (263, 32, 20, 20), (396, 0, 65, 28), (428, 32, 20, 20), (408, 32, 20, 20),
    (34, 2, 44, 18), (116, 2, 15, 22), (101, 2, 15, 22), (172, 0, 48, 28), (198, 55, 20, 20), (178, 55, 20, 20),
    (177, 47, 12, 12), (320, 0, 59, 28), (341, 59, 15, 22), (341, 37, 15, 22), (502, 13, 26, 26), (520, 70, 59, 13),
    (272, 65, 26, 26), (416, 65, 26, 26), (140, 65, 26, 26), (230, 65, 26, 26), (369, 65, 26, 26), (230, 2, 26, 26),
    (230, 33, 26, 26), (147, 5, 11, 25), (140, 33, 26, 26), (565, 13, 26, 13), (565, 26, 26, 13), (534, 13, 26, 26),
    (467, 2, 26, 26), (467, 65, 26, 26), (467, 33, 26, 26), (18, 21, 25, 13), (0, 29, 18, 21), (43, 29, 12, 21),
    (1, 75, 23, 15), (27, 75, 23, 15), (53, 75, 23, 15), (79, 75, 23, 15), (105, 75, 23, 15), (82, 29, 30, 21),
    (58, 29, 24, 21),
]


def main():
    source, out = sys.argv[1], sys.argv[2]
    scale = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    os.makedirs(out, exist_ok=True)
    bmp = {int(name[:-4]): read_bmp(os.path.join(source, name)) for name in os.listdir(source) if name.endswith(".bmp")}
    face = bmp[1000]
    write_png(os.path.join(out, "face.png"), face, scale)
    write_png(os.path.join(out, "overlay.png"), bmp[1500], scale)

    small = [bmp[i] for i in sorted(bmp) if i >= 2000]
    sheet_width = sum(len(image[0]) + 4 for image in small) + 4
    sheet = [[(60, 60, 60)] * sheet_width for _ in range(33)]
    x = 4
    for image in small:
        for row, line in enumerate(image):
            sheet[4 + row][x:x + len(line)] = line
        x += len(image[0]) + 4
    write_png(os.path.join(out, "images.png"), sheet, scale * 2)

    states = {
        # name: (A/T image, range image index, map mode image index, light images by label)
        "dark": (2003, 0, 0, {}),
        "lit": (2000, 3, 1, {name: 2010 for name in LIGHTS}),
        "mixed": (2000, 6, 2, {"CMD": 2010, "HDG HOLD": 2010, "NAV": 2016, "LOC": 2016, "APP": 2016, "SPD": 2010,
                               "RTE": 2010, "VOR": 2010, "APT": 2010}),
    }
    for name, (switch, range_index, map_index, lit) in states.items():
        panel = [list(row) for row in face]
        paste(panel, bmp[switch], 147, 5)
        paste(panel, bmp[2100 + 3 * range_index], 69, 37)
        paste(panel, bmp[2200 + 3 * map_index], 16, 36)
        for label, (lx, ly) in LIGHTS.items():
            paste(panel, bmp[lit.get(label, 2013)], lx, ly)
        paste(panel, bmp[1500], 0, 0)
        write_png(os.path.join(out, "panel_%s.png" % name), panel, scale)
        if name == "mixed":
            for box in AREAS:
                outline(panel, box, (0, 255, 255))
            for box in WINDOWS:
                outline(panel, box, (255, 0, 255))
            write_png(os.path.join(out, "panel_areas.png"), panel, scale)
    for index in range(7):
        panel = [list(row) for row in face]
        paste(panel, bmp[2100 + 3 * index], 69, 37)
        paste(panel, bmp[2200 + 3 * (index % 3)], 16, 36)
        crop = [row[0:133] for row in panel[20:66]]
        write_png(os.path.join(out, "knobs_%d.png" % index), crop, scale * 2)


if __name__ == "__main__":
    main()
