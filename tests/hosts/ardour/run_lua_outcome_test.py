#!/usr/bin/env python3
"""CTest entry: how the Ardour driver judges the end of a session script, without Ardour.

A stand-in for ardour7-lua prints what a script would and ends as Ardour might. An abort after
the completion mark, with no error reported, passes, and it must say so; so does a crash in the
export (right after KORVANE-LATENCY) that a second run gets past, which must say it ran again. An
abort before the mark elsewhere, a second crash, an error line, any other exit status after the
mark, or a crash other than an abort after the mark fails. Only the export crash runs the step a
second time: a crash after any later mark (our plug-in being read back or removed) or before any
mark fails on the first run.
"""

import io
import os
import stat
import sys
import time
from contextlib import redirect_stdout

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_ardour_vst3 as ardour  # noqa: E402

VALUES = "KORVANE-VALUE reopened 0x1p-1 LOW Drive\nKORVANE-LATENCY 59 59\n"
HEAP_CHECK = "munmap_chunk(): invalid pointer\n"

VALUES_ONLY = "KORVANE-VALUE reopened 0x1p-1 LOW Drive\n"
RENDERED = ("KORVANE-PLUGIN The Korvane | Ostrand Audio\nKORVANE-PARAM before 0.5 0.5 Mid Drive\n"
            "KORVANE-LATENCY 59 59\n")
READ_BACK = RENDERED + "KORVANE-PARAM after 0.5 0.5 Mid Drive\n"
# The stand-in crashes on its first run only: the export fails once, then gets through.
ONCE = 'if [ -e "$0.ran" ]; then echo KORVANE-OK; exit 0; fi; touch "$0.ran"; kill -{} $$'
TEARDOWN = "aborted during its own teardown"
RAN_AGAIN = "running the step once more"

# (what the stand-in prints, then how it ends, passes?, what the driver must say when it passes,
#  how many times the driver runs it)
CASES = [
    (VALUES + "KORVANE-OK\n", "exit 0", True, None, 1),
    (VALUES + "KORVANE-OK\n" + HEAP_CHECK, "kill -ABRT $$", True, TEARDOWN, 1),
    (VALUES + HEAP_CHECK, ONCE.format("ABRT"), True, RAN_AGAIN, 2),
    (VALUES, ONCE.format("SEGV"), True, RAN_AGAIN, 2),
    (RENDERED + HEAP_CHECK, ONCE.format("ABRT"), True, RAN_AGAIN, 2),
    (VALUES + HEAP_CHECK, "kill -ABRT $$", False, None, 2),
    (VALUES_ONLY + HEAP_CHECK, ONCE.format("ABRT"), False, None, 1),
    # Past the export, the crash is in our plug-in's hands: no second run.
    (READ_BACK + HEAP_CHECK, ONCE.format("ABRT"), False, None, 1),
    (READ_BACK, ONCE.format("SEGV"), False, None, 1),
    (VALUES + VALUES_ONLY, ONCE.format("SEGV"), False, None, 1),
    # Nothing reached yet: Ardour or the plug-in failed to start.
    ("", ONCE.format("ABRT"), False, None, 1),
    (HEAP_CHECK, ONCE.format("SEGV"), False, None, 1),
    (VALUES, "exit 0", False, None, 1),
    (VALUES, ONCE.format("TERM"), False, None, 1),
    ("KORVANE-ERROR could not save the session\nKORVANE-OK\n", "kill -ABRT $$", False, None, 1),
    ("KORVANE-ERROR could not save the session\nKORVANE-OK\n", "exit 0", False, None, 1),
    (VALUES + "KORVANE-OK\n", "exit 1", False, None, 1),
    (VALUES + "KORVANE-OK\n", "kill -SEGV $$", False, None, 1),
]


def outcome(sandbox, printed, ending):
    """(passed, what the driver printed, failure message, how many times the stand-in ran)."""
    tool = os.path.join(sandbox.root, "fake-ardour7-lua")
    with open(tool, "w") as f:
        f.write("#!/bin/sh\necho run >> \"$0.runs\"\nprintf '%s' \"$KORVANE_FAKE_OUTPUT\"\n" + ending + "\n")
    for leftover in (tool + ".ran", tool + ".runs"):
        if os.path.exists(leftover):
            os.remove(leftover)
    os.chmod(tool, os.stat(tool).st_mode | stat.S_IXUSR)
    said = io.StringIO()
    try:
        with redirect_stdout(said):
            ardour.run_lua(sandbox, tool, "state_session.lua", {"KORVANE_FAKE_OUTPUT": printed},
                           time.monotonic() + 30, "reopening the session")
        passed, message = True, ""
    except ardour.Failure as e:
        passed, message = False, str(e)
    with open(tool + ".runs") as f:
        runs = len(f.readlines())
    return passed, said.getvalue(), message, runs


def main():
    sandbox = ardour.Sandbox(False)
    problems = []
    try:
        for printed, ending, expected, says, expected_runs in CASES:
            passed, said, message, runs = outcome(sandbox, printed, ending)
            case = f"output {printed!r} then `{ending}`"
            if runs != expected_runs:
                problems.append(f"{case}: ran {runs} times, expected {expected_runs}")
            if passed != expected:
                problems.append(f"{case}: {'passed' if passed else 'failed'} ({message or said.strip()!r})")
            elif passed and says and says not in said:
                problems.append(f"{case}: passed without saying {says!r}; said {said!r}")
            elif passed and not says and said:
                problems.append(f"{case}: a clean end should pass silently; said {said!r}")
            elif not passed and printed not in message:
                problems.append(f"{case}: the failure does not show Ardour's output: {message!r}")
    finally:
        sandbox.cleanup()
    for p in problems:
        print(f"FAIL: {p}", file=sys.stderr)
    if problems:
        return 1
    print(f"PASS ({len(CASES)} endings judged)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
