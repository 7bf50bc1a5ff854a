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
import wavfile  # noqa: E402
from hostprocs import Processes, isolate_shared_memory, jack_ports, wait_for  # noqa: E402

RATE = 48000
PERIOD = 1024


def make_signal(seconds=1.0):
    n = int(RATE * seconds)
    left = [0.4 * math.sin(2 * math.pi * 110 * i / RATE) + 0.2 * math.sin(2 * math.pi * 3700 * i / RATE) for i in range(n)]
    right = [0.3 * math.sin(2 * math.pi * 450 * i / RATE) for i in range(n)]
    left[2000] = 0.9
    return [left, right]


def run_case(args, case, controls, ref_params):
    work = os.path.join(args.work_dir, case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    home = os.path.join(work, "home")
    os.makedirs(home)

    server = f"korvane-{os.getpid()}-{case}"
    env = dict(os.environ, HOME=home, JACK_DEFAULT_SERVER=server, JACK_NO_AUDIO_RESERVATION="1",
               JACK_NO_START_SERVER="1", LV2_PATH=os.path.dirname(os.path.abspath(args.bundle)))
    env.pop("DISPLAY", None)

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
        procs.start("jackd", ["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", str(RATE), "-p", str(PERIOD)], env)
        wait_for(lambda: "system:playback_1" in jack_ports(env), 15, "the JACK server")

        client = "korvane"
        if controls:
            display = f":{100 + os.getpid() % 800}"
            procs.start("xvfb", ["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"], env)
            env["DISPLAY"] = display
            time.sleep(1)
            cmd = ["jalv.gtk3", "-n", client]
            for c in controls:
                cmd += ["-c", c]
            procs.start("jalv", cmd + [args.uri], env)
        else:
            # Console jalv quits at the end of its input, so give it a pipe that stays open.
            procs.start("jalv", ["jalv", "-n", client, args.uri], env, stdin=subprocess.PIPE)
        wait_for(lambda: f"{client}:audio_out_2" in jack_ports(env), 30, "jalv's ports")
        time.sleep(0.5)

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
    return source, reference, latency


def find_alignment(output, reference, max_offset, tolerance):
    """The smallest offset at which output[offset + i] matches reference[i] on every channel, or None."""
    span = len(reference[0])
    for offset in range(max_offset + 1):
        if offset + span > len(output[0]):
            break
        if all(abs(output[c][offset + i] - reference[c][i]) <= tolerance
               for c in range(len(reference)) for i in range(span)):
            return offset
    return None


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

    # jalv names the plug-in's parameters by a symbol made from the last part of their URIs. Bypass
    # can't be driven from jalv: the plug-in's "enabled" port overrides the parameter on every block
    # and jalv offers no way to set that port; the VST3 tests cover Bypass.
    sym = args.uri.rsplit("/", 1)[-1].replace("-", "_").replace(":", "_") + "_"
    cases = [("defaults", [], []),
             ("driven", [sym + "midDriveDb=18", sym + "midMode=3"], ["midDriveDb=18", "midMode=3"])]
    results, failures = {}, 0
    for name, controls, params in cases:
        # A loaded machine can make the dummy JACK server drop a period; one more try tells that
        # apart from a real difference, which fails every time.
        for attempt in (1, 2):
            try:
                results[name] = run_case(args, name, controls, params)
                break
            except Exception as error:
                print(f"{'FAIL' if attempt == 2 else 'retrying'} {name}: {error}")
                failures += attempt == 2

    if failures == 0:
        _, defaults, _ = results["defaults"]
        _, driven, _ = results["driven"]
        # The parameters really reached the plug-in: driving changes the sound.
        if largest_difference(driven, defaults) < 0.05:
            print("FAIL: the driven rendering is no different from the default one")
            failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
