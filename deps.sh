#!/usr/bin/env bash
# Installs the Debian packages the project needs to build and test, and the npm packages the tests run as
# oracles (tests/node, at the versions its lock file pins); quick when they are all present.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libgif-dev libopenjp2-7-dev libopenjp2-tools
  libpugixml-dev libinih-dev libtiff-dev libtiff-tools
  libjpeg-turbo-progs netpbm imagemagick giflib-tools libxml2-utils python3 dcmtk nodejs)
# The C# client's compiler and runtime; installed wherever the archive has them (mono is not built for
# every architecture), and its tests say so where they are not.
optional=(mono-mcs mono-runtime)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missing_optional=()
for p in "${optional[@]}"; do installed "$p" || missing_optional+=("$p"); done
# npm comes with some builds of nodejs and in its own Debian package with others.
command -v npm >/dev/null || installed npm || missing+=(npm)

if ((${#missing[@]} + ${#missing_optional[@]})); then
  $SUDO apt-get update -qq
fi
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ((${#missing_optional[@]})); then
  available=()
  for p in "${missing_optional[@]}"; do
    candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    if [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; then
      available+=("$p")
    else
      echo "$p is not in this system's package archive: the C# client tests will be skipped"
    fi
  done
  if ((${#available[@]})); then
    echo "installing: ${available[*]}"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${available[@]}" ||
      echo "${available[*]} could not be installed: the C# client tests will be skipped"
  fi
fi

node_dir="$(dirname "$0")/tests/node"
node_packages_current() {
  node -e 'const d = process.argv[1];
    const want = require(d + "/package.json").dependencies;
    for (const name in want)
      if (require(d + "/node_modules/" + name + "/package.json").version !== want[name]) process.exit(1);' "$(cd "$node_dir" && pwd)" 2>/dev/null
}
if ! node_packages_current; then
  npm ci --prefix "$node_dir" --omit=optional --no-audit --no-fund --silent
fi
