#!/bin/sh
# An example host under a file size limit on standard output and under an address-space limit, as
# docs/loading-and-hosts.md says it answers them.
# Usage: limits.sh c|python|csharp PYTHON NISTDUMP LIBDIR EXAMPLES BUILT SAMPLE WORK
# File size: with SIGXFSZ as the system leaves it (ending the process), BUILT/long_text.an2, whose dump passes
# 4096 bytes, is dumped under a limit of 4096 bytes: the host ends with status 6, "nistdump: standard output
# cannot be written" alone on standard error and the first 4096 bytes of the dump on standard output. Under Mono,
# a limit below 4 KiB ends the runtime by the signal before the program runs (153, even for -h), unless
# MONO_DISABLE_SHARED_AREA is set.
# Address space: for BUILT/large_text.an2 (a text field of 512 KiB) and SAMPLE, the lowest limit at which the host
# dumps the transaction whole (to 256 KiB) and the lowest at which it starts and answers a file that holds no
# transaction with the library's message, then limits 256 KiB to 3 MiB below the first, down to the second: each run ends with status 0
# and the whole dump, or with status 1, a part of the dump on standard output and one line on standard error,
# the library's message or "nistdump: out of memory"; under Mono also as that page says its runtime may end:
# aborted with its crash report on standard output (134), or hung (ended after 10 seconds). The whole dump is
# nistdump's without a limit. The runs have one malloc arena (MALLOC_ARENA_MAX=1).
# No transaction under a file size limit of 0: standard output a file, status 6 and the host's message; a pipe,
# status 1, the usage printed and the library's message (the sample's file cannot be written).
# Exits 77 (skipped) when the host's runtime is absent.
set -eu
kind=$1 python=$2 nistdump=$3 libdir=$4 examples=$5 built=$6 sample=$7 work=$8
rm -rf "$work"
mkdir -p "$work"

. "$(dirname "$0")/host_command.sh"
export LD_LIBRARY_PATH="$libdir" CORVANE_LIBRARY="$libdir/libcorvane.so.1"
unset PYTHONUNBUFFERED

# limited OPTION VALUE ARGUMENTS...: runs the host under `ulimit OPTION VALUE`, with SIGXFSZ as the system leaves
# it (whatever the caller ignores), ended after 10 seconds; its output to $dir/out and $dir/err, its status to
# $status.
limited() {
  option=$1 value=$2
  shift 2
  set +e
  # In $dir, where Mono leaves the files of its crash report.
  cd "$dir"
  env --default-signal=XFSZ timeout -k 5 10 sh -c 'ulimit "$0" "$1" && shift && exec "$@"' "$option" "$value" \
    "$host" ${script:+"$script"} "$@" >"$dir/out" 2>"$dir/err"
  status=$?
  cd "$work"
  set -e
}

fail() {
  echo "$1 ($kind host, $2):"
  echo "status $status, $(wc -c <"$dir/out") bytes on standard output; standard error:"
  head -n 5 "$dir/err"
  exit 1
}

# File size: 8 blocks of 512 bytes.
dir=$work
"$nistdump" "$built/long_text.an2" >"$dir/whole"
limited -f 8 "$built/long_text.an2"
[ "$status" = 6 ] && [ "$(cat "$dir/err")" = "nistdump: standard output cannot be written" ] &&
  [ "$(wc -c <"$dir/out")" = 4096 ] && cmp -s -n 4096 "$dir/out" "$dir/whole" ||
  fail "not ended as a file size limit of 4096 bytes must end it" "long_text.an2"
