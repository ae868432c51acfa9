#!/bin/sh
# The Python or C# client in examples/ and nistdump print the same for one transaction: the same standard
# output and standard error, byte for byte, and the same exit status.
# Usage: run_client.sh python PYTHON NISTDUMP LIBDIR EXAMPLES TRANSACTION WORK [PATTERN [latin1|forms]]
#        run_client.sh csharp -      NISTDUMP LIBDIR EXAMPLES TRANSACTION WORK [PATTERN [latin1|forms]]
# PATTERN (grep -E, one line) must be in what both print; without it, a binary field must be. With latin1, the
# transaction is read under a copy whose name is no UTF-8 (byte 0xE9), and a missing file and a folder of
# such names are asked for too. With forms, both are run on each argument form instead (help, no argument, an
# unknown option, a folder, two transactions; standard output a pipe that nobody reads, a full disk, closed)
# and answer alike.
# Exits 77 (skipped) when the client's runtime is absent. CLIENT_PRELOAD, when set, is preloaded into the
# client's runtime (the sanitizer runtimes of a sanitized library).
set -eu
kind=$1 python=$2 nistdump=$3 libdir=$4 examples=$5 transaction=$6 work=$7 pattern=${8:-} names=${9:-}
rm -rf "$work"
mkdir -p "$work"

run_client() {
  if [ -n "${CLIENT_PRELOAD:-}" ]; then
    LD_PRELOAD="$CLIENT_PRELOAD" LD_LIBRARY_PATH="$libdir" CORVANE_LIBRARY="$libdir/libcorvane.so.1" "$@"
  else
    LD_LIBRARY_PATH="$libdir" CORVANE_LIBRARY="$libdir/libcorvane.so.1" "$@"
  fi
}

case $kind in
python)
  if [ -z "$python" ] || ! [ -x "$python" ]; then
    echo "no Python 3: skipped"
    exit 77
  fi
  # The interpreter itself, not a launcher in front of it (pyenv's takes seconds to start each time).
  python=$("$python" -c 'import sys; print(sys.executable)')
  set -- "$python" "$examples/nistdump.py"
  ;;
csharp)
  if command -v mcs >/dev/null 2>&1 && command -v mono >/dev/null 2>&1; then
    mcs -nologo -out:"$work/NistDump.exe" "$examples/NistDump.cs"
    # Mono starts with an argument that is no UTF-8 only when told an encoding that takes it.
    export MONO_EXTERNAL_ENCODINGS=latin1
    set -- mono "$work/NistDump.exe"
  elif command -v dotnet >/dev/null 2>&1; then
    major=$(dotnet --version | cut -d. -f1)
    cat >"$work/NistDump.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <TargetFramework>net$major.0</TargetFramework>
    <EnableDefaultCompileItems>false</EnableDefaultCompileItems>
    <ImplicitUsings>disable</ImplicitUsings>
    <Nullable>disable</Nullable>
  </PropertyGroup>
  <ItemGroup>
    <Compile Include="$examples/NistDump.cs" />
  </ItemGroup>
</Project>
EOF
    DOTNET_CLI_TELEMETRY_OPTOUT=1 dotnet build --nologo -v quiet -o "$work/out" "$work/NistDump.csproj" >"$work/build.log" ||
      { cat "$work/build.log"; exit 1; }
    set -- dotnet "$work/out/NistDump.dll"
  else
    echo "neither mono (mcs and mono) nor dotnet is installed, and deps.sh found no mono-mcs and mono-runtime to install: skipped"
    exit 77
  fi
  ;;
*)
  echo "unknown client $kind"
  exit 2
  ;;
esac

client_program=$1 client_script=$2

