#!/bin/sh
# The first programs the README shows: the README's listings are the files in examples/, and each program,
# run on the sample, prints what the README says it prints.
#   examples_first.sh README EXAMPLES_DIR SAMPLE c FIRST_BINARY
#   examples_first.sh README EXAMPLES_DIR SAMPLE python PYTHON LIBDIR   (CLIENT_PRELOAD is preloaded when set)
set -u
readme=$1 examples=$2 sample=$3 kind=$4
shift 4
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# The fenced block that follows the marker line "<!-- $1 -->" in the README.
block() {
  awk -v marker="<!-- $1 -->" '
    $0 == marker { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```$/ { exit }
    found == 2 { print }' "$readme"
}

status=0
[ -f "$sample" ] || { echo "sample missing: $sample"; exit 1; }
block "output of examples/first.c and examples/first.py" >"$work/expected"
[ -s "$work/expected" ] || { echo "the README shows no output of the first programs"; exit 1; }
for file in first.c first.py; do
  block "examples/$file" >"$work/$file"
  if ! cmp -s "$work/$file" "$examples/$file"; then
    echo "the README's listing of examples/$file differs from the file:"
    diff "$work/$file" "$examples/$file"
    status=1
  fi
done

case $kind in
  c) "$1" "$sample" >"$work/printed" 2>"$work/errors" ;;
  python)
    if [ -n "${CLIENT_PRELOAD:-}" ]; then
      LD_PRELOAD="$CLIENT_PRELOAD" LD_LIBRARY_PATH="$2" "$1" "$examples/first.py" "$sample" >"$work/printed" 2>"$work/errors"
    else
      LD_LIBRARY_PATH="$2" "$1" "$examples/first.py" "$sample" >"$work/printed" 2>"$work/errors"
    fi ;;
  *) echo "unknown kind $kind"; exit 1 ;;
esac
rc=$?
if [ $rc -ne 0 ] || [ -s "$work/errors" ]; then
  echo "first ($kind) ended with status $rc:"
  cat "$work/errors"
  status=1
fi
if ! cmp -s "$work/printed" "$work/expected"; then
  echo "first ($kind) printed other lines than the README shows:"
  diff "$work/expected" "$work/printed"
  status=1
fi
[ $status -eq 0 ] && echo "first ($kind) prints what the README shows"
exit $status
