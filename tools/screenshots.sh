#!/bin/bash
# Makes the README pictures of setting up a home (docs/setup-*.png) under
# xvfb-run: the start screen, the settings with a device the search found,
# a check in progress, a message popup and the PIN panel. Everything talks to
# loopback only: the "device" found is a small UDP responder on 127.0.0.2 and
# the hosts checked are TCP listeners on 127.0.0.1 that never answer.
# Usage: tools/screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
kavro=$build/src/app/kavro
make_home=$build/tools/screenshots/kavro_make_home
out=$root/docs
for f in "$kavro" "$make_home"; do
  [ -x "$f" ] || { echo "screenshots: $f is missing; build first" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "screenshots: xvfb-run is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# A device that answers the search, and two hosts that accept and stay silent.
python3 - "$work/ports" <<'PY' &
import socket, sys, threading, time
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(("127.0.0.2", 0))
silent = []
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8); silent.append(s)
with open(sys.argv[1], "w") as f:
    f.write("%d %d %d\n" % (udp.getsockname()[1], silent[0].getsockname()[1],
                            silent[1].getsockname()[1]))
held = []
def accept(s):
    while True:
        c, _ = s.accept(); held.append(c)
for s in silent:
    threading.Thread(target=accept, args=(s,), daemon=True).start()
while True:
    data, sender = udp.recvfrom(2048)
    if data == b"Searching kavros\n":
        udp.sendto(b"Here I am # %d-myhome.example" % silent[0].getsockname()[1], sender)
PY
for _ in $(seq 50); do [ -s "$work/ports" ] && break; sleep 0.1; done
read -r search local remote < "$work/ports"

run() { # DATA_HOME ARGS...: the client at 1000x700 with loopback-only settings
  local data=$1; shift
  local config=$work/config-$RANDOM
  mkdir -p "$config/kavro"
  printf '[discovery]\nbroadcastAddress=127.0.0.2\ntargetPort=%s\n[webapi]\nbaseUrl=https://127.0.0.1:9\n' \
    "$search" > "$config/kavro/kavro.conf"
  XDG_DATA_HOME=$data XDG_CONFIG_HOME=$config xvfb-run -a -s "-screen 0 1280x900x24" \
    "$kavro" --size=1000x700 "$@" >/dev/null 2>&1
}

# No account: the start screen, then the settings with the device found.
run "$work/new" --quit-after=1500 "--shot=$out/setup-start.png@1000" \
  "--tap=Next@300" "--tap=Next@400" "--tap=Next@500" "--tap=Begin@600"
run "$work/new2" --quit-after=2500 "--tap=Next@300" "--tap=Next@400" "--tap=Next@500" \
  "--tap=Begin@600" "--tap=SETUP@1200" "--shot=$out/setup-settings.png@2000"

# An account with credentials: a check in progress, then the PIN panel.
KAVRO_PASSWORD=secret12 "$make_home" "$work/home" "My home" demo "127.0.0.1:$local" \
  "127.0.0.1:$remote"
run "$work/home" --quit-after=2500 "--tap=SETUP@800" "--tap=Apply@1300" \
  "--shot=$out/setup-checking.png@2000"
run "$work/home" --quit-after=2000 "--tap=SETUP@800" "--tap=PIN setup@1200" \
  "--shot=$out/setup-pin.png@1600"

# A message popup: Apply with a password too short for an account.
KAVRO_PASSWORD=short "$make_home" "$work/short" "My home" demo "127.0.0.1:$local" \
  "127.0.0.1:$remote"
run "$work/short" --quit-after=2000 "--tap=SETUP@800" "--tap=Apply@1200" \
  "--shot=$out/setup-popup.png@1600"
ls -1 "$out"/setup-*.png
