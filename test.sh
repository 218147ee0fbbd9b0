#!/usr/bin/env bash
# Installs what is missing, builds kavro with its tests and runs every test,
# then makes the Debian packages and checks them.
# Then repeats the headless tests under sanitizers (AddressSanitizer and
# UndefinedBehaviorSanitizer; ThreadSanitizer for the threaded parts) and
# gives every libFuzzer target a short run.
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
# The Debian packages of the same build, checked without installing them.
tests/packaging/check-packages.sh build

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

  # The ThreadSanitizer build: the connection, controller and camera tests, where
  # worker threads and the main thread meet, and kavroctl as a program (its
  # tests drive the sanitized binary; a report makes it exit 66).
  CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_TSAN=ON
  cmake --build build-tsan -j"$jobs" --target connection_tests http_tests \
    connection_discovery_tests controller_tests \
    controller_status_tests demo_controller_tests demo_weather_tests chart_statistics_tests \
    controller_shutdown_tests media_tests \
    mjpeg_decoder_tests \
    kavroctl
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"
  for dir in connection controller media; do
    ctest --test-dir "build-tsan/tests/$dir" --output-on-failure -j"$jobs" --timeout 600
  done
  KAVROCTL_UNDER_TEST="$PWD/build-tsan/tools/kavroctl/kavroctl" \
    ctest --test-dir build/tests/tools --output-on-failure --timeout 600
  unset TSAN_OPTIONS
fi
