#!/usr/bin/env bash
# Builds the programs, lays out a fresh demo installation in ./demo from the
# sample documents in data/demo-docs, and starts qdutil on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target qd_shipped
rm -rf demo
build/tools/qdsetup --demo data/demo-docs demo
cd demo
exec ../build/qdutil "$@"
