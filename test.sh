#!/usr/bin/env bash
# Installs what is missing, builds kavro with its tests and runs every test.
# Then repeats the headless tests under sanitizers and gives every libFuzzer
# target a short run.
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

# The sanitizer build: the libraries below the widgets and their tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets.
if [[ "${KAVRO_SKIP_SANITIZE:-0}" != "1" ]]; then
  CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_SANITIZE=ON
  cmake --build build-san -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tools/ubsan.supp" \
    ctest --test-dir build-san --output-on-failure -j"$jobs" --timeout 600
  tools/fuzz-smoke.sh build-san/fuzz "${KAVRO_FUZZ_SECONDS:-20}"
fi
