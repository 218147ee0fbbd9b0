#!/usr/bin/env bash
# Makes the Debian packages kavro and kavroctl: configures the build folder if
# needed, builds the two programs and the installed files, and runs CPack.
# Prints the paths of the two .deb files (in BUILD_DIR/packages/).
# Usage: tools/make-deb.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$PWD/$build ;; esac

# Only the paths of the packages go to stdout.
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
if grep -qE '^KAVRO_(SANITIZE|TSAN):BOOL=ON' "$build/CMakeCache.txt"; then
  echo "make-deb: $build is a sanitizer build; packages come from the normal build" >&2
  exit 1
fi
cmake --build "$build" -j"${KAVRO_JOBS:-$(nproc)}" --target kavro kavroctl kavro_install_files >&2

rm -f "$build"/packages/*.deb
(cd "$build" && cpack --config CPackConfig.cmake -G DEB >"$build/packages-cpack.log" 2>&1) || {
  cat "$build/packages-cpack.log" >&2
  echo "make-deb: cpack failed" >&2
  exit 1
}
shopt -s nullglob
debs=("$build"/packages/kavro_*.deb "$build"/packages/kavroctl_*.deb)
if [[ ${#debs[@]} -ne 2 ]]; then
  echo "make-deb: expected two packages in $build/packages, found ${#debs[@]}" >&2
  exit 1
fi
printf '%s\n' "${debs[@]}"
