#!/usr/bin/env python3
"""Starts the standalone app under a private Xvfb display with a private dummy JACK server and
checks that it opens that server by itself and processes audio: ecasound plays a test signal into
the app's JACK inputs and records its outputs, which must match the processor's own rendering."""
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
from jackhost import Processes, attempt_twice, find_alignment, isolate_shared_memory, jack_env, jack_ports, start_dummy_jack, start_xvfb, wait_for  # noqa: E402

RATE = 48000
PERIOD = 1024
CLIENT = "The Korvane"


def make_signal(seconds=1.0):
    n = int(RATE * seconds)
    left = [0.4 * math.sin(2 * math.pi * 220 * i / RATE) + 0.2 * math.sin(2 * math.pi * 2900 * i / RATE) for i in range(n)]
    right = [0.3 * math.sin(2 * math.pi * 330 * i / RATE) for i in range(n)]
    return [left, right]


def write_settings(home):
    """The app mutes its input until told otherwise (a microphone next to speakers would howl);
    a user unmutes it once in the options, and so does this test. The audio device is left to the
    app, which has to find the JACK server on its own."""
    folder = os.path.join(home, ".config")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, CLIENT + ".settings"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n')


def run(args):
    work = args.work_dir
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(home)
    write_settings(home)

    env = jack_env(os.environ, f"korvane-standalone-{os.getpid()}", home)
    # No sound card and no other audio system: ALSA lists nothing, so JACK is what the app finds.
    env["ALSA_CONFIG_PATH"] = os.path.join(work, "no-alsa.conf")
    with open(env["ALSA_CONFIG_PATH"], "w") as f:
        f.write("")

    source = make_signal()
    input_wav, ref_wav, out_wav = (os.path.join(work, n) for n in ("input.wav", "reference.wav", "output.wav"))
    wavfile.write_float(input_wav, RATE, source)
    rendered = subprocess.run([args.render_tool, "--input", input_wav, "--output", ref_wav, "--block", str(PERIOD)],
                              capture_output=True, text=True, timeout=120)
    if rendered.returncode != 0:
        raise RuntimeError("reference render failed: " + rendered.stderr)
    latency = int(rendered.stdout.split("latency")[1].split()[0])

    procs = Processes(work)
    try:
        start_dummy_jack(procs, env, env["JACK_DEFAULT_SERVER"], RATE, PERIOD)
        env["DISPLAY"] = start_xvfb(procs, env)
        app = procs.start("standalone", [args.app], env)

        wanted = [f"{CLIENT}:{p}" for p in ("in_1", "in_2", "out_1", "out_2")]
        try:
            wait_for(lambda: all(p in jack_ports(env) for p in wanted), 60, "the app's JACK ports")
        except RuntimeError:
            if app.poll() is not None:
                raise RuntimeError(f"the app exited with {app.returncode} (see {work}/standalone.log)")
            raise RuntimeError("the app never registered its JACK ports: " + ", ".join(jack_ports(env)))
        time.sleep(0.5)

        seconds = len(source[0]) / RATE + 0.5
        eca = subprocess.run(["ecasound", "-q", "-G:jack,eca,notransport", f"-b:{PERIOD}", "-z:nodb", "-z:nointbuf",
                              f"-f:f32_le,2,{RATE}", "-a:play", "-i", input_wav, "-o", f"jack,{CLIENT}",
                              "-a:rec", f"-f:f32_le,2,{RATE}", "-i", f"jack,{CLIENT}", "-o", out_wav, f"-t:{seconds:.2f}"],
                             env=env, capture_output=True, text=True, timeout=60)
        if eca.returncode != 0 or not os.path.exists(out_wav):
            raise RuntimeError("ecasound failed: " + eca.stdout + eca.stderr)
        if app.poll() is not None:
            raise RuntimeError(f"the app exited with {app.returncode} while playing")
    finally:
        procs.stop_all()

    _, output = wavfile.read(out_wav)
    _, reference = wavfile.read(ref_wav)
    peak = max(abs(x) for channel in output for x in channel)
    if peak < 0.05:
        raise RuntimeError(f"the app's outputs carried no signal (peak {peak})")
    offset = find_alignment(output, reference, max_offset=8 * PERIOD + latency, tolerance=args.tolerance)
    if offset is None:
        raise RuntimeError(f"the app's output never matches the processor's own rendering (see {work})")
    print(f"the app's JACK output matches the reference at an offset of {offset} samples (peak {peak:.3f})")


def main():
    isolate_shared_memory(__file__)
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--render-tool", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--tolerance", type=float, default=1e-5)
    args = parser.parse_args()

    sys.exit(0 if attempt_twice(lambda: run(args) or True, "standalone") else 1)


if __name__ == "__main__":
    main()
