"""Expectations about a host's render that do not come from the processor's own code: delay,
magnitude response, level and harmonics, worked out with plain DFTs (no numpy needed)."""

import cmath
import math

# The latency the plug-in reports, in samples, per sample rate: the delay of its oversampling
# filters (8x up to 50 kHz, 4x up to 100 kHz, 2x up to 200 kHz, none above).
LATENCY = {44100: 59, 48000: 59, 88200: 56, 96000: 56, 176400: 49, 192000: 49}


class Unexpected(Exception):
    pass


def dft(samples, freq, rate):
    """The complex DFT of the samples at one frequency (rectangular window)."""
    w = -2j * math.pi * freq / rate
    step = cmath.exp(w)
    acc, phasor = 0j, 1 + 0j
    for x in samples:
        acc += x * phasor
        phasor *= step
    return acc


def tone_db(samples, freq, rate):
    """Level of a steady sine at freq in dB re amplitude 1 (Hann window, so neighbours leak little)."""
    n = len(samples)
    windowed = [x * (0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))) for i, x in enumerate(samples)]
    magnitude = abs(dft(windowed, freq, rate)) / (0.25 * n)
    return 20 * math.log10(max(magnitude, 1e-15))


def rms_db(samples):
    return 10 * math.log10(max(sum(x * x for x in samples) / len(samples), 1e-30))


def measured_delay(output, impulse_at, rate, low=14000, high=20000, step=100):
    """The delay of the output's response to an isolated input impulse, in samples, from the slope of
    its phase between two high frequencies (where the crossover's all-pass phase adds almost none).
    The phase is unwrapped in steps small enough for delays up to a few hundred samples."""
    lead = 64
    window = output[impulse_at - lead:impulse_at - lead + 2048]
    turned, previous, f = 0.0, cmath.phase(dft(window, low, rate)), low
    while f < high:
        f += step
        phase = cmath.phase(dft(window, f, rate))
        turned += (phase - previous + math.pi) % (2 * math.pi) - math.pi
        previous = phase
    return -turned / (2 * math.pi * (high - low) / rate) - lead


def check_delay(output, impulse_at, rate, expected, what, offset=0):
    """The measured delay (less a host's own offset) is within a sample of the expected latency: the
    filters' delay is not a whole number of samples, and the latency is its rounded value."""
    delay = measured_delay(output, impulse_at, rate) - offset
    if abs(delay - expected) >= 1.0:
        raise Unexpected(f"{what}: the signal comes out {delay:.2f} samples late, expected {expected}")
    return delay


def check_flat_response(output, impulse_at, amplitude, delay, rate, tolerance_db, what,
                        freqs=(100, 250, 500, 1000, 2000, 3000, 5000, 8000, 12000, 16000, 19000)):
    """The response to an isolated impulse has the magnitude of the impulse at every frequency."""
    start = impulse_at + delay - 256
    response = output[start:start + 2048]
    worst = 0.0
    for f in freqs:
        gain_db = 20 * math.log10(max(abs(dft(response, f, rate)), 1e-15) / abs(amplitude))
        if abs(gain_db) > abs(worst):
            worst = gain_db
        if abs(gain_db) > tolerance_db:
            raise Unexpected(f"{what}: the magnitude response is {gain_db:+.3f} dB at {f} Hz "
                             f"(allowed ±{tolerance_db} dB)")
    return worst


def check_same_level(output, source, tolerance_db, what):
    difference = rms_db(output) - rms_db(source)
    if abs(difference) > tolerance_db:
        raise Unexpected(f"{what}: the level changed by {difference:+.3f} dB (allowed ±{tolerance_db} dB)")
    return difference


def check_added_harmonic(output, source, fundamental, harmonic, rate, min_db, what):
    """The output carries the harmonic at least min_db re its fundamental; the input carries none."""
    in_db = tone_db(source, harmonic * fundamental, rate) - tone_db(source, fundamental, rate)
    out_db = tone_db(output, harmonic * fundamental, rate) - tone_db(output, fundamental, rate)
    if in_db > -90:
        raise Unexpected(f"{what}: the test signal already holds harmonic {harmonic} of {fundamental} Hz ({in_db:.1f} dB)")
    if out_db < min_db:
        raise Unexpected(f"{what}: harmonic {harmonic} of {fundamental} Hz is only {out_db:.1f} dB "
                         f"re the fundamental (expected above {min_db} dB)")
    return out_db
