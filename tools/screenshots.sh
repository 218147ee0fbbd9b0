#!/bin/bash
# Makes the README pictures under xvfb-run: setting up a home
# (docs/setup-*.png: the start screen, the settings with a device the search
# found, a check in progress, a message popup and the PIN panel), the three
# demo homes (docs/demo*.png), their controls (docs/cells-*.png) and floor
# plans (docs/floor-plan*.png), cameras (docs/camera-*.png), audio players
# (docs/audio-*.png), the weather (docs/weather.png), energy and charts
# (docs/energy.png), a web page row (docs/web-page.png), the scene editor (docs/scenes-demo*.png,
# docs/scene-editor-device.png), the schedule editor (docs/scheduler-*.png)
# the presence simulation (docs/simulation.png), an alert's banner
# (docs/alert-banner.png), the alert log (docs/alert-log.png) and the firmware
# window (docs/firmware-available.png). Everything talks to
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

# The web engine's sandbox does not start for root (these pictures only).
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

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
  XDG_DATA_HOME=$data XDG_CONFIG_HOME=$config xvfb-run -a -s "-screen 0 1280x1500x24" \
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
# The demo homes at 1100x750, the introduction tapped away first.
demo() { # N ARGS...
  local n=$1; shift
  run "$work/demo$n-$RANDOM" --demo="$n" --size=1100x750 "--tap=Next@300" "--tap=Next@400" \
    "--tap=Next@500" "--tap=Begin@600" "$@"
}
demo 1 --quit-after=6500 "--shot=$out/demo1.png@1800" "--tap=Bookcase spots@2000" \
  "--tap=Venetian blinds@2500" "--shot=$out/cells-shutter.png@3500" \
  "--tap=Kitchen@4000" "--tap=Dining table@4800" "--shot=$out/cells-dimmers.png@5800"
demo 1 --quit-after=4500 "--tap=Bedroom@2000" "--tap=Wall colour@3000" \
  "--shot=$out/cells-colour-wheel.png@4000"
demo 1 --quit-after=3800 "--tap=Climate@2000" "--shot=$out/cells-climate.png@3200"
demo 1 --quit-after=3800 "--tap=Ground floor: lights@2000" "--shot=$out/floor-plan.png@3200"
demo 2 --quit-after=3800 "--tap=Floor plan@2000" "--shot=$out/floor-plan-office.png@3200"
demo 3 --quit-after=3800 "--tap=Climate@2000" "--shot=$out/cells-climate-classic.png@3200"
demo 2 --quit-after=5000 "--shot=$out/demo2.png@1800" "--tap=Meeting room@2000" \
  "--tap=Ceiling light@3200" "--shot=$out/cells-colour-temperature.png@4200"
demo 3 --quit-after=6000 "--shot=$out/demo3.png@1800" "--tap=Living room@2000" \
  "--tap=Ceiling light@3000" "--shot=$out/cells-classic.png@3800" "--tap=Home@4000" \
  "--tap=Bedroom@4500" "--tap=Wall colour@5000" "--shot=$out/cells-colour-sliders.png@5700"
# Audio players: the row, the full view with its rooms and the small player
# on a room picture (demo 1); the weather of demo 2.
demo 1 --size=1100x1400 --quit-after=5500 "--tap=Living room@2000" \
  "--shot=$out/audio-player.png@3000" "--tap=Full screen@3200" "--tap=Rooms@3800" \
  "--shot=$out/audio-full-view.png@4800"
demo 1 --quit-after=3800 "--tap=Living room view@2000" "--shot=$out/audio-compact.png@3200"
demo 2 --quit-after=3800 "--tap=Weather@2000" "--shot=$out/weather.png@3200"

# Energy and charts (demo 1), a web page row (demo 2; the page is built in).
demo 1 --size=1100x1400 --quit-after=5000 "--tap=Energy@2000" "--shot=$out/energy.png@4200"
demo 2 --quit-after=6500 "--tap=Server room@2000" "--shot=$out/web-page.png@6000"

# Cameras: the front door of demo 1 and the two cameras of demo 3.
demo 1 --size=1100x900 --quit-after=4500 "--tap=Garden@2000" "--shot=$out/camera-demo1.png@3500"
demo 3 --size=1100x900 --quit-after=4500 "--tap=Security@2000" "--shot=$out/camera-demo3.png@3500"
# The scene editor in each demo home: a scene, its add list, delete mode.
demo 1 --quit-after=5200 "--menu=Scenarios@2000" "--tap=Scenario Living room romantic@3000" \
  "--tap=+@3800" "--shot=$out/scenes-demo1.png@4700"
demo 2 --quit-after=5200 "--menu=Scenarios@2000" "--tap=Scenario Bedroom wake up@3000" \
  "--shot=$out/scenes-demo2.png@4700"
demo 3 --quit-after=5200 "--menu=Scenarios@2000" "--tap=Scenario Kitchen dining@3000" \
  "--tap=Delete parts@3600" "--tap=Kitchen - Sink@4000" "--shot=$out/scenes-demo3.png@4700"
# The schedule editor in each demo home: the alarm clock, a new schedule at
# sunset, the list of targets.
demo 1 --size=1100x900 --quit-after=5200 "--menu=Scheduler@2000" \
  "--tap=Alarm clock - (Mon Tue Wed Thu ) 6:50@3000" "--shot=$out/scheduler-demo1.png@4500"
demo 2 --size=1100x900 --quit-after=5200 "--menu=Scheduler@2000" "--tap=Add schedule@3000" \
  "--tap=Sunset@3600" "--shot=$out/scheduler-demo2.png@4500"
demo 3 --size=1100x900 --quit-after=5200 "--menu=Scheduler@2000" \
  "--tap=Alarm clock - (Mon Tue Wed Thu ) 6:50@3000" "--tap=Change@3600" \
  "--shot=$out/scheduler-demo3.png@4500"
# A device's scene with commands, a day scheduler, the presence simulation, an
# alert, the alert log and the firmware window (which demo homes do not have),
# drawn by their tests against the fake device.
dialogs_tests=$build/tests/dialogs/dialogs_tests
if [ -x "$dialogs_tests" ]; then
  KAVRO_SHOT_DIR=$out QT_QPA_PLATFORM=offscreen "$dialogs_tests" \
    --gtest_filter='SceneEditorTest.AddListOpensGroups*:SimulationTest.ShowsTheKnown*:SchedulerTest.Removing*:AlertLogTest.NewestFirst*:FirmwareTest.UpdateRuns*' \
    >/dev/null
fi
app_test=$build/tests/app/app_test
if [ -x "$app_test" ]; then
  KAVRO_SHOT_DIR=$out QT_QPA_PLATFORM=offscreen "$app_test" \
    --gtest_filter='AlertOnPagesTest.*' >/dev/null
fi
ls -1 "$out"/setup-*.png "$out"/demo*.png "$out"/cells-*.png "$out"/floor-plan*.png \
  "$out"/camera-*.png "$out"/audio-*.png "$out"/weather.png "$out"/energy.png \
  "$out"/web-page.png "$out"/scenes-*.png "$out"/scene-editor-device.png "$out"/simulation.png \
  "$out"/scheduler-*.png "$out"/alert-banner.png "$out"/alert-log.png \
  "$out"/firmware-available.png
