#!/usr/bin/env bash
# Installs what is missing, builds kavro with its tests and runs every test.
# Then builds the libFuzzer targets with clang and gives each a short run.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QTWEBENGINE_DISABLE_SANDBOX=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

if [[ "${KAVRO_SKIP_FUZZ:-0}" != "1" ]]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_FUZZ=ON
  cmake --build build-fuzz -j"$jobs"
  tools/fuzz-smoke.sh build-fuzz/fuzz "${KAVRO_FUZZ_SECONDS:-20}"
fi
