#!/bin/sh
# Records whose IDCs reach as one: nistdump -i writes at most one file under their name, and what it says of
# each later record is true of the folder it leaves.
# - same_idcs.an2 (IDCs "1", "01" and "-3"): one file, holding the first record's 2x2 picture (netpbm reads it
#   back); each later record's file is "not written again"; one file counted.
# - the same, with a folder in the way of that name: no file; no "again" for the later records.
# - undrawn_idcs.an2 (IDCs "1" and "01"; the first draws nothing): no file; the later record's line says so.
# Each ends with status 5: a later record's picture is not written.
# Usage: nistdump_images_one_idc.sh NISTDUMP BUILT_DIR WORK
set -eu
nistdump=$1 built=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() {
  echo "$1"
  cat out.txt err.txt
  exit 1
}
# run TRANSACTION COUNTED FILES: nistdump -i img on it ends with status 5, counts COUNTED files written and
# leaves FILES (ls) in img; its standard error must be expected.txt.
run() {
  rc=0
  "$nistdump" -i img "$built/$1" >out.txt 2>err.txt || rc=$?
  [ "$rc" = 5 ] || fail "$1: status $rc, expected 5"
  [ "$(tail -n 1 out.txt)" = "$2 image files written" ] || fail "$1: not $2 image files counted"
  cmp -s err.txt expected.txt || fail "$1: standard error is not the lines expected: $(cat expected.txt)"
  [ "$(ls img)" = "$3" ] || fail "$1: files written: $(ls img)"
}

printf 'cannot write img/type14_idc1.png again: Type-14 record %d has the IDC of an earlier one\n' 2 3 >expected.txt
run same_idcs.an2 1 type14_idc1.png
printf 'P5\n2 2\n255\nabcd' >first.pnm
pngtopnm img/type14_idc1.png | cmp -s - first.pnm || fail "the file does not hold the first record's picture"

rm -rf img
mkdir -p img/type14_idc1.png
{
  echo "cannot write img/type14_idc1.png: Is a directory"
  printf 'cannot write img/type14_idc1.png for Type-14 record %d: it has the IDC of record 1, whose file could not be written\n' 2 3
} >expected.txt
run same_idcs.an2 0 type14_idc1.png
[ -z "$(ls img/type14_idc1.png)" ] || fail "something was written in the folder in the way"

rm -rf img
echo "cannot write img/type14_idc1.png for Type-14 record 2: it has the IDC of record 1, which draws no picture" >expected.txt
run undrawn_idcs.an2 0 ""
echo "one file at most under a shared IDC, and each line true of it"
