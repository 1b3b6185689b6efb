#!/usr/bin/env python3
"""Writes the finish sound: a short two-note chime, 16-bit mono PCM WAVE, 44.1 kHz."""
import math
import struct
import sys
import wave

RATE = 44100


def chime():
    samples = []
    for freq, start, length in ((880.0, 0.0, 0.35), (1318.5, 0.18, 0.55)):
        first = int(start * RATE)
        while len(samples) < first + int(length * RATE):
            samples.append(0.0)
        for n in range(int(length * RATE)):
            t = n / RATE
            envelope = math.exp(-5.0 * t) * min(1.0, t * 200.0)
            samples[first + n] += 0.4 * envelope * math.sin(2 * math.pi * freq * t)
    return samples


def main(path):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32000)) for s in chime()))


if __name__ == "__main__":
    main(sys.argv[1])
