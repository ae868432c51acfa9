#!/bin/sh
# The Python or C# client in examples/ and nistdump print the same for one transaction: the same standard
# output and standard error, byte for byte, and the same exit status.
# Usage: run_client.sh python PYTHON NISTDUMP LIBDIR EXAMPLES TRANSACTION WORK [PATTERN [latin1|forms]]
#        run_client.sh csharp -      NISTDUMP LIBDIR EXAMPLES TRANSACTION WORK [PATTERN [latin1|forms]]
# PATTERN (grep -E, one line) must be in what both print; without it, a binary field must be. With latin1, the
# transaction is read under a copy whose name is no UTF-8 (byte 0xE9), and a missing file and a folder of
# such names are asked for too; under Mono, which docs/loading-and-hosts.md says needs MONO_EXTERNAL_ENCODINGS for such a name,
# the C# client run without it must not start (status 255). With forms, both are run on each argument form instead (help, no argument, an
# unknown option, a folder, two transactions, a missing file; standard output a pipe that nobody reads, a full
# disk, closed, open for reading only, open for reading and writing on /dev/null, a disk that fills inside a
# write; standard error on a full disk or a pipe that nobody reads; a folder whose name is 4095 bytes long; no
# argument and a transaction with /tmp read-only, where a mount namespace can be made; no argument with a /tmp
# that nothing can be removed from, an append-only folder, where one can be made) and answer alike; the Python client both with its output
# buffered and unbuffered (PYTHONUNBUFFERED=1). The disk that fills is a 4 KiB tmpfs where mount works, and a
# file size limit (SIGXFSZ ignored) in every case; it fills within the last line of TRANSACTION's folder's
# long_text.an2.
# Exits 77 (skipped) when the client's runtime is absent. CLIENT_PRELOAD, when set, is preloaded into the
# client's runtime (the sanitizer runtimes of a sanitized library).
set -eu
kind=$1 python=$2 nistdump=$3 libdir=$4 examples=$5 transaction=$6 work=$7 pattern=${8:-} names=${9:-}
umount "$work/disk" 2>/dev/null || true
chattr -a "$work/append" 2>/dev/null || true
rm -rf "$work"
mkdir -p "$work"

# The Python client's output is buffered unless unbuffered is set, whatever the environment says.
run_client() {
  if [ "$kind" = python ]; then
    if [ -n "${unbuffered:-}" ]; then set -- env PYTHONUNBUFFERED=1 "$@"; else set -- env -u PYTHONUNBUFFERED "$@"; fi
  fi
  if [ -n "${CLIENT_PRELOAD:-}" ]; then
    within env LD_PRELOAD="$CLIENT_PRELOAD" LD_LIBRARY_PATH="$libdir" CORVANE_LIBRARY="$libdir/libcorvane.so.1" "$@"
  else
    within env LD_LIBRARY_PATH="$libdir" CORVANE_LIBRARY="$libdir/libcorvane.so.1" "$@"
  fi
}

run_nistdump() { within "$nistdump" "$@"; }

