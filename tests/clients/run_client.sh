#!/bin/sh
# The Python or C# client in examples/ and nistdump print the same for one transaction.
# Usage: run_client.sh python PYTHON NISTDUMP LIBDIR EXAMPLES TRANSACTION WORK [PATTERN]
#        run_client.sh csharp -      NISTDUMP LIBDIR EXAMPLES TRANSACTION WORK [PATTERN]
# PATTERN (grep -E, one line) must be in what both print; without it, a binary field must be.
# Exits 77 (skipped) when the client's runtime is absent. CLIENT_PRELOAD, when set, is preloaded into the
# client's runtime (the sanitizer runtimes of a sanitized library).
set -eu
kind=$1 python=$2 nistdump=$3 libdir=$4 examples=$5 transaction=$6 work=$7 pattern=${8:-}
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
  set -- "$python" "$examples/nistdump.py"
  ;;
csharp)
  if command -v mcs >/dev/null 2>&1 && command -v mono >/dev/null 2>&1; then
    mcs -nologo -out:"$work/NistDump.exe" "$examples/NistDump.cs"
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

"$nistdump" "$transaction" >"$work/nistdump.out"
run_client "$@" "$transaction" >"$work/client.out"
if ! cmp -s "$work/nistdump.out" "$work/client.out"; then
  echo "the $kind client prints otherwise than nistdump:"
  diff "$work/nistdump.out" "$work/client.out" | head -n 40
  exit 1
fi
# The client read the transaction: its records and binary data (or the lines asked for) are in what both
# printed.
if [ -n "$pattern" ]; then
  grep -Eq "$pattern" "$work/client.out" || { echo "no line matches $pattern:"; cat "$work/client.out"; exit 1; }
else
  grep -q "binary field: [0-9]* bytes" "$work/client.out"
fi
echo "$kind client and nistdump print the same $(wc -l <"$work/client.out") lines"
