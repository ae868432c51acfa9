#!/bin/sh
# Three Type-14 records whose IDCs "1", "01" and "-3" all reach as 1: nistdump -i writes one file under their
# name, holding the first record's 2x2 picture (netpbm reads it back), says of each other record that its file
# is not written again, counts one file written and ends with status 5.
# Usage: nistdump_images_one_idc.sh NISTDUMP same_idcs.an2 WORK
set -eu
nistdump=$1 transaction=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
rc=0
"$nistdump" -i img "$transaction" >out.txt 2>err.txt || rc=$?
fail() {
  echo "$1"
  cat out.txt err.txt
  exit 1
}
[ "$rc" = 5 ] || fail "status $rc, expected 5"
[ "$(tail -n 1 out.txt)" = "1 image files written" ] || fail "not one image file counted"
printf 'cannot write img/type14_idc1.png again: Type-14 record %d has the IDC of an earlier one\n' 2 3 >expected.txt
cmp -s err.txt expected.txt || fail "standard error is not the two lines expected"
[ "$(ls img)" = type14_idc1.png ] || fail "files written: $(ls img)"
printf 'P5\n2 2\n255\nabcd' >first.pnm
pngtopnm img/type14_idc1.png | cmp -s - first.pnm || fail "the file does not hold the first record's picture"
echo "one file, the first record's picture"
