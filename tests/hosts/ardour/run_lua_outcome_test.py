#!/usr/bin/env python3
"""CTest entry: how the Ardour driver judges the end of a session script, without Ardour.

A stand-in for ardour7-lua prints what a script would and ends as Ardour might. An abort after
the completion mark, with no error reported, passes, and it must say so; so does a crash in the
export (after KORVANE-LATENCY) that a second run gets past, which must say it ran again. An abort
before the mark elsewhere, a second crash, an error line, any other exit status after the mark, or
a crash other than an abort after the mark fails.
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
# The stand-in crashes on its first run only: the export fails once, then gets through.
ONCE = 'if [ -e "$0.ran" ]; then echo KORVANE-OK; exit 0; fi; touch "$0.ran"; kill -{} $$'
TEARDOWN = "aborted during its own teardown"
RAN_AGAIN = "running the step once more"

# (what the stand-in prints, then how it ends, passes?, what the driver must say when it passes)
CASES = [
    (VALUES + "KORVANE-OK\n", "exit 0", True, None),
    (VALUES + "KORVANE-OK\n" + HEAP_CHECK, "kill -ABRT $$", True, TEARDOWN),
    (VALUES + HEAP_CHECK, ONCE.format("ABRT"), True, RAN_AGAIN),
    (VALUES, ONCE.format("SEGV"), True, RAN_AGAIN),
    (VALUES + HEAP_CHECK, "kill -ABRT $$", False, None),
    (VALUES_ONLY + HEAP_CHECK, ONCE.format("ABRT"), False, None),
    (VALUES, "exit 0", False, None),
    (VALUES, ONCE.format("TERM"), False, None),
    ("KORVANE-ERROR could not save the session\nKORVANE-OK\n", "kill -ABRT $$", False, None),
    ("KORVANE-ERROR could not save the session\nKORVANE-OK\n", "exit 0", False, None),
    (VALUES + "KORVANE-OK\n", "exit 1", False, None),
    (VALUES + "KORVANE-OK\n", "kill -SEGV $$", False, None),
]


def outcome(sandbox, printed, ending):
    """(passed, what the driver printed, failure message)."""
    tool = os.path.join(sandbox.root, "fake-ardour7-lua")
    with open(tool, "w") as f:
        f.write("#!/bin/sh\nprintf '%s' \"$KORVANE_FAKE_OUTPUT\"\n" + ending + "\n")
    if os.path.exists(tool + ".ran"):
        os.remove(tool + ".ran")
    os.chmod(tool, os.stat(tool).st_mode | stat.S_IXUSR)
    said = io.StringIO()
    try:
        with redirect_stdout(said):
            ardour.run_lua(sandbox, tool, "state_session.lua", {"KORVANE_FAKE_OUTPUT": printed},
                           time.monotonic() + 30, "reopening the session")
    except ardour.Failure as e:
        return False, said.getvalue(), str(e)
    return True, said.getvalue(), ""


def main():
    sandbox = ardour.Sandbox(False)
    problems = []
    try:
        for printed, ending, expected, says in CASES:
            passed, said, message = outcome(sandbox, printed, ending)
            case = f"output {printed!r} then `{ending}`"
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
