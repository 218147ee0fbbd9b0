#!/usr/bin/env python3
"""Writes the built-in chart statistics of the demo homes.

    tools/make-demo-stats.py [output folder]   (default: resources/demo/stats)

Five files DEMOSTATS1.xml .. DEMOSTATS5.xml, each a "data" element holding
"dpoint" records (time in Unix seconds, mean, min, max, total). The client
puts the statistics header in front and moves the points to the current day,
so every series starts at the same stored time, START:

  DEMOSTATS1  room temperature (degrees C), one day in 15-minute points
  DEMOSTATS2  electricity consumption (kW mean per hour, kWh total), one week
  DEMOSTATS3  solar production today (kW mean per quarter hour, kWh total)
  DEMOSTATS4  solar production (kW mean per hour, kWh total), one week
  DEMOSTATS5  gas consumption (m3 per hour), one week

Day series (chart type 10) cover the day the client shows them on, from
midnight; week series (chart type 30) end at that midnight and start a week
earlier. Every run gives the same bytes (fixed seeds).
"""

import math
import os
import random
import sys

START = 1368131400  # first stored point; shown at midnight (a week earlier for week series)
QUARTER = 900
HOUR = 3600
DAY = 86400


def fmt(value, decimals):
    text = f"{value:.{decimals}f}"
    return "0" if float(text) == 0 else text


def document(points, decimals):
    lines = ["<!-- Built-in demo statistics, written by tools/make-demo-stats.py. -->", "<data>"]
    for t, mean, lo, hi, total in points:
        lines.append(
            f"<dpoint><time>{t}</time><mean>{fmt(mean, decimals)}</mean>"
            f"<min>{fmt(lo, decimals)}</min><max>{fmt(hi, decimals)}</max>"
            f"<total>{fmt(total, decimals)}</total></dpoint>"
        )
    lines.append("</data>")
    return "\n".join(lines) + "\n"


def room_temperature(rng):
    """Living room over one day: night set-back, warm morning and evening."""

    def set_point(h):
        if h < 6.5:
            return 17.5
        if h < 8.5:
            return 21.0
        if h < 17.0:
            return 19.5
        if h < 22.5:
            return 21.3
        return 17.5

    points = []
    temp = 19.2
    for k in range(24 * 4 + 1):
        h = k / 4
        target = set_point(h)
        # Heating pulls up within the hour; the house cools over hours.
        rate = 0.45 if target > temp else 0.08
        temp += (target - temp) * rate
        sun = 0.6 * math.exp(-((h - 14.5) ** 2) / 6.0)  # afternoon sun on the windows
        mean = temp + sun + rng.uniform(-0.08, 0.08)
        spread = 0.05 + abs(target - temp) * 0.15 + rng.uniform(0.0, 0.1)
        points.append((START + k * QUARTER, mean, mean - spread, mean + spread * 1.2, 0.0))
    return points


def consumption_week(rng):
    """Household electricity, hourly, seven days."""
    points = []
    for k in range(7 * 24 + 1):
        day, h = divmod(k, 24)
        busy = 0.85 + 0.3 * rng.random() + (0.25 if day in (2, 3) else 0.0)
        base = 0.22 + 0.05 * rng.random()
        load = base
        load += 0.9 * math.exp(-((h - 7.5) ** 2) / 1.2) * busy
        load += 0.35 * math.exp(-((h - 12.5) ** 2) / 2.0) * busy
        load += 1.9 * math.exp(-((h - 18.5) ** 2) / 1.5) * busy
        load += 0.6 * math.exp(-((h - 21.0) ** 2) / 2.5) * busy
        lo = max(0.12, base - 0.08 * rng.random())
        hi = load + 0.4 + (2.2 * rng.random() if 6 <= h <= 22 else 0.3 * rng.random())
        points.append((START + k * HOUR, load, lo, hi, load))
    return points


def solar(h, peak):
    """Clear-sky output of the panels at hour h (sunrise 6, sunset 21)."""
    if h <= 6.0 or h >= 21.0:
        return 0.0
    return peak * math.sin(math.pi * (h - 6.0) / 15.0) ** 1.6


def solar_day(rng):
    """Solar production over today, quarter-hourly."""
    points = []
    cloud = 1.0
    for k in range(24 * 4 + 1):
        h = k / 4
        cloud = min(1.0, max(0.35, cloud + rng.uniform(-0.12, 0.12)))
        clear = solar(h, 4.2)
        mean = clear * cloud
        lo = mean * (0.7 + 0.2 * rng.random()) if mean > 0 else 0.0
        hi = min(clear * 1.05, mean * (1.05 + 0.15 * rng.random())) if mean > 0 else 0.0
        points.append((START + k * QUARTER, mean, lo, max(hi, mean), mean * QUARTER / HOUR))
    return points


def solar_week(rng):
    """Solar production, hourly, seven days of changing weather."""
    points = []
    weather = [rng.uniform(0.3, 1.0) for _ in range(8)]
    for k in range(7 * 24 + 1):
        day, h = divmod(k, 24)
        clear = solar(h + 0.5, 4.2)
        mean = clear * min(1.0, weather[day] * rng.uniform(0.8, 1.15))
        lo = mean * rng.uniform(0.5, 0.9) if mean > 0 else 0.0
        hi = min(clear * 1.05, mean * rng.uniform(1.05, 1.3)) if mean > 0 else 0.0
        points.append((START + k * HOUR, mean, lo, max(hi, mean), mean))
    return points


def gas_week(rng):
    """Gas for heating and hot water, hourly, seven days (m3)."""
    points = []
    chill = [rng.uniform(0.6, 1.2) for _ in range(8)]
    for k in range(7 * 24 + 1):
        day, h = divmod(k, 24)
        use = 0.02 + 0.02 * rng.random()
        use += 0.55 * chill[day] * math.exp(-((h - 6.8) ** 2) / 0.8)  # morning warm-up
        use += 0.30 * chill[day] * math.exp(-((h - 17.5) ** 2) / 1.5)  # evening warm-up
        use += 0.15 * chill[day] * (1.0 if 8 <= h <= 22 else 0.2)  # keeping it warm
        use += 0.12 * math.exp(-((h - 7.2) ** 2) / 0.3)  # showers
        use += 0.08 * math.exp(-((h - 19.0) ** 2) / 0.5)  # dishes
        lo = use * rng.uniform(0.0, 0.4)
        hi = use * rng.uniform(1.4, 2.4) + 0.05
        points.append((START + k * HOUR, use, lo, hi, use))
    return points


SERIES = [
    ("DEMOSTATS1", 1001, room_temperature, 2),
    ("DEMOSTATS2", 1002, consumption_week, 3),
    ("DEMOSTATS3", 1003, solar_day, 3),
    ("DEMOSTATS4", 1004, solar_week, 3),
    ("DEMOSTATS5", 1005, gas_week, 3),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "demo", "stats")
    os.makedirs(out, exist_ok=True)
    for name, seed, make, decimals in SERIES:
        text = document(make(random.Random(seed)), decimals)
        with open(os.path.join(out, name + ".xml"), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        print(f"{name}.xml: {len(text)} bytes")


if __name__ == "__main__":
    main()
