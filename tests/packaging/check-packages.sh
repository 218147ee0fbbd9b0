#!/usr/bin/env bash
# Makes the Debian packages with tools/make-deb.sh and checks them without
# installing them: names, version, architecture, file lists, dependencies,
# the desktop entry, the AppStream data, the manual page, the icons, no
# run-time path into the build folder, and that the unpacked programs start.
# Usage: tests/packaging/check-packages.sh BUILD_DIR
# Exits non-zero with the reasons on stderr when any check fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?usage: check-packages.sh BUILD_DIR}
case $build in /*) ;; *) build=$PWD/$build ;; esac

failures=0
fail() { echo "check-packages: FAIL: $*" >&2; failures=$((failures + 1)); }
need() { command -v "$1" >/dev/null || { echo "check-packages: $1 is missing (package $2)" >&2; exit 1; }; }
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need readelf binutils
need file file
need man man-db

made=$("$root/tools/make-deb.sh" "$build") || { echo "check-packages: FAIL: tools/make-deb.sh failed" >&2; exit 1; }
mapfile -t debs <<<"$made"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
kavro_deb="$build/packages/kavro_${version}-1_${arch}.deb"
ctl_deb="$build/packages/kavroctl_${version}-1_${arch}.deb"
[[ " ${debs[*]} " == *" $kavro_deb "* ]] || fail "make-deb did not name $kavro_deb (it printed: ${debs[*]})"
[[ " ${debs[*]} " == *" $ctl_deb "* ]] || fail "make-deb did not name $ctl_deb (it printed: ${debs[*]})"
for deb in "$kavro_deb" "$ctl_deb"; do
  [[ -f "$deb" ]] || { echo "check-packages: FAIL: $deb was not made" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check_control DEB NAME: the control fields every package has.
check_control() {
  local deb=$1 name=$2 field
  [[ $(dpkg-deb -f "$deb" Package) == "$name" ]] || fail "$deb: Package is not $name"
  [[ $(dpkg-deb -f "$deb" Version) == "${version}-1" ]] || fail "$deb: Version is not ${version}-1"
  [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "$deb: Architecture is not $arch"
  for field in Maintainer Description Section Homepage; do
    [[ -n $(dpkg-deb -f "$deb" "$field") ]] || fail "$deb: no $field"
  done
}
# depends_on DEB PACKAGE: whether Depends names PACKAGE.
depends_on() {
  dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$2"
}
# check_files DEB LISTFILE WANTED...: every wanted path is there; nothing
# outside /usr; nothing from the build folder or the tests.
check_files() {
  local deb=$1 list=$2 path; shift 2
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$list"
  for path in "$@"; do
    grep -qx "$path" "$list" || fail "$deb: $path is missing"
  done
  while read -r path; do
    [[ $path == /usr/* || $path == / ]] || fail "$deb: $path is outside /usr"
    case $path in
      *CMakeFiles* | *_autogen* | *.o | *.a | *.cmake | */tests/* | *_tests | *_test | */build/* | "$build"*)
        fail "$deb: $path comes from the build folder or the tests" ;;
    esac
  done <"$list"
}
# check_runpath BINARY: no RPATH or RUNPATH into the build or source folder.
check_runpath() {
  local paths
  paths=$(readelf -d "$1" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  if [[ -n $paths && ( $paths == *"$build"* || $paths == *"$root"* ) ]]; then
    fail "$1: run-time path into the build folder: $paths"
  fi
}

# The client.
check_control "$kavro_deb" kavro
app_id=net.kavro.kavro
icons=()
for size in 16 24 32 48 64 128 256; do
  icons+=("/usr/share/icons/hicolor/${size}x${size}/apps/kavro.png")
done
check_files "$kavro_deb" "$work/kavro.list" /usr/bin/kavro \
  "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
  "${icons[@]}" /usr/share/icons/hicolor/scalable/apps/kavro.svg /usr/share/doc/kavro/copyright
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 gstreamer1.0-plugins-base \
    gstreamer1.0-plugins-good; do
  depends_on "$kavro_deb" "$lib" || fail "$kavro_deb: Depends lacks $lib"
done
mkdir "$work/kavro"
dpkg-deb -x "$kavro_deb" "$work/kavro"
desktop-file-validate "$work/kavro/usr/share/applications/$app_id.desktop" ||
  fail "desktop-file-validate rejects $app_id.desktop"
grep -qx 'Icon=kavro' "$work/kavro/usr/share/applications/$app_id.desktop" ||
  fail "$app_id.desktop does not name the icon kavro"
appstreamcli validate --no-net --pedantic "$work/kavro/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli rejects $app_id.metainfo.xml"
appstreamcli validate-tree --no-net --pedantic "$work/kavro" ||
  fail "appstreamcli rejects the installed tree of kavro (desktop entry, icon, metainfo)"
grep -q "<release version=\"$version\"" "$work/kavro/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "$app_id.metainfo.xml has no release $version"
for size in 16 24 32 48 64 128 256; do
  file -b "$work/kavro/usr/share/icons/hicolor/${size}x${size}/apps/kavro.png" |
    grep -q "^PNG image data, $size x $size," || fail "the ${size} px icon is not a $size x $size PNG"
done
check_runpath "$work/kavro/usr/bin/kavro"
"$work/kavro/usr/bin/kavro" --help >/dev/null || fail "the unpacked kavro --help fails"

# The command-line tool.
check_control "$ctl_deb" kavroctl
check_files "$ctl_deb" "$work/kavroctl.list" /usr/bin/kavroctl /usr/share/man/man1/kavroctl.1.gz \
  /usr/share/doc/kavroctl/copyright
for lib in libqt6core6 libqt6network6; do
  depends_on "$ctl_deb" "$lib" || fail "$ctl_deb: Depends lacks $lib"
done
depends_on "$ctl_deb" libqt6widgets6 && fail "$ctl_deb: depends on the widgets library"
mkdir "$work/kavroctl"
dpkg-deb -x "$ctl_deb" "$work/kavroctl"
check_runpath "$work/kavroctl/usr/bin/kavroctl"
XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
  "$work/kavroctl/usr/bin/kavroctl" --help >"$work/kavroctl.help" ||
  fail "the unpacked kavroctl --help fails"
grep -q 'KAVRO_PASSWORD' "$work/kavroctl.help" || fail "kavroctl --help does not name KAVRO_PASSWORD"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \
  "$work/kavroctl/usr/share/man/man1/kavroctl.1.gz" 2>&1 >/dev/null || echo "man failed")
[[ -z $man_warnings ]] || fail "the manual page of kavroctl: $man_warnings"
for section in SYNOPSIS COMMANDS OPTIONS ENVIRONMENT 'EXIT STATUS' FILES; do
  zcat "$work/kavroctl/usr/share/man/man1/kavroctl.1.gz" | grep -qx "\.SH $section" ||
    fail "the manual page of kavroctl has no $section"
done

if ((failures > 0)); then
  echo "check-packages: $failures check(s) failed" >&2
  exit 1
fi
echo "check-packages: both packages are fine: ${debs[*]}"
