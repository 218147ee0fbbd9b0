#!/bin/bash
# Makes docs/desktop-menu.png for the README: a desktop's application menu
# (rofi's application launcher, on an X server of its own under xvfb-run)
# finding kavro through the desktop entry and icons of the kavro package.
# The package is unpacked into a temporary folder, never installed.
# Usage: tools/desktop-menu-picture.sh [BUILD_DIR]   (default: build; the
# packages come from tools/make-deb.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/tools/install-deps.sh" "$root/tools/debian-packages-docs.txt"
shopt -s nullglob
debs=("$build"/packages/kavro_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "desktop-menu-picture: run tools/make-deb.sh first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "${debs[0]}" "$work/root"
export XDG_DATA_DIRS="$work/root/usr/share:/usr/share"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_CONFIG_HOME/rofi"
# A menu in the look of a light desktop theme.
cat > "$XDG_CONFIG_HOME/rofi/config.rasi" <<'RASI'
configuration { show-icons: true; drun-display-format: "{name}  <span weight='light' size='small'><i>{generic}</i></span>"; }
* { font: "DejaVu Sans 13"; background-color: #FAFAFA; text-color: #202124; }
window { width: 560px; border: 1px; border-color: #C8CCD2; padding: 14px; }
inputbar { padding: 8px; border: 0 0 1px 0; border-color: #DADCE0; }
listview { lines: 4; spacing: 6px; padding: 10px 0 0 0; }
element { padding: 8px; border-radius: 6px; }
element selected { background-color: #D2E3FC; }
element-icon { size: 40px; }
RASI
xvfb-run -a -s "-screen 0 640x360x24" bash -c '
  rofi -show drun -filter kavro -theme-str "window { location: center; }" &
  pid=$!
  sleep 3
  xwd -root -silent > "$0/menu.xwd"
  kill $pid' "$work"
python3 "$root/tools/xwd-to-png.py" "$work/menu.xwd" "$root/docs/desktop-menu.png"
echo "desktop-menu-picture: wrote docs/desktop-menu.png"
