#!/bin/sh
# One call of nistdump with the given arguments, in an empty folder WORK: it must end with STATUS and print
# a line matching MESSAGE (an extended regular expression) on standard output or error.
# Usage: nistdump_args.sh NISTDUMP WORK STATUS MESSAGE [--mkdir DIR | --full FILE | --long] [--] ARGUMENTS...
# With --full, FILE (in folders made for it) is a link to /dev/full: what is written to it fails, a full disk.
# With --long, an argument LONG stands for a relative folder name of 4081 bytes: a file name in it passes the
# system's 4095-byte limit on path names.
set -eu
nistdump=$1 work=$2 status=$3 message=$4
shift 4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
long=
if [ "${1:-}" = "--mkdir" ]; then
  mkdir -p "$2"
  shift 2
elif [ "${1:-}" = "--full" ]; then
  mkdir -p "$(dirname "$2")"
  ln -s /dev/full "$2"
  shift 2
elif [ "${1:-}" = "--long" ]; then
  part=$(printf '%0254d' 0)
  long=$part
  for i in 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do long=$long/$part; done
  long=$long/x
  shift
fi
[ "${1:-}" = "--" ] && shift
if [ -n "$long" ]; then
  for arg do
    shift
    if [ "$arg" = LONG ]; then set -- "$@" "$long"; else set -- "$@" "$arg"; fi
  done
fi
rc=0
"$nistdump" "$@" >out.txt 2>&1 || rc=$?
cat out.txt
if [ "$rc" != "$status" ]; then
  echo "nistdump $*: status $rc, expected $status"
  exit 1
fi
if ! grep -Eq -- "$message" out.txt; then
  echo "nistdump $*: no line matches '$message'"
  exit 1
fi
