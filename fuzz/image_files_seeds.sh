#!/usr/bin/env bash
# Writes the image-file fuzz target's real-size seeds into the folder named: one 300 x 400 picture in
# every format the target reads, made with netpbm and ImageMagick (CEL and FLIC files are put together
# here, as no packaged tool writes them). A seed whose tool is missing is left out.
set -uo pipefail
out=${1:?usage: image_files_seeds.sh FOLDER}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
width=300
height=400
convert=/usr/bin/convert  # ImageMagick by absolute path

# seed NAME COMMAND...: runs the command with its output going to the seed; drops the seed on failure.
seed() {
  local name=$1
  shift
  if ! "$@" >"$out/$name" 2>/dev/null || [ ! -s "$out/$name" ]; then
    rm -f "$out/$name"
    echo "image_files_seeds: $name not made" >&2
  fi
}

# Bytes and little-endian numbers (shell built-ins only: a fork for each byte is slow).
byte() {
  local escape
  printf -v escape '\\x%02x' $(($1 & 255))
  printf "$escape"
}
le16() { byte $1; byte $(($1 >> 8)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
zeros() { head -c "$1" /dev/zero; }
# 256 palette triples: grey levels of 0 to 255 shifted right by $1.
grey_palette() { for i in {0..255}; do byte $((i >> $1)); byte $((i >> $1)); byte $((i >> $1)); done; }

# The pictures: a plasma of many colours, the same in 256 and 16 colours, and in grey.
"$convert" -size ${width}x${height} -seed 7 plasma:fractal -blur 0x1 -depth 8 "$work/base.ppm" || exit 0
"$convert" "$work/base.ppm" +dither -colors 256 "$work/c256.ppm"
"$convert" "$work/base.ppm" +dither -colors 16 "$work/c16.ppm"
"$convert" "$work/base.ppm" -colorspace Gray "$work/grey.pgm"

seed true.tga ppmtotga -rgb -norle "$work/base.ppm"
seed true-rle.tga ppmtotga -rgb "$work/base.ppm"
seed mapped-rle.tga ppmtotga -cmap "$work/c256.ppm"
seed grey.tga ppmtotga -mono -norle "$work/grey.pgm"
seed alpha.tga "$convert" "$work/base.ppm" -alpha on -compress RLE tga:-
seed rle.sgi pnmtosgi -rle "$work/base.ppm"
seed verbatim.sgi pnmtosgi -verbatim "$work/grey.pgm"
seed 8bit.pcx ppmtopcx -8bit "$work/c256.ppm"
seed 4bit.pcx ppmtopcx -packed "$work/c16.ppm"
seed rgb-rle.psd "$convert" "$work/base.ppm" -compress RLE psd:-
seed indexed.psd "$convert" "$work/c256.ppm" -type Palette -compress None psd:-
seed 8planes.iff ppmtoilbm -fixplanes 8 "$work/c256.ppm"
seed plain.gif "$convert" "$work/c256.ppm" gif:-
seed interlaced.gif "$convert" "$work/c16.ppm" -interlace GIF gif:-
seed pixmap.ppm cat "$work/base.ppm"
seed greymap.pgm cat "$work/grey.pgm"
seed 16bit.ppm "$convert" "$work/base.ppm" -depth 16 ppm:-
seed bitmap.pbm pgmtopbm -threshold "$work/grey.pgm"

# A CEL: 32-byte header (id, size, depth 8), a 64-level grey palette, the grey pixels from the top.
grey_pixels() { tail -c $((width * height)) "$work/grey.pgm"; }
cel() {
  le16 $((0x9119)); le16 $width; le16 $height; zeros 4; printf '\x08\x00'; le32 $((width * height)); zeros 16
  grey_palette 2
  grey_pixels
}
seed grey.cel cel

# flic_start MAGIC CHUNK: a FLIC file header, then its first frame's header and 256-colour grey palette
# chunk, for a frame whose one further chunk is CHUNK bytes long.
flic_start() {
  local palette=$((6 + 4 + 768))
  local frame=$((16 + palette + $2))
  le32 $((128 + frame)); le16 $1; le16 1; le16 $width; le16 $height; le16 8; zeros 114
  le32 $frame; le16 $((0xF1FA)); le16 2; zeros 8
  le32 $palette; le16 4; le16 1; printf '\x00\x00'
  grey_palette 0
}
# A FLC whose first frame is a palette chunk and a byte-run chunk of three runs a row.
flc() {
  local runs=$((6 + height * 7))
  flic_start $((0xAF12)) $runs
  le32 $runs; le16 15
  for ((y = 0; y < height; ++y)); do
    byte 3; byte 100; byte $y; byte 100; byte $((y * 3)); byte 100; byte $((255 - y))
  done
}
seed runs.flc flc
# A FLI whose first frame holds the palette and the grey pixels uncompressed.
fli() {
  local copy=$((6 + width * height))
  flic_start $((0xAF11)) $copy
  le32 $copy; le16 16
  grey_pixels
}
seed copy.fli fli
exit 0
