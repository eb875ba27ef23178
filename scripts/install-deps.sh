#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing;
# further package names on the command line are installed with them.
set -euo pipefail
packages=(cmake make g++ pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev libncurses-dev libvterm-dev libsodium-dev
          binutils dpkg-dev man-db lintian nlohmann-json3-dev "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  echo "missing packages (install them as root): ${missing[*]}" >&2
  exit 1
fi
