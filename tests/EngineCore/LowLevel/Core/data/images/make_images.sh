#!/usr/bin/env bash
# Builds the image fixtures of the codec tests with ImageMagick and the libjpeg tools, and
# the expected pixels those tools decode. Run from anywhere; rewrites the files beside it.
#
# Sources (raw bytes, rows top first): small.rgb / small.rgba (13 x 7, with a flat area so
# run-length packets appear) and photo.rgb / photo.rgba (37 x 23, smooth with edges).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 - "$tmp" <<'PY'
import sys, math
out = sys.argv[1]
def picture(w, h, f, name):
    rgb, rgba = bytearray(), bytearray()
    for y in range(h):
        for x in range(w):
            r, g, b, a = f(x, y)
            rgb += bytes((r, g, b)); rgba += bytes((r, g, b, a))
    open(f"{name}.rgb", "wb").write(rgb)
    open(f"{name}.rgba", "wb").write(rgba)
    open(f"{out}/{name}.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rgb)
    open(f"{out}/{name}.pam", "wb").write(
        b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h) + rgba)
def small(x, y):
    if y < 3 and x < 6:
        return 200, 40, 90, 255
    return (x * 19 + y * 7) % 256, (y * 37) % 256, (x * x * 3 + y * 11) % 256, (x * 20 + y * 9) % 256
def photo(x, y):
    r = int(127 + 120 * math.sin(x / 5.0))
    g = int(127 + 120 * math.cos(y / 4.0))
    b = 230 if (x // 9 + y // 6) % 2 else 30
    a = min(255, x * 7 + y * 3)
    return r, g, b, a
picture(13, 7, small, "small")
picture(37, 23, photo, "photo")
PY

# TGA: raw and run-length, 24 and 32 bits, both origins. "-flip -orient BottomLeft" stores
# the picture bottom row first, as the origin bit says.
for bits in 24 32; do
  src=$tmp/small.ppm; [ $bits = 32 ] && src=$tmp/small.pam
  for c in None RLE; do
    name=$(echo $c | tr 'A-Z' 'a-z'); [ $name = none ] && name=raw
    convert "$src" -flip -orient BottomLeft -compress $c "tga${bits}_${name}_bottom.tga"
    convert "$src" -orient TopLeft -compress $c "tga${bits}_${name}_top.tga"
  done
done
# Every TGA must show the source picture in ImageMagick itself.
for f in tga24_*.tga; do cmp <(convert "$f" -auto-orient rgb:-) small.rgb; done
for f in tga32_*.tga; do cmp <(convert "$f" -auto-orient rgba:-) small.rgba; done

# BMP: 24-bit uncompressed (decoded), and run-length 8-bit and 32-bit ones (refused).
convert "$tmp/small.ppm" -type TrueColor BMP3:bmp24.bmp
convert "$tmp/small.ppm" -colors 8 -compress RLE BMP3:bmp_rle8.bmp
convert "$tmp/small.pam" BMP:bmp32.bmp
cmp <(convert bmp24.bmp rgb:-) small.rgb

# JPEG from cjpeg; the expected pixels are djpeg's.
cjpeg -quality 90 "$tmp/photo.ppm" > photo.jpg
cjpeg -quality 85 -progressive "$tmp/photo.ppm" > photo_progressive.jpg
cjpeg -quality 90 -grayscale "$tmp/photo.ppm" > photo_grey.jpg
convert "$tmp/photo.ppm" -colorspace CMYK -quality 90 photo_cmyk.jpg
for f in photo photo_progressive; do djpeg -ppm $f.jpg | tail -c $((37 * 23 * 3)) > ${f}_djpeg.rgb; done
djpeg -rgb -ppm photo_grey.jpg | tail -c $((37 * 23 * 3)) > photo_grey_djpeg.rgb

# DDS: uncompressed 24 and 32 bits; DXT1 from the opaque picture and DXT5 from the one
# with alpha, one level each. ImageMagick writes no DXT3, so dxt3.dds is dxt5.dds with its
# alpha blocks replaced by explicit 4-bit alpha of the source. The expected pixels are
# ImageMagick's decoding of each file.
convert "$tmp/small.ppm" -define dds:compression=none -define dds:mipmaps=0 dds_rgb.dds
convert "$tmp/small.pam" -define dds:compression=none -define dds:mipmaps=0 dds_rgba.dds
cmp <(convert dds_rgb.dds rgb:-) small.rgb
cmp <(convert dds_rgba.dds rgba:-) small.rgba
convert "$tmp/photo.ppm" -define dds:compression=dxt1 -define dds:mipmaps=0 dxt1.dds
convert "$tmp/photo.pam" -define dds:compression=dxt5 -define dds:mipmaps=0 dxt5.dds
python3 - <<'PY'
import struct
w, h = 37, 23
rgba = open("photo.rgba", "rb").read()
dds = bytearray(open("dxt5.dds", "rb").read())
assert dds[84:88] == b"DXT5"
dds[84:88] = b"DXT3"
block = 0
for by in range(0, h, 4):
    for bx in range(0, w, 4):
        alpha = 0
        for r in range(4):
            for c in range(4):
                x, y = min(bx + c, w - 1), min(by + r, h - 1)
                alpha |= (rgba[(y * w + x) * 4 + 3] >> 4) << (4 * (4 * r + c))
        offset = 128 + block * 16
        dds[offset:offset + 8] = struct.pack("<Q", alpha)
        block += 1
open("dxt3.dds", "wb").write(dds)
PY
convert dxt1.dds rgb:dxt1_magick.rgb
convert dxt3.dds rgba:dxt3_magick.rgba
convert dxt5.dds rgba:dxt5_magick.rgba
