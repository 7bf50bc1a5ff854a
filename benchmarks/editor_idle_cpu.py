#!/usr/bin/env python3
"""Measures what the open editor costs while idle: CPU of one host process over a span, with the
plug-in's window open and without it, under a private Xvfb and dummy JACK server.

  jalv.gtk3: the LV2 with a tone running through it; the plug-in's own UI against jalv's generic UI
             (with which the plug-in's editor is never created).
  Standalone: the app's window mapped against unmapped (JUCE ignores the unmapping and keeps painting);
             audio only if the app can open the JACK server.

Prints percentages of one core, for the Standalone also of its message thread alone; a measurement,
not a test."""
import argparse
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "hosts"))
from jackhost import Processes, isolate_shared_memory, start_jack, start_xvfb, wait_for  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(stat_path):
    with open(stat_path) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def measure(pid, seconds):
    """Percent of one core for the whole process and for its main thread, where JUCE runs the message
    loop and so every timer and paint of the window."""
    paths = [f"/proc/{pid}/stat", f"/proc/{pid}/task/{pid}/stat"]
    start_cpu, start = [cpu_seconds(p) for p in paths], time.time()
    time.sleep(seconds)
    elapsed = time.time() - start
    return [100.0 * (cpu_seconds(p) - s) / elapsed for p, s in zip(paths, start_cpu)]


def window_of(env, name):
    found = []

    def search():
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=env, capture_output=True, text=True)
        found[:] = out.stdout.split()
        return bool(found)

    wait_for(search, 30, "the window")
    return found[-1]


def jalv_run(args, env, procs, generic):
    cmd = ["jalv.gtk3", "--no-menu", "--jack-name", "korvane"] + (["--generic-ui"] if generic else []) + [args.lv2_uri]
    jalv = procs.start("jalv-generic" if generic else "jalv", cmd, env)
    wait_for(lambda: subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True).stdout.count("korvane:") >= 4,
             30, "jalv's ports")
    tone = procs.start("tone", ["ecasound", "-q", "-G:jack,tone,notransport", "-f:f32_le,2,48000", "-i", "tone,sine,440,0",
                                "-ea:50", "-o", "jack,korvane"], env)
    time.sleep(args.settle)
    percent = measure(jalv.pid, args.seconds)
    procs.stop(tone)
    procs.stop(jalv)
    return percent


def standalone_run(args, env, procs, mapped):
    app = procs.start("standalone", [args.standalone], env)
    window = window_of(env, "^The Korvane$")
    if not mapped:
        subprocess.run(["xdotool", "windowunmap", window], env=env, check=True)
    time.sleep(args.settle)
    percent = measure(app.pid, args.seconds)
    procs.stop(app)
    return percent


def main():
    isolate_shared_memory(__file__)
    parser = argparse.ArgumentParser()
    parser.add_argument("--standalone")
    parser.add_argument("--lv2-bundle")
    parser.add_argument("--lv2-uri", default="https://ostrand-audio.example/plugins/the-korvane")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("--work-dir", default="/tmp/korvane-editor-cpu")
    args = parser.parse_args()

    os.makedirs(os.path.join(args.work_dir, "home"), exist_ok=True)
    env = dict(os.environ, HOME=os.path.join(args.work_dir, "home"))
    if args.lv2_bundle:
        env["LV2_PATH"] = os.path.dirname(os.path.abspath(args.lv2_bundle))
    procs = Processes(args.work_dir)
    try:
        env["DISPLAY"] = start_xvfb(procs, env, "1600x900x24")
        start_jack(procs, env, f"korvane-cpu-{os.getpid()}", 48000, 1024)
        if args.lv2_bundle:
            (closed, _), (opened, _) = jalv_run(args, env, procs, True), jalv_run(args, env, procs, False)
            print(f"jalv.gtk3, tone running: generic UI {closed:.2f} %, plug-in window {opened:.2f} %, "
                  f"the window adds {opened - closed:.2f} % of one core")
        if args.standalone:
            (closed, closed_main), (opened, opened_main) = standalone_run(args, env, procs, False), standalone_run(args, env, procs, True)
            print(f"Standalone: window unmapped {closed:.2f} %, shown {opened:.2f} %, "
                  f"showing it adds {opened - closed:.2f} % of one core")
            print(f"Standalone message thread: window unmapped {closed_main:.2f} %, shown {opened_main:.2f} % of one core")
    finally:
        procs.stop_all()


if __name__ == "__main__":
    main()
