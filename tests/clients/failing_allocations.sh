#!/bin/sh
# An example host run with one allocation failing (the k-th), or every one from the k-th on, each case a fresh
# process: it ends with status 1 and the library's message after a part of what a run without the failure
# prints, or prints all of that with status 0, never a dump with a field, a record or its data left out.
# Usage: failing_allocations.sh c|python|csharp PYTHON NISTDUMP LIBDIR EXAMPLES FAILALLOC TRANSACTION WORK SAMPLES
#          [every]
# An empty TRANSACTION runs the host without one: it builds its small transaction through the editing calls,
# writes it and reads it back.
# FAILALLOC is the failing allocator, preloaded. The points k, in each mode (once and lasting): the first
# SAMPLES / 2 (at most 50), the last SAMPLES (at most 200) and SAMPLES evenly spaced between them; with every, also each k from the end of the library's start
# (its dictionaries: the allocations a run on a missing file counts) on, so that every allocation of the read and
# the dump fails in turn. The interpreters' hosts count only allocations made directly from the library and the
# libraries it calls (FAILALLOC_CALLERS): an allocation the interpreter makes for itself is not the library's to
# report. Cases run in parallel, each in a fresh process. Exits 77 (skipped) when the host's runtime is absent.
set -eu
kind=$1 python=$2 nistdump=$3 libdir=$4 examples=$5 failalloc=$6 transaction=$7 work=$8 samples=$9 every=${10:-}
rm -rf "$work"
mkdir -p "$work/cases"

callers=""
. "$(dirname "$0")/host_command.sh"
set -- "$host"
[ -z "$script" ] || set -- "$@" "$script"
[ "$kind" = c ] || callers=libcorvane,libstdc++,libpugixml,libjpeg,libpng,libopenjp2,libz

# The host as a script of its own, which the cases run on $TRANSACTION: the allocator is preloaded into the host
# alone, not into the shell that starts it. The Python host's output is buffered.
quoted() { printf " '%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
{
  printf 'unset PYTHONUNBUFFERED\nexport LD_PRELOAD="$FAILALLOC_LIBRARY"\nexec'
  for arg in "$@"; do quoted "$arg"; done
  printf ' ${TRANSACTION:+"$TRANSACTION"}\n'
} >"$work/host.sh"

# The run without a failure, and how many allocations it counts.
export LD_LIBRARY_PATH="$libdir" CORVANE_LIBRARY="$libdir/libcorvane.so.1" FAILALLOC_CALLERS="$callers" \
  TRANSACTION="$transaction"
FAILALLOC_REPORT="$work/count" FAILALLOC_LIBRARY="$failalloc" sh "$work/host.sh" >"$work/whole.out" 2>"$work/whole.err" ||
  { echo "the $kind host fails without an allocation failing:"; cat "$work/whole.err"; exit 1; }
read -r total failed <"$work/count"
[ "$total" -gt 0 ] && [ "$failed" = 0 ] || { echo "the allocator counted $total allocations, $failed failed"; exit 1; }
if [ -n "$transaction" ]; then
  grep -q "binary field: [0-9]* bytes" "$work/whole.out" || { echo "the $kind host printed no binary field"; exit 1; }
else
  grep -q "^  2\.039 SEX   F" "$work/whole.out" || { echo "the $kind host printed no built sample"; exit 1; }
fi

# The points k.
start=$total
if [ -n "$every" ]; then
  TRANSACTION="$work/missing.an2" FAILALLOC_REPORT="$work/count" FAILALLOC_LIBRARY="$failalloc" sh "$work/host.sh" \
    >/dev/null 2>&1 || true
  read -r start failed <"$work/count"
fi
awk -v n="$total" -v s="$samples" -v start="$start" 'BEGIN {
  first = s / 2 < 50 ? int(s / 2) : 50; last = s < 200 ? s : 200
  for (k = 1; k <= first && k <= n; ++k) print k
  for (i = 1; i <= s; ++i) { k = first + int(i * (n - first - last) / (s + 1)); if (k > first && k <= n - last) print k }
  for (k = n - last + 1; k <= n; ++k) if (k > first) print k
  for (k = start - 10; k <= n; ++k) if (k > first) print k
}' | sort -n -u >"$work/points"

# check.sh WORK FAILALLOC K.LASTING...: runs each case, and writes a line to WORK/cases/K.LASTING.bad for each
# that fails.
cat >"$work/check.sh" <<'EOF'
work=$1 failalloc=$2
shift 2
for kl in "$@"; do
  k=${kl%.*} lasting=${kl#*.}
  out=$work/cases/$kl.out err=$work/cases/$kl.err
  FAILALLOC_AT=$k FAILALLOC_LASTING=$lasting FAILALLOC_LIBRARY=$failalloc sh "$work/host.sh" >"$out" 2>"$err"
  status=$?
  first=
  read -r first <"$err" || true
  if [ "$status" = 0 ] && cmp -s "$out" "$work/whole.out" && cmp -s "$err" "$work/whole.err"; then
    rm -f "$out" "$err"
    continue
  fi
  # A failure: what was printed before it as without it, then the library's message alone.
  if [ "$status" = 1 ] && cmp -s -n "$(wc -c <"$out")" "$out" "$work/whole.out" && [ "$(wc -l <"$err")" -le 2 ]; then
    case $first in
    "OK. No error") ;;
    Error*)
      rm -f "$out" "$err"
      continue
      ;;
    esac
  fi
  lines=$(wc -l <"$out")
  echo "k=$k lasting=$lasting: status $status, $lines of $(wc -l <"$work/whole.out") lines printed, message: ${first:-(none)}" >"$work/cases/$kl.bad"
done
EOF
jobs=$(nproc 2>/dev/null || echo 4)
# Every allocation failing from the first on takes the C++ runtime's emergency pool for exceptions, which it
# makes as it is loaded, before any call: without it the runtime ends the process at the first exception. Lasting
# failures start at the second.
{ sed "s/\$/.0/" "$work/points"; sed -n '/^1$/!s/$/.1/p' "$work/points"; } |
  xargs -n 40 -P "$jobs" sh "$work/check.sh" "$work" "$failalloc" >/dev/null 2>&1 || true
cases=$(($(wc -l <"$work/points") * 2 - 1))
bad=$(find "$work/cases" -name '*.bad' | wc -l)
if [ "$bad" != 0 ]; then
  echo "$bad of $cases cases (of $total allocations, once and lasting) failed; the first of each kind:"
  cat "$work/cases/"*.bad | sed 's/^k=[0-9]* lasting=\([01]\): /\1 /' | sort | uniq -c | sort -rn | head -n 20
  echo "the first cases:"
  ls "$work/cases/" | grep '\.bad$' | sort -n | head -n 20 | while read -r f; do cat "$work/cases/$f"; done
  exit 1
fi
echo "the $kind host answered $cases cases (of $total allocations, once and lasting) as it must"
