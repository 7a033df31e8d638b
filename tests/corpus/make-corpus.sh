#!/usr/bin/env bash
# make-corpus: writes the hostile-input files the corpus test puts in place of the demo's
# data files. Needs ImageMagick; run from anywhere, writes beside this script.
set -euo pipefail
cd "$(dirname "$0")"

# A small colourful picture to derive the images from.
convert -size 16x8 gradient:red-blue -depth 8 PNG24:source.png

: >empty.png
printf 'This is a text file, not a picture.\n' >text.png
head -c 100 source.png >truncated.png
# Flip one byte inside the first IDAT chunk's data, so its CRC no longer matches.
cp source.png corrupt-chunk.png
idat=$(grep -abo IDAT source.png | head -n 1 | cut -d: -f1)
printf '\xff' | dd of=corrupt-chunk.png bs=1 seek=$((idat + 10)) conv=notrunc status=none
convert source.png -colorspace Gray -define png:color-type=0 grey.png
convert source.png -colorspace Gray -alpha set -channel A -evaluate set 50% \
    -define png:color-type=4 grey-alpha.png
convert source.png -define png:bit-depth=16 -define png:color-type=2 PNG48:rgb-16bit.png
convert source.png -interlace PNG PNG24:interlaced.png
convert -size 1x1 xc:'#3366cc' PNG24:one-pixel.png
convert source.png -quality 90 JPEG:jpeg-named.png
rm source.png
# A 2x2 32-bit BMP whose header gives red, green and blue masks and no alpha mask.
{
    printf 'BM\x52\x00\x00\x00\x00\x00\x00\x00\x42\x00\x00\x00'            # file header
    printf '\x28\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x01\x00\x20\x00' # 2x2, 32 bpp
    printf '\x03\x00\x00\x00\x10\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00' # bit fields
    printf '\x00\x00\x00\x00\x00\x00\x00\x00'
    printf '\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00\x00'                 # R, G, B masks
    printf '\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00' # pixels
} >no-alpha-mask.png
