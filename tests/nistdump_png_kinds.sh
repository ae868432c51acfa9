#!/bin/sh
# nistdump -i writes a grey picture as a grey PNG holding the record's own pixels, and colour pictures (a
# face, a minutiae overlay) as RGB PNGs; netpbm reads them back.
# Usage: nistdump_png_kinds.sh NISTDUMP type-9-10-14.an2
set -eu
nistdump=$1
sample=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$nistdump" -i "$dir" "$sample" >/dev/null
kind() { pngtopnm "$dir/$1" | head -c 2; }
for expect in "type14_idc1.png P5" "type10_idc2.png P6" "type9_idc1_overlay.png P6"; do
  set -- $expect
  if [ "$(kind "$1")" != "$2" ]; then
    echo "$1: netpbm reads $(kind "$1"), expected $2"
    exit 1
  fi
done
# The Type-14 record holds 800 x 768 raw grey bytes after its "14.999:" tag.
offset=$(grep -obUa "14.999:" "$sample" | head -n 1 | cut -d: -f1)
tail -c +$((offset + 8)) "$sample" | head -c 614400 >"$dir/raw"
pngtopnm "$dir/type14_idc1.png" | tail -c 614400 | cmp - "$dir/raw"
echo "grey and colour PNGs as expected"
