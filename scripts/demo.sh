#!/usr/bin/env bash
# Builds the programs and starts qdutil on a demo installation in ./demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target qdutil
mkdir -p demo
if [ -x build/tools/qdsetup ] && [ ! -e demo/qd1.qdx ]; then
  build/tools/qdsetup --demo data/demo-docs demo
fi
cd demo
exec ../build/frame/qdutil "$@"
