#!/usr/bin/env python3
# make-corpus: writes the loader's regression corpus: one small file for each kind of image
# file that once hung, crashed or cost gigabytes. Run from this folder after changing it.
# The files named *-found-* and xcf-loops.xcf are not made here: scripts/fuzz.sh found them.
import struct
import zlib


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, *chunks):
    ihdr = png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    return b"\x89PNG\r\n\x1a\n" + ihdr + b"".join(chunks)


def bmp(width, height, bits=24):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + 16, 0, 0, 54) + info + bytes(16)


def write(name, data):
    with open(name, "wb") as file:
        file.write(data)


# Cut short after an ancillary chunk whose data reads as its own header: SDL_image 2.6 left
# libpng's buffers as they were at the end of the file, and libpng read that chunk for ever.
write("truncated-after-bkgd.png", png(4, 4, png_chunk(b"bKGD", b"\0\0\0\6bK")))
# Cut short inside the image data.
rows = b"".join(b"\0" + bytes(12) for _ in range(4))
write("truncated-in-idat.png", png(4, 4, png_chunk(b"IDAT", zlib.compress(rows))[:20]))
# Small files that declare 30000 x 30000.
write("huge-declared.png",
      png(30000, 30000, png_chunk(b"IDAT", zlib.compress(bytes(4 * 90001))),
          png_chunk(b"IEND", b"")))
write("huge-declared.bmp", bmp(30000, 30000))
# 2 x 285212674: a side Mesa 22 aborts on instead of refusing it.
write("side-beyond-mesa.bmp", bmp(2, 285212674))
# Just above llvmpipe's largest side, in rows of no data.
write("wider-than-the-driver.bmp", bmp(16385, 1))
# A baseline JPEG's frame header claiming 30000 x 30000, its data a few bytes.
sof = b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, 30000, 30000, 1) + b"\x01\x11\x00"
dqt = b"\xff\xdb" + struct.pack(">HB", 67, 0) + bytes([1] * 64)
dht = b"\xff\xc4" + struct.pack(">HB", 20, 0) + bytes([1] + [0] * 15) + b"\x00"
sos = b"\xff\xda" + struct.pack(">HB", 8, 1) + b"\x01\x00\x00\x3f\x00"
write("huge-declared.jpg", b"\xff\xd8" + dqt + sof + dht + sos + bytes(16) + b"\xff\xd9")
# XPM pixels of a colour it never defined: SDL_image 2.6 read through a null pointer.
write("undefined-colour.xpm",
      b'/* XPM */\nstatic char *x[] = {\n"2 1 1 1",\n"a c #ff0000",\n"ab"\n};\n')
# XPM with a colour line cut short: read past its buffer.
write("short-colour-line.xpm", b'/* XPM */\nstatic char *x[] = {\n"1 1 1 1",\n"a')
# A GIF whose image data runs off the end of its table.
write("broken.gif", b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
      b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\xff\xff\x00;")
# SVG that does not parse.
write("unparsable.svg", b"<svg width='10' height='10'><path d='M 0 0 L")
# GIMP's format, declaring 30000 x 30000 with no layers: SDL_image 2.6 allocated it first.
# (Its reader also loops for seconds on some broken files, as xcf-loops.xcf, found by the
# fuzzer, shows.)
write("huge-declared.xcf", b"gimp xcf file\0" + struct.pack(">III", 30000, 30000, 0) + bytes(16))