# Mono makes a file of 4 KiB in /dev/shm as it starts.
if [ "$host" = mono ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  limited -f 4 -h
  [ "$status" = 153 ] && [ ! -s "$dir/out" ] || fail "Mono started under a file size limit of 2048 bytes" "-h"
  export MONO_DISABLE_SHARED_AREA=1
  limited -f 4 -h
  unset MONO_DISABLE_SHARED_AREA
  [ "$status" = 0 ] && grep -q '^usage: nistdump' "$dir/out" ||
    fail "Mono did not start under a file size limit of 2048 bytes with MONO_DISABLE_SHARED_AREA" "-h"
fi

# Without a transaction, under a file size limit of 0 (Mono with MONO_DISABLE_SHARED_AREA, as above): the sample's
# file cannot be written. Standard output a file, where the first write fails: status 6, the host's message and
# nothing printed. A pipe: status 1, the usage and the line after it printed, then the library's message.
# Standard error is a pipe in both.
no_room() {
  set +e
  cd "$dir"
  if [ "$1" = file ]; then
    { MONO_DISABLE_SHARED_AREA=1 env --default-signal=XFSZ timeout -k 5 10 sh -c 'ulimit -f 0 && exec "$@"' sh \
      "$host" ${script:+"$script"} 2>&1 >"$dir/out"; echo $? >"$dir/status"; } | cat >"$dir/err"
  else
    { { MONO_DISABLE_SHARED_AREA=1 env --default-signal=XFSZ timeout -k 5 10 sh -c 'ulimit -f 0 && exec "$@"' sh \
      "$host" ${script:+"$script"} 2>&3; echo $? >"$dir/status"; } | cat >"$dir/out"; } 3>&1 | cat >"$dir/err"
  fi
  status=$(cat "$dir/status")
  cd "$work"
  set -e
}
no_room file
[ "$status" = 6 ] && [ "$(cat "$dir/err")" = "nistdump: standard output cannot be written" ] && [ ! -s "$dir/out" ] ||
  fail "not ended as a file size limit of 0 must end it, standard output a file" "no transaction"
"$nistdump" -h >"$dir/usage"
printf '\nNo transaction given: building a small one, writing it to a file and reading that.\n' >>"$dir/usage"
no_room pipe
[ "$status" = 1 ] && cmp -s "$dir/out" "$dir/usage" && [ "$(wc -l <"$dir/err")" = 2 ] &&
  [ "$(head -n 1 "$dir/err")" = "Error: invalid filename for file saving." ] ||
  fail "not ended as a file size limit of 0 must end it, standard output a pipe" "no transaction"

# Address space, each transaction in a folder of its own, both at once. With one malloc arena: each thread of
# Mono's that allocates may otherwise make an arena of its own, 64 MiB of address space, at a moment of its own, so
# that the same run fits under a limit or not by chance.
export MALLOC_ARENA_MAX=1
whole_is() { [ "$status" = 0 ] && cmp -s "$dir/out" "$dir/whole" && [ ! -s "$dir/err" ]; }
address_space() {
  transaction=$1 dir=$2 name=$(basename "$1")
  mkdir -p "$dir"
  "$nistdump" "$transaction" >"$dir/whole"
  # The lowest limit, in KiB, under which the whole dump is printed, to 256 KiB.
  low=0 high=131072
  limited -v $high "$transaction"
  whole_is || fail "no whole dump under an address-space limit of 128 MiB" "$name"
  while [ $((high - low)) -gt 256 ]; do
    middle=$(((low + high) / 2))
    limited -v $middle "$transaction"
    if whole_is; then high=$middle; else low=$middle; fi
  done
  # The lowest limit, in KiB, under which the host starts, loads the library and answers a file that holds no
  # transaction with the library's message: below it the system's loader or the host's runtime fails before any
  # code of the host's runs, as that page says.
  printf 'x' >"$dir/none.an2"
  start_low=0 start_high=$high
  while [ $((start_high - start_low)) -gt 256 ]; do
    middle=$(((start_low + start_high) / 2))
    limited -v $middle "$dir/none.an2"
    if [ "$status" = 1 ] && [ "$(cat "$dir/err")" = "Error: file does not contain valid NIST data." ]; then
      start_high=$middle
    else
      start_low=$middle
    fi
  done
  tried=0
  for margin in 256 512 1024 2048 3072; do
    limit=$((high - margin))
    [ $limit -ge $start_high ] || continue
    tried=$((tried + 1))
    limited -v $limit "$transaction"
    at="$name, $limit KiB, $margin KiB below the $high KiB of a whole dump"
    echo "$at: status $status, $(wc -c <"$dir/out") bytes, $(head -n 1 "$dir/err")"
    whole_is && continue
    if [ "$host" = mono ]; then
      # What Mono's runtime itself may do when memory runs short.
      if [ "$status" = 134 ] && grep -q "Native Crash Reporting" "$dir/out"; then continue; fi
      if [ "$status" = 124 ] || [ "$status" = 137 ]; then continue; fi
    fi
    [ "$status" = 1 ] || fail "not ended with status 1" "$at"
    cmp -s -n "$(wc -c <"$dir/out")" "$dir/out" "$dir/whole" || fail "what was printed is no part of the dump" "$at"
    [ "$(wc -l <"$dir/err")" = 1 ] || fail "not one line on standard error" "$at"
    grep -Eq '^(Error: .*|nistdump: out of memory)$' "$dir/err" || fail "neither the library's message nor the host's" "$at"
  done
  [ $tried -gt 0 ] || [ $((high - start_high)) -lt 256 ] || fail "no limit tried between start and whole dump" "$name"
  echo "$name: whole from $high KiB, started from $start_high KiB; between, each run ended as documented"
}
address_space "$built/large_text.an2" "$work/text" &
first=$!
address_space "$sample" "$work/sample" &
second=$!
failed=0
wait $first || failed=1
wait $second || failed=1
[ $failed = 0 ] || exit 1
echo "the $kind host ends as documented under a file size limit and an address-space limit"
