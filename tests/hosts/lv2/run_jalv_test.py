#!/usr/bin/env python3
"""Runs the LV2 bundle in jalv on a private dummy JACK server, routes a test signal through it with
ecasound, and compares the captured output with the processor's own rendering of the same signal.

Console jalv can't set the plug-in's parameters (JUCE publishes them as patch parameters, not
control ports); cases that need parameters use jalv.gtk3 -c SYMBOL=VALUE under Xvfb."""
import argparse
import math
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import spectrum  # noqa: E402
import wavfile  # noqa: E402
from jackhost import Processes, attempt_twice, find_alignment, isolate_shared_memory, jack_env, jack_ports, start_dummy_jack, start_xvfb, wait_for  # noqa: E402

RATE = 48000
PERIOD = 1024


IMPULSE = 2400  # an isolated impulse per channel, in the silence before the sines
SINES_FROM = 4800


def make_signal(seconds=1.0):
    n = SINES_FROM + int(RATE * seconds)
    left = [0.0] * n
    right = [0.0] * n
    left[IMPULSE] = 0.9
    right[IMPULSE] = -0.7
    for i in range(SINES_FROM, n):
        t = (i - SINES_FROM) / RATE
        left[i] = 0.4 * math.sin(2 * math.pi * 110 * t) + 0.2 * math.sin(2 * math.pi * 3700 * t)
        right[i] = 0.3 * math.sin(2 * math.pi * 450 * t)
    return [left, right]


def reported_latency(env, port):
    """The latency jalv gives its output port for the plug-in: JACK's playback latency of that port,
    with nothing connected downstream."""
    result = subprocess.run(["jack_lsp", "-l", port], env=env, capture_output=True, text=True, timeout=10)
    for line in result.stdout.splitlines():
        if "playback latency" in line:
            return int(line.split("[")[1].split()[0])
    return None


