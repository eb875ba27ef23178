#!/usr/bin/env bash
# package.sh [OUTDIR]: makes the Debian package from a build without tests
# (build-package/: the programs, the kit, the manual pages and nothing else)
# and writes it to OUTDIR (default build-package/); prints its path.
# QD_PACKAGE_MAINTAINER in the environment names the package's maintainer.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-package}
mkdir -p "$out"
out=$(cd "$out" && pwd)
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQD_TESTS=OFF -DQD_BENCH=OFF -DQD_SANITIZE=OFF -DQD_FUZZ=OFF)
[ -n "${QD_PACKAGE_MAINTAINER:-}" ] && options+=("-DQD_PACKAGE_MAINTAINER=$QD_PACKAGE_MAINTAINER")
cmake -S . -B build-package "${options[@]}" >/dev/null
cmake --build build-package -j"$(nproc)" --target qd_shipped >/dev/null
(cd build-package && cpack -G DEB -B "$out" > cpack.log 2>&1) || { cat build-package/cpack.log >&2; exit 1; }
rm -rf "$out/_CPack_Packages"
ls "$out"/qd-tools_*.deb
