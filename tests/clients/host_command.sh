# Sourced by the client tests: the example host $kind (c, python or csharp) as a program and its script, in
# `host` and `script` (empty for the C host); exits 77 (skipped) when the host's runtime is absent. Needs kind,
# python, nistdump, examples and work (where the C# host is compiled).
case $kind in
c)
  host=$nistdump script=
  ;;
python)
  if [ -z "$python" ] || ! [ -x "$python" ]; then
    echo "no Python 3: skipped"
    exit 77
  fi
  # The interpreter itself, not a launcher in front of it (pyenv's takes seconds to start each time).
  host=$("$python" -c 'import sys; print(sys.executable)') script=$examples/nistdump.py
  ;;
csharp)
  if command -v mcs >/dev/null 2>&1 && command -v mono >/dev/null 2>&1; then
    mcs -nologo -out:"$work/NistDump.exe" "$examples/NistDump.cs"
    host=mono script=$work/NistDump.exe
  else
    echo "mono (mcs and mono) is not installed: skipped"
    exit 77
  fi
  ;;
*)
  echo "unknown host $kind"
  exit 2
  ;;
esac