# compare ARGUMENTS...: runs nistdump and the client with the same arguments and compares what they print and
# their exit status. With closed_pipe set, their standard output is a pipe whose reader has gone; with
# full_disk, /dev/full; with closed_stdout, none.
compare() {
  set +e
  for who in nistdump client; do
    if [ "$who" = nistdump ]; then set -- "$nistdump" "$@"; else set -- run_client "$client_program" "$client_script" "$@"; fi
    if [ -n "${closed_pipe:-}" ]; then
      rm -f "$work/pipe"
      mkfifo "$work/pipe"
      # Opened for reading and writing, the FIFO lets the writing end open at once; the reader then goes.
      exec 8<>"$work/pipe" 9>"$work/pipe"
      exec 8<&-
      "$@" >&9 2>"$work/$who.err"
      echo $? >"$work/$who.status"
      exec 9>&-
      : >"$work/$who.out"
    elif [ -n "${full_disk:-}" ]; then
      "$@" >/dev/full 2>"$work/$who.err"
      echo $? >"$work/$who.status"
      : >"$work/$who.out"
    elif [ -n "${closed_stdout:-}" ]; then
      "$@" >&- 2>"$work/$who.err"
      echo $? >"$work/$who.status"
      : >"$work/$who.out"
    else
      "$@" >"$work/$who.out" 2>"$work/$who.err"
      echo $? >"$work/$who.status"
    fi
    shift
    [ "$who" = nistdump ] || shift 2
  done
  set -e
  for part in out err status; do
    if ! cmp -s "$work/nistdump.$part" "$work/client.$part"; then
      echo "the $kind client's $part differs from nistdump's ($*):"
      diff "$work/nistdump.$part" "$work/client.$part" | head -n 40
      exit 1
    fi
  done
}

# expect STATUS [PATTERN]: both ended with STATUS, and what they printed (standard output and error) holds a
# line matching PATTERN.
expect() {
  [ "$(cat "$work/client.status")" = "$1" ] || { echo "status $(cat "$work/client.status"), expected $1"; exit 1; }
  [ -z "${2:-}" ] || cat "$work/client.out" "$work/client.err" | grep -Eq -- "$2" || { echo "no line matches $2"; exit 1; }
}

if [ "$names" = forms ]; then
  compare -h
  expect 0 '^usage: nistdump \[-i DIR\] TRANSACTION$'
  compare --help
  expect 0 '^Exit status: 0 done'
  compare
  expect 0 '^  2\.030 NAM +DOE,JANE'
  compare -x "$transaction"
  expect 2 '^nistdump: unknown option: -x$'
  compare "$work"
  expect 3 'is a folder, not a transaction file$'
  compare "$transaction" "$transaction"
  expect 2 '^nistdump: more than one transaction: '
  # Ended by SIGPIPE, silently, as a filter is.
  closed_pipe=1 compare "$transaction"
  expect 141
  [ ! -s "$work/client.err" ] || { echo "a closed pipe made it print:"; cat "$work/client.err"; exit 1; }
  # Output that cannot be written ends both with a status of its own, the same message alone on standard
  # error, whether the output is a transaction's, the usage or the built sample's.
  for args in "$transaction" -h ""; do
    full_disk=1 compare $args
    expect 6 '^nistdump: standard output cannot be written$'
    [ "$(wc -l <"$work/client.err")" = 1 ] || { echo "a full disk made it print:"; cat "$work/client.err"; exit 1; }
    closed_stdout=1 compare $args
    expect 6 '^nistdump: standard output cannot be written$'
    [ "$(wc -l <"$work/client.err")" = 1 ] || { echo "a closed output made it print:"; cat "$work/client.err"; exit 1; }
  done
  echo "$kind client and nistdump answer every argument form alike"
  exit 0
fi

if [ "$names" = latin1 ]; then
  copy="$work/$(printf 'caf\351')-$(basename "$transaction")"
  cp "$transaction" "$copy"
  compare "$(printf '%s/absent-\351.an2' "$work")"
  grep -q "^Error: file not found" "$work/client.err" || { echo "no file-not-found message:"; cat "$work/client.err"; exit 1; }
  folder="$work/$(printf 'dossier-\351')"
  mkdir "$folder"
  compare "$folder"
  expect 3 'is a folder, not a transaction file$'
  transaction=$copy
fi
compare "$transaction"
[ "$(cat "$work/client.status")" = 0 ] || { echo "the $kind client failed:"; cat "$work/client.err"; exit 1; }
# The client read the transaction: its records and binary data (or the lines asked for) are in what both
# printed.
if [ -n "$pattern" ]; then
  grep -Eq "$pattern" "$work/client.out" || { echo "no line matches $pattern:"; cat "$work/client.out"; exit 1; }
else
  grep -q "binary field: [0-9]* bytes" "$work/client.out"
fi
echo "$kind client and nistdump print the same $(wc -l <"$work/client.out") lines"