# within COMMAND...: runs it; with read_only_tmp set, in a mount namespace of its own whose /tmp is read-only (a
# bind of itself), through $unshare; with append_only_tmp, in one whose /tmp is $work/append.
within() {
  if [ -n "${read_only_tmp:-}" ]; then
    $unshare sh -c 'mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && exec "$@"' sh "$@"
  elif [ -n "${append_only_tmp:-}" ]; then
    $unshare sh -c 'mount --bind "$0" /tmp && exec "$@"' "$work/append" "$@"
  else
    "$@"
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
# full_disk, /dev/full; with closed_stdout, none; with read_only, a file open for reading only; with
# read_write, /dev/null open for reading and writing; with filling, a file on $work/disk (a tmpfs), or, when
# filling=limit, a file under a file size limit of 4 blocks (2048 bytes in sh's 512-byte blocks). With
# full_stderr, standard error is /dev/full, where a message is lost and changes no status; with
# closed_error_pipe, a pipe whose reader has gone (as closed_pipe's, which it may share). With masked, the
# random name of the built sample's folder is masked on standard error.
compare() {
  set +e
  for who in nistdump client; do
    errors=$work/$who.err
    [ -z "${full_stderr:-}" ] || errors=/dev/full
    if [ "$who" = nistdump ]; then set -- run_nistdump "$@"; else set -- run_client "$client_program" "$client_script" "$@"; fi
    if [ -n "${closed_pipe:-}${closed_error_pipe:-}" ]; then
      rm -f "$work/pipe"
      mkfifo "$work/pipe"
      # Opened for reading and writing, the FIFO lets the writing end open at once; the reader then goes.
      exec 8<>"$work/pipe" 9>"$work/pipe"
      exec 8<&-
    fi
    if [ -n "${closed_pipe:-}" ]; then
      run "$@" >&9
      echo $? >"$work/$who.status"
      : >"$work/$who.out"
    elif [ -n "${full_disk:-}" ]; then
      run "$@" >/dev/full
      echo $? >"$work/$who.status"
      : >"$work/$who.out"
    elif [ -n "${closed_stdout:-}" ]; then
      run "$@" >&-
      echo $? >"$work/$who.status"
      : >"$work/$who.out"
    elif [ -n "${read_only:-}" ]; then
      : >"$work/$who.out"
      run "$@" 1<"$work/$who.out"
      echo $? >"$work/$who.status"
    elif [ -n "${read_write:-}" ]; then
      run "$@" 1<>/dev/null
      echo $? >"$work/$who.status"
      : >"$work/$who.out"
    elif [ "${filling:-}" = limit ]; then
      (
        ulimit -f 4
        trap '' XFSZ
        run "$@" >"$work/$who.out"
        echo $? >"$work/$who.status"
      )
    elif [ -n "${filling:-}" ]; then
      run "$@" >"$work/disk/out"
      echo $? >"$work/$who.status"
      cp "$work/disk/out" "$work/$who.out"
      rm "$work/disk/out"
    else
      run "$@" >"$work/$who.out"
      echo $? >"$work/$who.status"
    fi
    [ -z "${closed_pipe:-}${closed_error_pipe:-}" ] || exec 9>&-
    [ -z "${full_stderr:-}${closed_error_pipe:-}" ] || : >"$work/$who.err"
    [ -z "${masked:-}" ] || sed -i 's|/tmp/nistdump-[A-Za-z0-9]\{6\}|/tmp/nistdump-XXXXXX|g' "$work/$who.err"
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

# run COMMAND...: runs it with standard error to $errors, or with closed_error_pipe, to the pipe on fd 9.
run() {
  if [ -n "${closed_error_pipe:-}" ]; then "$@" 2>&9; else "$@" 2>"$errors"; fi
}

# expect STATUS [PATTERN]: both ended with STATUS, and what they printed (standard output and error) holds a
# line matching PATTERN.
expect() {
  [ "$(cat "$work/client.status")" = "$1" ] || { echo "status $(cat "$work/client.status"), expected $1"; exit 1; }
  [ -z "${2:-}" ] || grep -Eq -- "$2" "$work/client.out" "$work/client.err" || { echo "no line matches $2"; exit 1; }
}

# forms: every argument form and output, as the header says.
forms() {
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
  # Standard error a pipe whose reader has gone: a message there ends the run by SIGPIPE as well, whether the
  # output is a file, the same kind of pipe or a full disk; a run that writes no message is unchanged.
  for args in "-x $transaction" "$work" "$work/absent.an2" "$transaction $transaction"; do
    closed_error_pipe=1 compare $args
    expect 141
  done
  closed_error_pipe=1 closed_pipe=1 compare "$transaction"
  expect 141
  closed_error_pipe=1 full_disk=1 compare "$transaction"
  expect 141
  closed_error_pipe=1 compare "$transaction"
  expect 0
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
  # Output open for reading only cannot be written (6); /dev/null open for reading and writing takes what is
  # written, and each form answers as it does elsewhere (0, 1, 2, 3). Mono opens that same /dev/null in place of
  # a closed output before the program runs, so the C# client under Mono takes it for a closed one (6).
  for args in "$transaction" -h "" "-x $transaction" "$work" "$transaction $transaction" "$work/absent.an2"; do
    read_only=1 compare $args
    [ "$(cat "$work/client.status")" != 6 ] || expect 6 '^nistdump: standard output cannot be written$'
    if [ "$client_program" = mono ]; then
      set +e
      run_client mono "$client_script" $args 1<>/dev/null 2>"$work/client.err"
      echo $? >"$work/client.status"
      set -e
      expect 6 '^nistdump: standard output cannot be written$'
      [ "$(wc -l <"$work/client.err")" = 1 ] || { echo "/dev/null read and write made it print:"; cat "$work/client.err"; exit 1; }
    else
      read_write=1 compare $args
      [ "$(cat "$work/client.status")" != 6 ] || { echo "/dev/null read and write ended it with 6 ($args)"; exit 1; }
    fi
  done
  # Standard error on a full disk: every status as before.
  for args in "-x $transaction" "$work" "$work/absent.an2" -h; do
    full_stderr=1 compare $args
  done
  full_stderr=1 full_disk=1 compare -h
  expect 6
  # A disk that fills inside a write: the output holds what fitted, and the run ends with 6.
  long_text=$(dirname "$transaction")/long_text.an2
  full=$("$nistdump" "$long_text" | wc -c)
  for fill in $fills; do
    filling=$fill compare "$long_text"
    expect 6 '^nistdump: standard output cannot be written$'
    [ "$(wc -l <"$work/client.err")" = 1 ] || { echo "a disk that filled made it print:"; cat "$work/client.err"; exit 1; }
    kept=$(wc -c <"$work/client.out")
    [ "$kept" -gt 0 ] && [ "$kept" -lt "$full" ] || { echo "the disk ($fill) did not fill inside the output: $kept of $full bytes"; exit 1; }
  done
  # A folder named by 4095 bytes, the most the system takes.
  (
    cd "$work"
    compare "$long"
    expect 3 'is a folder, not a transaction file$'
  )
  # /tmp read-only: the built sample's folder cannot be made, which ends both with status 1 and the system's
  # reason alone on standard error, after the usage; output that cannot be written still ends them with 6. A
  # transaction given needs no folder.
  if [ -n "$unshare" ]; then
    read_only_tmp=1 compare
    expect 1 '^nistdump: cannot make a folder in /tmp: Read-only file system$'
    [ "$(wc -l <"$work/client.err")" = 1 ] || { echo "a read-only /tmp made it print:"; cat "$work/client.err"; exit 1; }
    grep -q '^No transaction given' "$work/client.out" || { echo "a read-only /tmp lost the usage"; exit 1; }
    read_only_tmp=1 full_disk=1 compare
    expect 6 '^nistdump: standard output cannot be written$'
    read_only_tmp=1 compare "$transaction"
    expect 0
  fi
  # A /tmp that nothing can be removed from: the built sample's folder stays, which ends both with status 1
  # after the usage, the folder named alone on standard error with the system's reason.
  if [ -n "$append_only" ]; then
    append_only_tmp=1 masked=1 compare
    expect 1 '^nistdump: cannot remove the folder /tmp/nistdump-XXXXXX: Operation not permitted$'
    [ "$(wc -l <"$work/client.err")" = 1 ] || { echo "a folder that stays made it print:"; cat "$work/client.err"; exit 1; }
    grep -q '^No transaction given' "$work/client.out" || { echo "a folder that stays lost the usage"; exit 1; }
    [ "$(ls "$work/append" | wc -l)" = 2 ] || { echo "the folders left: $(ls "$work/append")"; exit 1; }
    chattr -a "$work/append"
    rm -rf "$work/append/"*
    chattr +a "$work/append"
  fi
}

if [ "$names" = forms ]; then
  # The relative name of a folder, 4095 bytes long.
  part=$(printf '%0254d' 0)
  long=$part
  for i in 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do long=$long/$part; done
  long=$long/$(printf '%015d' 0)
  [ "${#long}" = 4095 ] || { echo "the long name is ${#long} bytes"; exit 1; }
  (cd "$work" && mkdir -p "$long")
  fills=limit
  # A mount namespace with /tmp read-only: as root, or mapped to root in a user namespace of its own.
  unshare=
  for try in "unshare -m" "unshare -rm"; do
    if $try sh -c 'mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && [ ! -w /tmp ]' 2>/dev/null; then
      unshare=$try
      break
    fi
  done
  [ -n "$unshare" ] || echo "no mount namespace with a read-only /tmp can be made here: that case is skipped"
  # An append-only folder (as root, on a file system that keeps the flag) as /tmp, where what the hosts need is
  # not under /tmp, which it hides.
  append_only=
  if [ -n "$unshare" ] && mkdir "$work/append" && chattr +a "$work/append" 2>/dev/null; then
    trap 'chattr -a "$work/append"' EXIT
    append_only=1
    for path in "$work" "$libdir" "$nistdump" "$client_program" "$client_script"; do
      case $path in /*) ;; *) continue ;; esac
      case $(realpath -m "$path") in /tmp | /tmp/*) append_only= ;; esac
    done
  fi
  [ -n "$append_only" ] || echo "no /tmp that nothing can be removed from can be made here: that case is skipped"
  mkdir "$work/disk"
  if mount -t tmpfs -o size=4k tmpfs "$work/disk" 2>/dev/null; then
    trap 'umount "$work/disk"; chattr -a "$work/append" 2>/dev/null' EXIT
    fills="tmpfs limit"
  fi
  forms
  if [ "$kind" = python ]; then
    unbuffered=1 forms
  fi
  echo "$kind client and nistdump answer every argument form alike (disks that fill: $fills; read-only /tmp:" \
    "${unshare:-not made}; append-only /tmp: $([ -n "$append_only" ] && echo made || echo "not made"))"
  exit 0
fi

if [ "$names" = latin1 ]; then
  # The names are given relative to $work, so that the hosts get the same bytes wherever the tree is checked
  # out: Mono 6.8 corrupts its heap converting some Latin-1 arguments of certain lengths (a 68-byte path with
  # its one Latin-1 byte at 62 aborts even a program that only prints its arguments).
  cd "$work"
  copy="$(printf 'caf\351')-$(basename "$transaction")"
  cp "$transaction" "$copy"
  compare "$(printf 'absent-\351.an2')"
  grep -q "^Error: file not found" "$work/client.err" || { echo "no file-not-found message:"; cat "$work/client.err"; exit 1; }
  folder="$(printf 'dossier-\351')"
  mkdir "$folder"
  compare "$folder"
  expect 3 'is a folder, not a transaction file$'
  transaction=$copy
  if [ "$client_program" = mono ]; then
    # What docs/loading-and-hosts.md says a user must set: without it Mono does not start the program on such a name.
    set +e
    run_client env -u MONO_EXTERNAL_ENCODINGS mono "$client_script" "$copy" >"$work/unset.out" 2>"$work/unset.err"
    status=$?
    set -e
    [ "$status" = 255 ] && grep -q "^Cannot determine the text encoding for argument 1" "$work/unset.out" ||
      { echo "Mono without MONO_EXTERNAL_ENCODINGS answered $status:"; cat "$work/unset.out" "$work/unset.err"; exit 1; }
  fi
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
