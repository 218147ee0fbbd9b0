#!/usr/bin/env bash
# Gives every libFuzzer target in a folder a short, bounded run on its seed
# corpus. Usage: tools/fuzz-smoke.sh FOLDER SECONDS
set -euo pipefail
dir="$1"; seconds="${2:-20}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
found=0
for target in "$dir"/fuzz_*; do
  [[ -x "$target" && -f "$target" ]] || continue
  found=1
  name=$(basename "$target")
  seeds="$root/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [[ -d "$seeds" ]] && cp -r "$seeds"/. "$work"/ 2>/dev/null || true
  echo "fuzz smoke: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=0 "$work" >"$work.log" 2>&1 || {
      tail -n 60 "$work.log"; echo "fuzz smoke: $name FAILED"; exit 1; }
  rm -rf "$work" "$work.log"
done
[[ $found -eq 1 ]] || { echo "fuzz smoke: no targets in $dir"; exit 1; }
echo "fuzz smoke: all targets ran clean"
