"""pictures: the image files the browser tests write and the screenshots they read, through
ImageMagick's convert, which the suite has for its corpus and screenshots (the quadrant
picture is the desktop's, from tests/write_quadrants), and pictures of one colour written
here, for sides beyond the 16384 pixels Debian's ImageMagick policy lets convert make. A
picture read is (width, height, rows), each row a bytes object of R, G, B triples."""

import re
import struct
import subprocess
import zlib

# A bound on one conversion, there only to stop a hang.
HANG_GUARD = 120


def convert(arguments, data=None):
    """What ImageMagick's convert writes to its standard output, given `arguments` (and
    `data` on its standard input)."""
    return subprocess.run(["convert", *arguments], input=data, stdout=subprocess.PIPE,
                          check=True, timeout=HANG_GUARD).stdout


def write_png(path, width, height, rgb):
    """Writes a PNG file of `width` × `height` pixels of the colour `rgb`, 8-bit RGB."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data))
    row = b"\0" + bytes(rgb) * width  # each row filtered by None
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" +
                   chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                   chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def write_ppm(path, width, height, rgb):
    """Writes a binary PPM file of `width` × `height` pixels of the colour `rgb`."""
    with open(path, "wb") as file:
        file.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb) * (width * height))


def with_exif_orientation(jpeg, orientation):
    """The JPEG file's bytes with an Exif segment first that gives its orientation (1 to 8, as
    a camera writes it), and nothing else."""
    entry = struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0)  # a SHORT, in the entry
    tiff = b"MM\0*" + struct.pack(">I", 8) + struct.pack(">H", 1) + entry + b"\0" * 4
    segment = b"Exif\0\0" + tiff
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(segment) + 2) + segment + jpeg[2:]


def decode(data):
    """The picture of an image file's bytes (a screenshot), alpha dropped."""
    ppm = convert(["-", "-depth", "8", "-alpha", "off", "ppm:-"], data)
    # P6, the width, the height and the largest value, the last followed by one blank.
    header = re.match(rb"P6\s+([0-9]+)\s+([0-9]+)\s+255\s", ppm)
    width, height, at = int(header.group(1)), int(header.group(2)), header.end()
    stride = width * 3
    return width, height, [ppm[at + y * stride:at + (y + 1) * stride] for y in range(height)]


def pixel(picture, x, y):
    """The (r, g, b) of one pixel of a picture."""
    row = picture[2][y]
    return tuple(row[3 * x:3 * x + 3])
