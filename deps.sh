#!/usr/bin/env bash
# Installs the Debian packages the project needs to build and test, and the npm packages the tests run as
# oracles (tests/node, at the versions its lock file pins); quick when they are all present.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libgif-dev libopenjp2-7-dev libopenjp2-tools
  libpugixml-dev libinih-dev libtiff-dev libtiff-tools
  libjpeg-turbo-progs netpbm imagemagick giflib-tools libxml2-utils python3 dcmtk nodejs)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# npm comes with some builds of nodejs and in its own Debian package with others.
if ! command -v npm >/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm
fi
node_dir="$(dirname "$0")/tests/node"
installed() {
  node -e 'const d = process.argv[1];
    const want = require(d + "/package.json").dependencies;
    for (const name in want)
      if (require(d + "/node_modules/" + name + "/package.json").version !== want[name]) process.exit(1);' "$(cd "$node_dir" && pwd)" 2>/dev/null
}
if ! installed; then
  npm ci --prefix "$node_dir" --omit=optional --no-audit --no-fund --silent
fi
