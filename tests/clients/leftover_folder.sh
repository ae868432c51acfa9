#!/bin/sh
# An example host without a transaction (it writes its built sample into a new folder /tmp/nistdump-XXXXXX and
# reads it back) with one allocation failing, or every one from the k-th on, counted over the whole run, the
# runtime's own allocations included: the folder is gone at the end, or the host ended with a status other than
# 0 and its message names the folder ("nistdump: cannot remove the folder /tmp/nistdump-XXXXXX: ..."). What else
# the host prints is the other tests' concern; here its runtime may end as it ends when its own memory is short.
# Usage: leftover_folder.sh c|python|csharp PYTHON NISTDUMP LIBDIR EXAMPLES FAILALLOC WORK [library]
# With library, only the allocations made directly from the library and the libraries it calls are counted and
# failed (Mono's runtime aborts, or hangs, at a failure of its own allocations, whatever the program does).
# Each case runs in a mount namespace of its own whose /tmp is a folder of its own, looked at once the host has
# ended. The points k, each once and lasting: every k from 200 allocations before the count of a run with -h
# (which loads no library and makes no folder) to the whole run's, and 20 evenly spaced before them. Exits 77
# (skipped) when the host's runtime is absent or no mount namespace can be made.
set -eu
kind=$1 python=$2 nistdump=$3 libdir=$4 examples=$5 failalloc=$6 work=$7 counted=${8:-whole}
rm -rf "$work"
mkdir -p "$work/cases" "$work/tmp"

. "$(dirname "$0")/host_command.sh"
set -- "$host"
[ -z "$script" ] || set -- "$@" "$script"

# A case's own /tmp hides what the real one holds: the host's files must be elsewhere.
for path in "$work" "$libdir" "$failalloc" "$@"; do
  case $path in /*) ;; *) continue ;; esac
  case $(realpath -m "$path") in
  /tmp | /tmp/*)
    echo "$path is under /tmp, which each case's own /tmp hides: skipped"
    exit 77
    ;;
  esac
done
unshare=
for try in "unshare -m" "unshare -rm"; do
  if $try sh -c 'mount --bind "$0" /tmp' "$work/tmp" 2>/dev/null; then
    unshare=$try
    break
  fi
done
[ -n "$unshare" ] || { echo "no mount namespace with a /tmp of its own can be made here: skipped"; exit 77; }

# The host as a script of its own, with the allocator preloaded into it alone; the first argument is the folder
# that is its /tmp.
quoted() { printf " '%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
{
  printf 'mount --bind "$1" /tmp || exit 125\nshift\nunset PYTHONUNBUFFERED\nexport LD_PRELOAD="$FAILALLOC_LIBRARY"\nexec'
  for arg in "$@"; do quoted "$arg"; done
  printf ' "$@"\n'
} >"$work/host.sh"
export LD_LIBRARY_PATH="$libdir" CORVANE_LIBRARY="$libdir/libcorvane.so.1" FAILALLOC_LIBRARY="$failalloc"
unset FAILALLOC_CALLERS FAILALLOC_AT FAILALLOC_LASTING
[ "$counted" != library ] || export FAILALLOC_CALLERS=libcorvane,libstdc++,libpugixml,libjpeg,libpng,libopenjp2,libz

# The runs without a failure: with -h, and without a transaction, which prints the built sample and leaves
# nothing.
mkdir "$work/tmp/help" "$work/tmp/whole"
FAILALLOC_REPORT="$work/help.count" $unshare sh "$work/host.sh" "$work/tmp/help" -h >/dev/null 2>&1 ||
  { echo "the $kind host fails with -h"; exit 1; }
FAILALLOC_REPORT="$work/whole.count" $unshare sh "$work/host.sh" "$work/tmp/whole" >"$work/whole.out" 2>"$work/whole.err" ||
  { echo "the $kind host fails without an allocation failing:"; cat "$work/whole.err"; exit 1; }
grep -q "^  2\.039 SEX   F" "$work/whole.out" || { echo "the $kind host printed no built sample"; exit 1; }
[ -z "$(cd "$work/tmp/whole" && ls -d nistdump-* 2>/dev/null)" ] || { echo "the $kind host left a folder without a failure"; exit 1; }
read -r help failed <"$work/help.count"
read -r total failed <"$work/whole.count"
[ "$total" -gt "$help" ] && [ "$failed" = 0 ] ||
  { echo "the allocator counted $total allocations, $failed failed, $help with -h"; exit 1; }

awk -v n="$total" -v from="$((help - 200))" 'BEGIN {
  if (from < 1) from = 1
  for (i = 1; i <= 20; ++i) { k = int(i * from / 21); if (k >= 1) print k }
  for (k = from; k <= n; ++k) print k
}' | sort -n -u >"$work/points"

# check.sh WORK K.LASTING...: runs each case, and writes WORK/cases/K.LASTING.bad for each that leaves a folder
# it does not name in a message with a failing status.
cat >"$work/check.sh" <<'EOF'
work=$1
shift
cd "$work/cases" || exit 1  # where a runtime that aborts leaves its crash report
for kl in "$@"; do
  k=${kl%.*} lasting=${kl#*.}
  tmp=$work/tmp/$kl out=$work/cases/$kl.out err=$work/cases/$kl.err
  mkdir "$tmp"
  FAILALLOC_AT=$k FAILALLOC_LASTING=$lasting $UNSHARE sh "$work/host.sh" "$tmp" >"$out" 2>"$err"
  status=$?
  [ "$status" != 125 ] || echo "k=$k lasting=$lasting: its /tmp could not be mounted" >"$work/cases/$kl.bad"
  for left in $(cd "$tmp" && ls -d nistdump-* 2>/dev/null); do
    if [ "$status" = 0 ] || ! grep -q "^nistdump: cannot remove the folder /tmp/$left: " "$err"; then
      first=
      read -r first <"$err" || true
      echo "k=$k lasting=$lasting: status $status, /tmp/$left left, message: ${first:-(none)}" >>"$work/cases/$kl.bad"
    fi
  done
  rm -rf "$tmp" "$out" "$err"
done
EOF
jobs=$(nproc 2>/dev/null || echo 4)
# Every allocation failing from the first on takes the C++ runtime's emergency pool for exceptions, which it
# makes as it is loaded: lasting failures start at the second.
{ sed "s/\$/.0/" "$work/points"; sed -n '/^1$/!s/$/.1/p' "$work/points"; } >"$work/cases.list"
UNSHARE=$unshare xargs -n 20 -P "$jobs" sh "$work/check.sh" "$work" <"$work/cases.list" >/dev/null 2>&1 || true
cases=$(wc -l <"$work/cases.list")
bad=$(find "$work/cases" -name '*.bad' | wc -l)
if [ "$bad" != 0 ]; then
  echo "$bad of $cases cases (of $total allocations, once and lasting) left the folder unsaid:"
  ls "$work/cases/" | grep '\.bad$' | sort -n | while read -r f; do cat "$work/cases/$f"; done | head -n 40
  exit 1
fi
[ "$counted" = library ] && counted="the library's and its libraries'" || counted="the whole run's"
echo "the $kind host removed its folder, or said it stayed, in all $cases cases (of $counted $total allocations," \
  "once and lasting)"
