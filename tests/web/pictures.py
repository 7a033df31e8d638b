"""pictures: the few image files the browser tests read and write, with Python's standard
library alone: 8-bit PNG (what Chromium's screenshots are, and the fixtures) and 24-bit BMP.
A picture is (width, height, rows), each row a bytes object of R, G, B triples."""

import struct
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data)))


def encode_png(width, height, rows, channels=3):
    """A PNG of 8-bit RGB (channels 3) or RGBA (4) rows, unfiltered."""
    colour_type = {3: 2, 4: 6}[channels]
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return (PNG_SIGNATURE + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(raw)) +
            _chunk(b"IEND", b""))


def encode_bmp(width, height, rows):
    """A 24-bit BMP of RGB rows: stored bottom row first, each pixel blue, green, red."""
    pitch = (width * 3 + 3) // 4 * 4
    pixels = b"".join(
        b"".join(bytes((row[i + 2], row[i + 1], row[i])) for i in range(0, width * 3, 3))
        .ljust(pitch, b"\0") for row in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0,
                       0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def _unfilter(kind, line, previous, bpp):
    out = bytearray(line)
    for i, byte in enumerate(line):
        left = out[i - bpp] if i >= bpp else 0
        up = previous[i]
        upper_left = previous[i - bpp] if i >= bpp else 0
        if kind == 1:
            predictor = left
        elif kind == 2:
            predictor = up
        elif kind == 3:
            predictor = (left + up) // 2
        elif kind == 4:
            estimate = left + up - upper_left
            pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - upper_left)
            predictor = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
        else:
            predictor = 0
        out[i] = (byte + predictor) & 0xFF
    return bytes(out)


def decode_png(data):
    """An 8-bit, non-interlaced RGB or RGBA PNG as an RGB picture (alpha dropped)."""
    if not data.startswith(PNG_SIGNATURE):
        raise ValueError("not a PNG")
    at, idat, header = len(PNG_SIGNATURE), b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace:
        raise ValueError("a PNG this reader does not know: %r" % (header,))
    bpp = 3 if colour_type == 2 else 4
    raw, stride = zlib.decompress(idat), width * bpp
    rows, previous = [], bytes(stride)
    for y in range(height):
        start = y * (stride + 1)
        previous = _unfilter(raw[start], raw[start + 1:start + 1 + stride], previous, bpp)
        rows.append(previous if bpp == 3 else
                    bytes(b for i, b in enumerate(previous) if i % 4 != 3))
    return width, height, rows


def pixel(picture, x, y):
    """The (r, g, b) of one pixel of a picture."""
    row = picture[2][y]
    return tuple(row[3 * x:3 * x + 3])
