#!/usr/bin/env python3
# make-slow-decodes: writes the corpus's two small files that cost far more to decode than
# any header says: no look before decoding can bound them, and a quit must end their load.
# Run from anywhere after changing it; writes beside this script.
import os
import struct

os.chdir(os.path.dirname(os.path.abspath(__file__)))

# 4096 x 4096, a size any driver holds, drawn as 500 wide rings over the whole picture:
# SDL_image's rasteriser fills each shape's bounding box line by line, tens of seconds in all.
rings = "".join(
    '<circle cx="2048" cy="2048" r="%d" fill="none" stroke="#%06x" stroke-width="64"/>\n'
    % (1000 + 2 * i, (i * 2654435761) & 0xFFFFFF)
    for i in range(500)
)
with open("slow-to-render.svg", "w") as file:
    file.write('<svg xmlns="http://www.w3.org/2000/svg" width="4096" height="4096">\n')
    file.write(rings + "</svg>\n")


def segment(marker, payload):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload


# A progressive JPEG of 8192 x 8192 in three components, each AC coefficient of each sent
# in a first scan and 13 refinements: 2,647 scans with no data, which libjpeg reads as zeros
# (all blocks empty), each a pass over a million blocks.
SIDE = 8192
quantisation = segment(0xDB, b"\x00" + bytes([1] * 64))
components = b"\x01\x11\x00\x02\x11\x00\x03\x11\x00"  # ids 1, 2, 3, none subsampled
frame = segment(0xC2, struct.pack(">BHHB", 8, SIDE, SIDE, 3) + components)
# One one-bit code in each table, so that a run of zero bits decodes: a DC difference of 0,
# and the longest run of empty blocks.
dc_table = segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
ac_table = segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\xe0")


def scan(components, start, end, high, low):
    selectors = b"".join(bytes([c, 0x00]) for c in components)
    bands = bytes([start, end, high << 4 | low])
    return segment(0xDA, bytes([len(components)]) + selectors + bands)


scans = [scan([1, 2, 3], 0, 0, 0, 0)]
for component in (1, 2, 3):
    for coefficient in range(1, 64):
        scans.append(scan([component], coefficient, coefficient, 0, 13))
        for bit in range(13, 0, -1):
            scans.append(scan([component], coefficient, coefficient, bit, bit - 1))
with open("thousands-of-scans.jpg", "wb") as file:
    tables = quantisation + frame + dc_table + ac_table
    file.write(b"\xff\xd8" + tables + b"".join(scans) + b"\xff\xd9")
