#!/usr/bin/env bash
# make-formats: writes the small real files, one or more per format the header reader knows,
# on which tests/format_test.cpp holds the size each header declares against the size
# SDL_image decodes. Each is written by a real encoder where Debian has one; the few with
# none are written byte by byte below, and say so. Each has its own odd, unequal size, so a
# width read as a height shows. The same script writes the same bytes. Run from anywhere
# after changing it, and commit the files.
# Needs: apt-get install netpbm imagemagick libjpeg-turbo-progs libtiff-tools webp icoutils
# Usage: tests/formats/make-formats.sh
set -euo pipefail
cd "$(dirname "$0")"
for tool in pnmtopng ppmtobmp convert cjpeg tiffcp cwebp icotool; do
    command -v "$tool" >/dev/null ||
        { echo "make-formats: $tool is missing (see the Needs line at the top)" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A picture of w x h pixels, each a different colour, as a plain PPM.
picture() {
    local w=$1 h=$2 x y
    echo "P3 $w $h 255"
    for ((y = 0; y < h; y++)); do
        for ((x = 0; x < w; x++)); do
            echo "$((x * 50 % 256)) $((y * 80 % 256)) $(((x + y) * 30 % 256))"
        done
    done
}
picture 5 3 >"$scratch/5x3.ppm"
picture 7 2 >"$scratch/7x2.ppm"
picture 3 5 >"$scratch/3x5.ppm"
picture 9 4 >"$scratch/9x4.ppm"
picture 6 11 >"$scratch/6x11.ppm"
pnmtopng "$scratch/5x3.ppm" >"$scratch/5x3.png"
pnmtopng "$scratch/3x5.ppm" >"$scratch/3x5.png"

# BMP: Windows' information header, OS/2's (16-bit sizes) and version 5's.
ppmtobmp -windows "$scratch/5x3.ppm" >bmp-windows.bmp 2>/dev/null
ppmtobmp -os2 "$scratch/7x2.ppm" >bmp-os2.bmp 2>/dev/null
convert "$scratch/3x5.ppm" BMP:bmp-v5.bmp
# An icon and a cursor of bitmaps (not PNGs); icotool's and ImageMagick's.
icotool -c -o icon-icotool.ico "$scratch/5x3.png"
icotool -c --cursor -X 1 -Y 1 -o cursor-icotool.cur "$scratch/3x5.png"
convert "$scratch/7x2.ppm" ICO:icon-imagemagick.ico
# JPEG: baseline, progressive (another start-of-frame) and ImageMagick's, with more segments.
cjpeg -quality 90 "$scratch/5x3.ppm" >jpeg-baseline.jpg
cjpeg -progressive "$scratch/3x5.ppm" >jpeg-progressive.jpg
convert "$scratch/9x4.ppm" -set comment "made for the tests" JPEG:jpeg-imagemagick.jpg
# IFF ILBM, planar and 24-bit.
ppmtoilbm "$scratch/5x3.ppm" >ilbm-planar.lbm 2>/dev/null
ppmtoilbm -24force "$scratch/6x11.ppm" >ilbm-24bit.lbm 2>/dev/null
# PCX: paletted and 24-bit.
ppmtopcx "$scratch/5x3.ppm" >pcx-paletted.pcx 2>/dev/null
ppmtopcx -24bit "$scratch/3x5.ppm" >pcx-24bit.pcx 2>/dev/null
# PNG: plain, interlaced and ImageMagick's.
cp "$scratch/5x3.png" png-plain.png
pnmtopng -interlace "$scratch/7x2.ppm" >png-interlaced.png
convert "$scratch/9x4.ppm" -define png:exclude-chunks=date,time PNG:png-imagemagick.png
# PBM, PGM and PPM, in text and in binary.
ppmtopgm "$scratch/5x3.ppm" | pgmtopbm -threshold | pnmtoplainpnm >pnm-plain.pbm
ppmtopgm "$scratch/7x2.ppm" | pnmtoplainpnm >pnm-plain.pgm
pnmtoplainpnm "$scratch/3x5.ppm" >pnm-plain.ppm
ppmtopgm "$scratch/9x4.ppm" | pgmtopbm -threshold >pnm-raw.pbm
ppmtopgm "$scratch/6x11.ppm" >pnm-raw.pgm
ppmtoppm <"$scratch/5x3.ppm" >pnm-raw.ppm
# TIFF: little-endian, big-endian (tiffcp -B) and LZW-compressed.
pnmtotiff <"$scratch/5x3.ppm" >"$scratch/5x3.tif" 2>/dev/null
tiffcp -L "$scratch/5x3.tif" tiff-little.tif
tiffcp -B "$scratch/5x3.tif" tiff-big.tif
convert "$scratch/3x5.ppm" -compress LZW TIFF:tiff-lzw.tif
# WebP: lossy (VP8), lossless (VP8L), and lossy with alpha, which is extended (VP8X).
cwebp -quiet "$scratch/5x3.png" -o webp-lossy.webp
cwebp -quiet -lossless "$scratch/3x5.png" -o webp-lossless.webp
convert "$scratch/7x2.ppm" -alpha set -channel A -evaluate set 50% "$scratch/7x2-alpha.png"
cwebp -quiet "$scratch/7x2-alpha.png" -o webp-extended.webp
# TGA: netpbm's plain one and ImageMagick's run-length one; no signature, taken by name.
pamtotga "$scratch/5x3.ppm" >tga-plain.tga 2>/dev/null
convert "$scratch/3x5.ppm" -compress RLE TGA:tga-rle.tga

# SVG is text, written by hand: a size in pixels, one in other units, one from a viewBox.
cat >svg-pixels.svg <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="5" height="3">
  <rect x="0" y="0" width="5" height="3" fill="#3a7"/>
</svg>
EOF
cat >svg-points.svg <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="6pt" height="3pt">
  <circle cx="4" cy="2" r="2" fill="#a37"/>
</svg>
EOF
cat >svg-viewbox.svg <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 3 7">
  <rect width="3" height="7" fill="#37a"/>
</svg>
EOF

# The formats no Debian encoder writes, byte by byte.
# IFF PBM (Deluxe Paint's chunky IFF): a bitmap header, a palette and one 8-bit index a
# pixel, uncompressed, each line padded to a multiple of 16.
{
    bmhd='\000\007\000\003\000\000\000\000\010\000\000\000\000\000\001\001\000\007\000\003'
    line='\000\001\002\003\002\001\000'"$(printf '\\000%.0s' {1..9})"
    body=$line$line$line
    cmap='\000\000\000\377\000\000\000\377\000\000\000\377'
    printf 'FORM\000\000\000\154PBM BMHD\000\000\000\024'"$bmhd"
    printf 'CMAP\000\000\000\014'"$cmap"
    printf 'BODY\000\000\000\060'"$body"
} >iff-pbm.lbm
# An XV thumbnail (xv's own .xvpics files): a text header, then one 3-3-2 byte a pixel.
{
    printf 'P7 332\n#IMGINFO:9x4 RGB\n#END_OF_COMMENTS\n9 4 255\n'
    head -c 36 /dev/zero | tr '\0' '\045'
} >xv-thumbnail.xv
# QOI: the header, then each pixel as a QOI_OP_RGB chunk, then the end marker.
{
    printf 'qoif\000\000\000\005\000\000\000\003\003\000'
    for ((i = 0; i < 15; i++)); do printf '\376\%03o\100\040' $((i * 16)); done
    printf '\000\000\000\000\000\000\000\001'
} >qoi-rgb.qoi
echo "make-formats: wrote $(find . -type f ! -name make-formats.sh | wc -l) files"
