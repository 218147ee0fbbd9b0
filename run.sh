#!/usr/bin/env bash
# Installs what is missing, builds kavro and starts it. Arguments are passed
# to the client (see `build/src/app/kavro --help`). Without an account set
# up, the client opens demo home 1.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target kavro
exec build/src/app/kavro --demo-if-unset=1 "$@"
