#!/usr/bin/env python3
"""make_icon: writes the Windows program's icon, the crate at the sizes Windows shows.

Usage: tools/make_icon.py PICTURE.png ICON.ico

Reads an 8-bit, non-interlaced RGB or RGBA PNG (data/crate1_diffuse.png) with the standard
library alone, so that the Windows build needs no image tool, and writes an .ico whose
images are 32-bit PNGs (as Windows Vista and later read them) at 256, 48, 32 and 16 pixels
a side, each an average of the picture's pixels that it covers.
"""
import struct
import sys
import zlib

SIZES = (256, 48, 32, 16)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def read_chunks(data):
    if not data.startswith(PNG_SIGNATURE):
        sys.exit("not a PNG file")
    at = len(PNG_SIGNATURE)
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = (abs(estimate - left), abs(estimate - up), abs(estimate - up_left))
    return (left, up, up_left)[distances.index(min(distances))]


def unfilter(raw, width, height, channels):
    """The rows of pixel bytes, each row's filter undone against the row above."""
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            predictor = (0, left, up, (left + up) // 2, paeth(left, up, up_left))[kind]
            line[i] = (line[i] + predictor) & 0xFF
        rows.append(line)
        previous = line
    return rows


def decode_png(data):
    """Width, height and rows of RGBA bytes."""
    header, compressed = None, b""
    for kind, body in read_chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit("only 8-bit, non-interlaced RGB or RGBA pictures are read")
    channels = 3 if colour == 2 else 4
    rows = unfilter(zlib.decompress(compressed), width, height, channels)
    if channels == 3:
        rows = [bytearray(b for i in range(width) for b in (*row[3 * i:3 * i + 3], 255))
                for row in rows]
    return width, height, rows


def scaled(width, height, rows, side):
    """The picture at side × side, each pixel the mean of the pixels its square covers."""
    out = []
    for y in range(side):
        top, bottom = y * height // side, max((y + 1) * height // side, y * height // side + 1)
        line = bytearray()
        for x in range(side):
            left, right = x * width // side, max((x + 1) * width // side, x * width // side + 1)
            count = (bottom - top) * (right - left)
            for channel in range(4):
                total = sum(rows[row][4 * column + channel]
                            for row in range(top, bottom) for column in range(left, right))
                line.append((total + count // 2) // count)
        out.append(line)
    return out


def encode_png(side, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body)))
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (PNG_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon(images):
    """The .ico file: its header, one entry per image (a side of 256 is written 0), the PNGs."""
    header = struct.pack("<HHH", 0, 1, len(images))
    entries, bodies = b"", b""
    offset = len(header) + 16 * len(images)
    for side, png in images:
        entries += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(png),
                               offset + len(bodies))
        bodies += png
    return header + entries + bodies


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2])
    with open(sys.argv[1], "rb") as picture:
        width, height, rows = decode_png(picture.read())
    images = [(side, encode_png(side, scaled(width, height, rows, side))) for side in SIZES]
    with open(sys.argv[2], "wb") as out:
        out.write(icon(images))


if __name__ == "__main__":
    main()
