#!/usr/bin/env python3
"""Compares a host's rendered WAV with the expected signal, after finding their alignment.

The expected signal is either the input itself (a pass-through render) or a reference
rendered by another tool. A host may delay the render (uncompensated latency) or lose
samples at the start; the offset is searched, reported, and may be required to match.

Exit status: 0 when the aligned signals agree within the tolerance, 1 otherwise.
"""

import argparse
import math
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # the shared wavfile module
import wavfile  # noqa: E402


class Mismatch(Exception):
    pass


def onset(channels, threshold):
    first = None
    for samples in channels:
        for i, v in enumerate(samples):
            if abs(v) > threshold:
                first = i if first is None else min(first, i)
                break
    return first


def expand_channels(expected, rendered):
    """A mono expectation is checked against every rendered channel."""
    if len(expected) == len(rendered):
        return expected
    if len(expected) == 1:
        return expected * len(rendered)
    raise Mismatch(f"channel counts differ: expected {len(expected)}, rendered {len(rendered)}")


def sample_at(samples, index):
    return samples[index] if 0 <= index < len(samples) else 0.0


def coarse_error(expected, rendered, offset, positions):
    total = 0.0
    for exp, ren in zip(expected, rendered):
        for n in positions:
            d = exp[n] - sample_at(ren, n + offset)
            total += d * d
    return total


def find_offset(expected, rendered, max_offset, search_window=64):
    """Offset d such that rendered[n + d] matches expected[n] best.

    Pure Python, so it cannot try every lag on the whole signal: the onsets give a first
    guess, lags around it are ranked on a sparse grid of samples, and the best wins.
    """
    peak = max(max((abs(v) for v in ch), default=0.0) for ch in expected)
    if peak == 0.0:
        raise Mismatch("the expected signal is silent; nothing to align")
    t_exp = onset(expected, 0.25 * peak)
    t_ren = onset(rendered, 0.25 * peak)
    if t_ren is None:
        raise Mismatch("the rendered signal is silent (or far quieter than expected)")
    guess = t_ren - t_exp
    if abs(guess) > max_offset + search_window:
        raise Mismatch(f"the rendered signal starts {guess} samples away from the expected one "
                       f"(more than the allowed {max_offset})")

    length = len(expected[0])
    step = max(1, length // 4000)
    positions = range(t_exp, length, step)
    candidates = range(max(-max_offset, guess - search_window), min(max_offset, guess + search_window) + 1)
    if not candidates:
        raise Mismatch(f"no lag within {max_offset} samples of the onset guess {guess}")
    return min(candidates, key=lambda d: coarse_error(expected, rendered, d, positions))


def compare(expected, rendered, max_offset):
    """Returns (offset, max_abs_error, rms_error, worst_index) over the union of both spans."""
    expected = expand_channels(expected, rendered)
    offset = find_offset(expected, rendered, max_offset)

    worst = 0.0
    worst_at = None
    total = 0.0
    count = 0
    for exp, ren in zip(expected, rendered):
        # Every expected sample must appear; everything else rendered must be silent.
        first = min(0, -offset)
        last = max(len(exp), len(ren) - offset)
        for n in range(first, last):
            d = abs(sample_at(exp, n) - sample_at(ren, n + offset))
            total += d * d
            count += 1
            if d > worst:
                worst, worst_at = d, n
    return offset, worst, math.sqrt(total / max(count, 1)), worst_at


def check(expected_path, rendered_path, tolerance, max_offset, expect_offset=None, out=sys.stdout):
    rate_e, expected = wavfile.read(expected_path)
    rate_r, rendered = wavfile.read(rendered_path)
    if rate_e != rate_r:
        raise Mismatch(f"sample rates differ: expected {rate_e}, rendered {rate_r}")
    offset, worst, rms, worst_at = compare(expected, rendered, max_offset)
    print(f"alignment: rendered lags the expected signal by {offset} samples", file=out)
    print(f"max abs error {worst:.3g} (at expected sample {worst_at}), rms error {rms:.3g}, "
          f"tolerance {tolerance:g}", file=out)
    if expect_offset is not None and offset != expect_offset:
        raise Mismatch(f"the host should align the render exactly (offset {expect_offset}), found {offset}")
    if worst > tolerance:
        raise Mismatch(f"rendered signal differs from the expected one by up to {worst:.6g} "
                       f"(tolerance {tolerance:g}) at expected sample {worst_at}")
    return offset


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output", required=True, help="the host's rendered WAV")
    expected = parser.add_mutually_exclusive_group(required=True)
    expected.add_argument("--input", help="the input that was fed to the host (pass-through check)")
    expected.add_argument("--reference", help="a reference render of the same input by another tool")
    parser.add_argument("--tolerance", type=float, default=0.0, help="max abs sample difference (default 0: exact)")
    parser.add_argument("--max-offset", type=int, default=8192, help="largest lag searched, in samples")
    parser.add_argument("--expect-offset", type=int, help="fail unless the lag is exactly this")
    args = parser.parse_args()
    try:
        check(args.input or args.reference, args.output, args.tolerance, args.max_offset, args.expect_offset)
    except (Mismatch, wavfile.WavError, OSError) as e:
        print(f"compare_wav: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
