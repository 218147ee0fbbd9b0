#!/usr/bin/env python3
"""Writes the alert sounds the client ships (resources/sounds/*.wav).

Each sound is a short sequence of soft sine tones, 16-bit mono at 22050 Hz,
so the files stay small and need no outside material. Run it again after
changing a sound; the output is the same on every run.
"""
import math
import pathlib
import struct
import wave

RATE = 22050

# name: list of (frequency in Hz, seconds); frequency 0 is a pause.
SOUNDS = {
    "default": [(880, 0.18), (0, 0.06), (660, 0.25)],
    "chime": [(1046.5, 0.22), (784, 0.22), (523.25, 0.4)],
    "bell": [(1318.5, 0.6)],
    "doorbell": [(659.25, 0.35), (523.25, 0.55)],
    "beep": [(1000, 0.15), (0, 0.1), (1000, 0.15)],
    "alarm": [(880, 0.2), (1175, 0.2), (880, 0.2), (1175, 0.2), (880, 0.2), (1175, 0.2)],
}


def tone(freq, seconds):
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        if freq == 0:
            out.append(0)
            continue
        # 10 ms fade in, exponential decay: no clicks at the ends.
        attack = min(1.0, i / (0.01 * RATE))
        decay = math.exp(-3.0 * i / n)
        release = min(1.0, (n - i) / (0.01 * RATE))
        v = math.sin(2 * math.pi * freq * i / RATE) * attack * decay * release
        out.append(int(v * 0.6 * 32767))
    return out


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "resources" / "sounds"
    folder.mkdir(parents=True, exist_ok=True)
    for name, notes in SOUNDS.items():
        samples = []
        for freq, seconds in notes:
            samples += tone(freq, seconds)
        with wave.open(str(folder / (name + ".wav")), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(struct.pack("<%dh" % len(samples), *samples))


if __name__ == "__main__":
    main()
