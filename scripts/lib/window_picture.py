#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that an X server's screen shows a picture: window_picture.py
SCREEN.xwd EXPECTED.png. SCREEN.xwd is the whole screen as `xwd -root`
dumps it (24-bit colour, a black background); EXPECTED.png a picture of the
program's screen, as its --final-shot or a script's `shot` writes it. What is
drawn (everything not black) must be the same, dot for dot, wherever on the
screen the window stands. Exit status 0 when it is, 1 (saying how it is
not) otherwise."""
import struct
import sys
import zlib


def read_xwd(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _, pixmap_format, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    masks = fields[14:17]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32) or depth < 24:
        raise SystemExit("%s: not a 24-bit ZPixmap dump (format %d, depth %d, %d bits a dot)"
                         % (path, pixmap_format, depth, bits_per_pixel))
    start = header_size + ncolors * 12
    size = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * size]
        values = [int.from_bytes(line[x * size:(x + 1) * size], order) for x in range(width)]
        rows.append([tuple((v & m) >> ((m & -m).bit_length() - 1) for m in masks) for v in values])
    return rows


def read_png(path):
    """An 8-bit RGB or RGBA picture without interlacing, as the program writes them."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s: not a PNG file" % path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, bit_depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if bit_depth != 8 or channels is None or interlace:
        raise SystemExit("%s: only 8-bit RGB or RGBA pictures without interlacing are read here" % path)
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return rows


def drawn(rows):
    """The smallest box holding every dot that is not black, as its rows."""
    ys = [y for y, row in enumerate(rows) if any(dot != (0, 0, 0) for dot in row)]
    if not ys:
        return []
    xs = [x for row in rows for x, dot in enumerate(row) if dot != (0, 0, 0)]
    left, right = min(xs), max(xs)
    return [row[left:right + 1] for row in rows[ys[0]:ys[-1] + 1]]


def main():
    screen, expected = drawn(read_xwd(sys.argv[1])), drawn(read_png(sys.argv[2]))
    if not screen:
        print("the screen shows nothing")
        return 1
    if screen != expected:
        differ = sum(a != b for ra, rb in zip(screen, expected) for a, b in zip(ra, rb))
        print("the screen shows %d x %d dots drawn, the picture %d x %d; %d of the dots they share differ"
              % (len(screen[0]), len(screen), len(expected[0]), len(expected), differ))
        return 1
    print("the screen shows the picture, dot for dot (%d x %d drawn)" % (len(screen[0]), len(screen)))
    return 0


sys.exit(main())
