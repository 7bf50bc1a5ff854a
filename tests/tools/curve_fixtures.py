#!/usr/bin/env python3
"""Derives the Punchy and Vintage fixtures of EngineCurvesTest from the curves' definitions,
independently of the C++ code: single-precision arithmetic is emulated by rounding every operation
to float32; tanh, sin and exp are Python's double-precision functions rounded the same way (the C
library's single-precision results may differ by an ulp, which the test's tolerance allows).

Run it to print the values; the test holds them as literals."""
import math
import struct


def f(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def sgn(x):
    return 1.0 if x >= 0.0 else -1.0


def clamp(x, lo, hi):
    return min(max(x, lo), hi)


G = 352800.0  # 44.1 kHz at 8x


class Punchy:
    attack = f(1.0 - math.exp(-1.0 / (0.0003 * G)))
    release = f(1.0 - math.exp(-1.0 / (0.008 * G)))
    slow_c = f(1.0 - math.exp(-1.0 / (0.08 * G)))
    lowpass_c = f(1.0 - math.exp(-2.0 * math.pi * 3000.0 / G))

    def __init__(self):
        self.fast = self.slow = self.lowpass = 0.0

    def __call__(self, x):
        ax = abs(x)
        c = self.attack if ax > self.fast else self.release
        fast = f(self.fast + f(c * f(ax - self.fast)))
        slow = f(self.slow + f(self.slow_c * f(ax - self.slow)))
        self.fast, self.slow = fast, slow
        tr = clamp(f(4.0 * f(fast - slow)), 0.0, 1.0)
        x2 = f(x * x)
        if ax >= f(1.4142135381698608):
            y0 = f(sgn(x) * f(0.9428090453147888))
        else:
            y0 = f(f(1.0 + f(x2 / -6.0)) * x)
        if x >= 0.0:
            ya = f(0.570899248123169) if ax >= f(0.8563488721847534) else f(f(1.0 + f(x2 / f(-2.2))) * x)
        else:
            ya = f(-0.48686453700065613) if ax >= f(0.730296790599823) else f(f(1.0 + f(x2 / f(-1.6))) * x)
        ym = f(y0 + f(tr * f(ya - y0)))
        self.lowpass = f(self.lowpass + f(self.lowpass_c * f(ym - self.lowpass)))
        edge = f(f(f(0.3499999940395355) * tr) * f(ym - self.lowpass))
        room = max(0.0, f(1.0 - abs(ym)))
        return clamp(f(ym + clamp(edge, -room, room)), -1.0, 1.0)


class Vintage:
    bias = f(math.tanh(f(0.09450000524520874)))
    span = f(f(math.tanh(f(1.4445000886917114))) - bias)
    c3 = f(-0.1 / f(G / 44100.0))

    def __init__(self):
        self.tone = 0.0
        self.loop = [0.0, 0.0]
        self.slot = 0

    def __call__(self, x):
        a = min(abs(x), 1.0)
        u = f(f(f(math.tanh(f(f(1.350000023841858) * f(x + f(0.07000000029802322))))) - self.bias) / self.span)
        fc = f(16000.0 - f(10000.0 * a))
        k = f(1.0 - math.exp(fc * -6.283185307179586 / G))
        self.tone = f(self.tone + f(k * f(u - self.tone)))
        j = 1 - self.slot
        v = f(f(0.05 * u) + self.loop[j])
        q = clamp(f(v + f(f(f(v * v) * v) * self.c3)), -1.0, 1.0)
        self.loop[j] = f(math.sin(q))
        d = f(f(1.0 - abs(u)) * f(0.00013))
        for s in (0, 1):
            value = self.loop[s]
            if value > d:
                value = f(value - d)
            if value < -d:
                value = f(value + d)
            self.loop[s] = value
        yv = f(u + f(f(f(0.3 * a)) * f(self.tone - u)))
        self.slot = j
        room = max(0.0, f(1.0 - abs(yv)))
        bloom = abs(f(a * f(f(self.loop[0] + self.loop[1]) * f(0.08))))
        return clamp(f(f(yv + f(sgn(x) * min(room, bloom))) * f(0.5981845855712891)), -1.0, 1.0)


def punchy_input(n):
    """A step up to 0.8 held for 2000 samples, then down to 0.2, then a negative step to -0.9."""
    return 0.8 if n < 2000 else (0.2 if n < 3000 else -0.9)


def vintage_input(n):
    """A 1 kHz sine of amplitude 0.9, in float as the test makes it."""
    return f(0.9 * math.sin(2.0 * math.pi * 1000.0 * n / G))


def run(curve, signal, checkpoints):
    out = {}
    for n in range(max(checkpoints) + 1):
        y = curve(signal(n))
        if n in checkpoints:
            out[n] = y
    return out


PUNCHY_CHECKPOINTS = (0, 10, 40, 200, 1999, 2005, 2100, 2999, 3002, 3050)
VINTAGE_CHECKPOINTS = (25, 50, 125, 150, 200, 225, 275, 325, 375, 725, 900, 2999)

if __name__ == "__main__":
    for name, curve, signal, checkpoints in (("Punchy", Punchy(), punchy_input, PUNCHY_CHECKPOINTS),
                                             ("Vintage", Vintage(), vintage_input, VINTAGE_CHECKPOINTS)):
        print(name)
        for n, y in sorted(run(curve, signal, set(checkpoints)).items()):
            print(f"    {{ {n}, {y!r}f }},")
