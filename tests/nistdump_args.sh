#!/bin/sh
# One call of nistdump with the given arguments, in an empty folder WORK: it must end with STATUS and print
# a line matching MESSAGE (an extended regular expression) on standard output or error.
# Usage: nistdump_args.sh NISTDUMP WORK STATUS MESSAGE [--mkdir DIR] [--] ARGUMENTS...
set -eu
nistdump=$1 work=$2 status=$3 message=$4
shift 4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
if [ "${1:-}" = "--mkdir" ]; then
  mkdir -p "$2"
  shift 2
fi
[ "${1:-}" = "--" ] && shift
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