def run_case(args, case, controls, ref_params):
    work = os.path.join(args.work_dir, case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    home = os.path.join(work, "home")
    os.makedirs(home)

    server = f"korvane-{os.getpid()}-{case}"
    env = jack_env(os.environ, server, home)
    env["LV2_PATH"] = os.path.dirname(os.path.abspath(args.bundle))
    env["DISPLAY"] = "none"  # no X for the plug-in unless a case starts its own Xvfb (":0" may be another test's)

    source = make_signal()
    input_wav, ref_wav, out_wav = (os.path.join(work, n) for n in ("input.wav", "reference.wav", "output.wav"))
    wavfile.write_float(input_wav, RATE, source)

    render = [args.render_tool, "--input", input_wav, "--output", ref_wav, "--block", str(PERIOD)]
    for p in ref_params:
        render += ["--param", p]
    rendered = subprocess.run(render, capture_output=True, text=True, timeout=120)
    if rendered.returncode != 0:
        raise RuntimeError("reference render failed: " + rendered.stderr)
    latency = int(rendered.stdout.split("latency")[1].split()[0])

    procs = Processes(work)
    try:
        start_dummy_jack(procs, env, server, RATE, PERIOD)

        client = "korvane"
        if controls:
            env["DISPLAY"] = start_xvfb(procs, env)
            cmd = ["jalv.gtk3", "-n", client]
            for c in controls:
                cmd += ["-c", c]
            procs.start("jalv", cmd + [args.uri], env)
        else:
            # Console jalv quits at the end of its input, so give it a pipe that stays open.
            procs.start("jalv", ["jalv", "-n", client, args.uri], env, stdin=subprocess.PIPE)
        wait_for(lambda: f"{client}:audio_out_2" in jack_ports(env), 30, "jalv's ports")
        time.sleep(0.5)
        latency_seen = reported_latency(env, f"{client}:audio_out_1")

        seconds = len(source[0]) / RATE + 0.5
        eca = subprocess.run(["ecasound", "-q", "-G:jack,eca,notransport", f"-b:{PERIOD}", "-z:nodb", "-z:nointbuf", f"-f:f32_le,2,{RATE}",
                              "-a:play", "-i", input_wav, "-o", f"jack,{client}",
                              "-a:rec", f"-f:f32_le,2,{RATE}", "-i", f"jack,{client}", "-o", out_wav,
                              f"-t:{seconds:.2f}"], env=env, capture_output=True, text=True, timeout=60)
        if eca.returncode != 0 or not os.path.exists(out_wav):
            raise RuntimeError("ecasound failed: " + eca.stdout + eca.stderr)
    finally:
        procs.stop_all()

    rate, output = wavfile.read(out_wav)
    _, reference = wavfile.read(ref_wav)
    if rate != RATE:
        raise RuntimeError(f"captured at {rate} Hz")

    offset = find_alignment(output, reference, max_offset=8 * PERIOD + latency, tolerance=args.tolerance)
    if offset is None:
        raise RuntimeError(f"{case}: jalv's output never matches the processor's own rendering (see {work})")
    print(f"{case}: output matches the reference at an offset of {offset} samples (processor latency {latency})")
    check_own_expectations(case, source, output, offset, latency_seen)
    return source, reference, latency


def check_own_expectations(case, source, output, offset, latency_seen):
    """What the output must be whatever the processor's code says. The host's own delay (whole JACK
    periods) is the offset found above; the plug-in's delay comes on top of it."""
    expected = spectrum.LATENCY[RATE]
    if latency_seen != expected:
        raise spectrum.Unexpected(f"{case}: jalv reports a plug-in latency of {latency_seen}, expected {expected}")
    steady = slice(SINES_FROM + RATE // 10, len(source[0]) - RATE // 10)
    aligned = [ch[offset:offset + len(source[0])] for ch in output]
    for ch, value in enumerate((0.9, -0.7)):
        what = f"{case}, channel {ch + 1}"
        if case == "defaults":
            delay = spectrum.check_delay(aligned[ch], IMPULSE, RATE, expected, what)
            worst = spectrum.check_flat_response(aligned[ch], IMPULSE, value, expected, RATE, 0.1, what)
            level = spectrum.check_same_level(aligned[ch][steady], source[ch][steady], 0.1, what)
            print(f"{what}: delay {delay:.2f} samples, response within {worst:+.3f} dB, level {level:+.3f} dB")
    if case == "driven":
        db = spectrum.check_added_harmonic(aligned[1][steady], source[1][steady], 450, 3, RATE, -40, case)
        print(f"{case}: harmonic 3 of 450 Hz at {db:.1f} dB re the fundamental")


def largest_difference(a, b):
    return max(abs(x - y) for ca, cb in zip(a, b) for x, y in zip(ca, cb))


def main():
    isolate_shared_memory(__file__)
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--uri", required=True)
    parser.add_argument("--render-tool", required=True)
    parser.add_argument("--work-dir", required=True)
    # Parameters set while jalv runs glide in over silence before the signal starts, which leaves
    # differences of a few float steps against a rendering that starts on them.
    parser.add_argument("--tolerance", type=float, default=1e-5)
    args = parser.parse_args()

    # jalv names the plug-in's parameters by a symbol made from the last part of their URIs. It
    # can't lower the host's "enabled" port; our own LV2 host test drives that one.
    sym = args.uri.rsplit("/", 1)[-1].replace("-", "_").replace(":", "_") + "_"
    cases = [("defaults", [], []),
             ("driven", [sym + "midDriveDb=18", sym + "midMode=3"], ["midDriveDb=18", "midMode=3"]),
             ("bypassed", [sym + "midDriveDb=18", sym + "bypass=1"], ["midDriveDb=18", "bypass=1"])]
    results, failures = {}, 0
    for name, controls, params in cases:
        results[name] = attempt_twice(lambda: run_case(args, name, controls, params), name)
        failures += results[name] is None

    if failures == 0:
        _, defaults, _ = results["defaults"]
        _, driven, _ = results["driven"]
        # The parameters really reached the plug-in: driving changes the sound.
        if largest_difference(driven, defaults) < 0.05:
            print("FAIL: the driven rendering is no different from the default one")
            failures += 1
        # Our Bypass parameter holds in an LV2 host: the bypassed run is not the driven sound.
        _, bypassed, _ = results["bypassed"]
        if largest_difference(bypassed, driven) < 0.05:
            print("FAIL: the bypassed rendering is no different from the driven one")
            failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
