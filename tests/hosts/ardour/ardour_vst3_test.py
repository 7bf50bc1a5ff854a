#!/usr/bin/env python3
"""CTest entry: renders a stereo signal through the VST3 plug-in in Ardour and checks it.

The signal is generated (test_signal() below, 48 kHz float) unless --input names one.

Without --reference the render must equal the input after alignment (pass-through);
with --reference it must match that render of the same signal within --tolerance.
Parameters given with --param must read back from the plug-in with the value set.
Files (input, render, report) are kept in --artefacts for inspection.
"""

import argparse
import json
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))  # the shared wavfile module
import compare_wav  # noqa: E402
import spectrum  # noqa: E402
import wavfile  # noqa: E402

RATE = 48000


def test_signal():
    """Silence, an impulse per channel (at different times, so swapped channels show),
    two sines per channel with short ramps, and a silent tail that leaves room for latency."""
    length = int(1.5 * RATE)
    left = [0.0] * length
    right = [0.0] * length
    left[int(0.05 * RATE)] = 0.9
    right[int(0.05 * RATE) + 37] = -0.7
    start, end = int(0.1 * RATE), int(1.0 * RATE)
    ramp = 480
    for i in range(start, end):
        t = i / RATE
        g = min(1.0, (i - start) / ramp, (end - 1 - i) / ramp)
        left[i] = g * (0.3 * math.sin(2 * math.pi * 440 * t) + 0.1 * math.sin(2 * math.pi * 5000 * t))
        right[i] = g * (0.25 * math.sin(2 * math.pi * 1000 * t) + 0.1 * math.sin(2 * math.pi * 7300 * t + 1.0))
    return [left, right]


IMPULSES = ((int(0.05 * RATE), 0.9), (int(0.05 * RATE) + 37, -0.7))  # (sample, value) per channel
STEADY = slice(int(0.2 * RATE), int(0.9 * RATE))  # where both sines play at full level


def check_own_expectations(args, input_wav, output_wav):
    """What the render must be whatever the processor's code says: the reported latency, and for a
    generated signal the delay, flatness and level of an unprocessed render or the harmonics that
    processing adds."""
    if args.expect_latency is not None:
        with open(os.path.join(args.artefacts, "report.json")) as f:
            reported = (json.load(f).get("latency") or {}).get("plugin")
        if reported != args.expect_latency:
            raise spectrum.Unexpected(f"Ardour sees a plug-in latency of {reported}, expected {args.expect_latency}")
        print(f"latency reported to Ardour: {reported} samples")

    if not (args.expect_flat or args.expect_harmonic):
        return
    if args.input:
        raise spectrum.Unexpected("--expect-flat and --expect-harmonic need the generated signal")
    rate, source = wavfile.read(input_wav)
    _, output = wavfile.read(output_wav)

    for ch, (at, value) in enumerate(IMPULSES):
        what = f"channel {ch + 1}"
        if args.expect_flat:
            # Ardour's export compensates the latency: what is left is the filters' fraction.
            delay = spectrum.check_delay(output[ch], at, rate, 0, what)
            worst = spectrum.check_flat_response(output[ch], at, value, 0, rate, args.expect_flat, what)
            level = spectrum.check_same_level(output[ch][STEADY], source[ch][STEADY], args.expect_flat, what)
            print(f"{what}: delay after compensation {delay:.2f} samples, response within {worst:+.3f} dB, "
                  f"level {level:+.3f} dB")
    for spec in args.expect_harmonic:
        ch, fundamental, harmonic, min_db = spec.split(":")
        ch = int(ch) - 1
        db = spectrum.check_added_harmonic(output[ch][STEADY], source[ch][STEADY], float(fundamental), int(harmonic),
                                           rate, float(min_db), f"channel {ch + 1}")
        print(f"channel {ch + 1}: harmonic {harmonic} of {fundamental} Hz at {db:.1f} dB re the fundamental")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--artefacts", required=True, help="folder for this test's files")
    parser.add_argument("--param", action="append", default=[], metavar="NAME=VALUE",
                        help="parameter value as run_ardour_vst3.py takes it (0..1 for ours)")
    parser.add_argument("--input", help="signal to render (default: the generated test signal)")
    parser.add_argument("--reference", help="expected render of the input")
    parser.add_argument("--render-tool", help="korvane_render: renders the reference from the input itself")
    parser.add_argument("--reference-param", action="append", default=[], metavar="ID=PLAIN",
                        help="parameter for the reference rendering, by ID and plain value")
    parser.add_argument("--tolerance", type=float, default=0.0)
    parser.add_argument("--max-offset", type=int, default=8192)
    parser.add_argument("--expect-offset", type=int,
                        help="require this alignment (0: Ardour compensated all latency)")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--expect-latency", type=int, help="the plug-in latency Ardour must report, in samples")
    parser.add_argument("--expect-flat", type=float, metavar="DB",
                        help="the render must keep the signal's delay, magnitude response and level (within DB)")
    parser.add_argument("--expect-harmonic", action="append", default=[], metavar="CH:HZ:N:MIN_DB",
                        help="harmonic N of the sine at HZ on channel CH must be at least MIN_DB re the sine")
    args = parser.parse_args()

    os.makedirs(args.artefacts, exist_ok=True)
    output_wav = os.path.join(args.artefacts, "output.wav")
    report_json = os.path.join(args.artefacts, "report.json")
    for stale in (output_wav, report_json):
        if os.path.exists(stale):
            os.remove(stale)
    input_wav = args.input
    if not input_wav:
        input_wav = os.path.join(args.artefacts, "input.wav")
        wavfile.write_float(input_wav, RATE, test_signal())

    cmd = [sys.executable, os.path.join(HERE, "run_ardour_vst3.py"),
           "--bundle", args.bundle, "--input", input_wav, "--output", output_wav,
           "--report", report_json, "--timeout", str(args.timeout)]
    for p in args.param:
        cmd += ["--param", p]
    print("running:", " ".join(repr(c) if " " in c else c for c in cmd), flush=True)
    # The driver enforces the timeout itself; this bound only guards against the driver hanging.
    result = subprocess.run(cmd, timeout=args.timeout + 30)
    if result.returncode != 0:
        print("FAIL: Ardour did not render the signal through the plug-in", file=sys.stderr)
        return 1

    with open(report_json) as f:
        report = json.load(f)
    seen = {p["name"] for p in report["params"]}
    for p in args.param:
        name = p.rpartition("=")[0]
        if name not in seen:
            print(f"FAIL: parameter {name!r} was not read back", file=sys.stderr)
            return 1

    if args.render_tool:
        args.reference = os.path.join(args.artefacts, "reference.wav")
        render = [args.render_tool, "--input", input_wav, "--output", args.reference]
        for p in args.reference_param:
            render += ["--param", p]
        rendered = subprocess.run(render, timeout=120, capture_output=True, text=True)
        if rendered.returncode != 0:
            print("FAIL: the reference rendering failed: " + rendered.stderr, file=sys.stderr)
            return 1
        # The reference carries the plug-in's latency; Ardour's export has it compensated.
        if args.expect_offset is not None:
            args.expect_offset -= int(rendered.stdout.split("latency")[1].split()[0])

    try:
        compare_wav.check(args.reference or input_wav, output_wav, args.tolerance,
                          args.max_offset, args.expect_offset)
        check_own_expectations(args, input_wav, output_wav)
    except (compare_wav.Mismatch, wavfile.WavError, spectrum.Unexpected) as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
