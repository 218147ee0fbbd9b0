#!/usr/bin/env bash
# Refreshes the vendored icons in resources/icons from the npm package
# @mdi/svg (Material Design Icons, Apache-2.0): only the SVGs that the icon
# table (src/model/icon_table.cpp) names as "mdi:<name>", plus the package's
# licence file. Usage: tools/refresh-icons.sh [VERSION]   (default: the one in
# resources/icons/VERSION). Needs npm; installs into a temporary folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$root/resources/icons"
table="$root/src/model/icon_table.cpp"
version="${1:-$(cat "$dest/VERSION" 2>/dev/null || echo latest)}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm install --silent --no-audit --no-fund --ignore-scripts \
    --no-package-lock "@mdi/svg@$version" >/dev/null)
pkg="$work/node_modules/@mdi/svg"
installed="$(node -p "require('$pkg/package.json').version")"

mapfile -t names < <(grep -oE '"mdi:[a-z0-9-]+"' "$table" | sed -E 's/"mdi:(.*)"/\1/' | sort -u)
[[ ${#names[@]} -gt 0 ]] || { echo "refresh-icons: no icons named in $table"; exit 1; }

missing=0
for n in "${names[@]}"; do
  [[ -f "$pkg/svg/$n.svg" ]] || { echo "refresh-icons: $n.svg is not in @mdi/svg $installed"; missing=1; }
done
[[ $missing -eq 0 ]] || exit 1

mkdir -p "$dest"
rm -f "$dest"/*.svg
for n in "${names[@]}"; do
  cp "$pkg/svg/$n.svg" "$dest/$n.svg"
done
cp "$pkg/LICENSE" "$dest/LICENSE"
echo "$installed" > "$dest/VERSION"
echo "refresh-icons: ${#names[@]} icons from @mdi/svg $installed"
