#!/usr/bin/env python3
"""Renders a WAV file through a VST3 plug-in hosted by Ardour 7's headless Lua session tool.

Everything runs in a fresh temporary folder that stands in for HOME and the XDG folders:
Ardour's VST3 scanner indexes the bundle there, a first Lua pass creates a session with one
audio track, the input is placed on that track as a region, and a second Lua pass inserts
the plug-in, sets the requested parameters, reads them back and exports.

Parameter values are what Ardour's controls take for a VST3 plug-in: the parameter's VST3 "plain"
value. For ours that is the normalised 0..1 value: Ardour reports a 0..1 range for all of them,
and only the toggles declare a step, so they read back 0 or 1. Names are the
plug-in's parameter names, e.g. --param "LOW Drive=0.25" --param Bypass=1. Values outside the
range Ardour reports are refused. The read-back is the value Ardour holds for the parameter, as
converted by the plug-in's edit controller (Ardour 7.3 keeps its own copy of VST3 values).

Exit status: 0 on success, 1 on any failure (with a message on stderr).
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # the shared wavfile module
import wavfile  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SUPERCLOCK_RATE = 282240000  # Ardour 7's timeline unit, ticks per second
SESSION_NAME = "render"
TRACK_NAME = "Input"

# Our own export format: plain 32-bit float WAV at the session rate, no dither,
# no normalisation, no silence trimming, so the render is bit-exact.
EXPORT_PRESET_ID = "ea7c72a8-2509-4ae5-a994-9b9d7cc5f8dd"
EXPORT_FORMAT_ID = "6db89e13-cead-46fe-b892-d91ae596d029"

EXPORT_FORMAT = f"""<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="Korvane float WAV" id="{EXPORT_FORMAT_ID}" with-cue="false" with-toc="false" with-mp4chaps="false" command="" analyse="false" soundcloud-upload="false">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="1"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start>
        <Trim enabled="false"/>
        <Add enabled="false">
          <Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/>
        </Add>
      </Start>
      <End>
        <Trim enabled="false"/>
        <Add enabled="false">
          <Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/>
        </Add>
      </End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
"""

EXPORT_PRESET = f"""<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="{EXPORT_PRESET_ID}" name="Korvane float WAV">
  <ExportFormat id="{EXPORT_FORMAT_ID}"/>
  <ExportFilename>
    <Folder relative="false" path="/"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
"""


class Failure(Exception):
    pass


def find_tool(explicit, env_name, candidates):
    for path in [explicit, os.environ.get(env_name)] + candidates:
        if path and os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return None


class Sandbox:
    """A temporary HOME/XDG tree so neither Ardour nor its scanner touches the real home."""

    def __init__(self, keep):
        self.root = tempfile.mkdtemp(prefix="korvane-ardour-")
        self.keep = keep
        self.env = dict(os.environ)
        for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data"),
                         ("XDG_RUNTIME_DIR", "runtime"), ("TMPDIR", "tmp")):
            path = os.path.join(self.root, sub)
            os.makedirs(path, mode=0o700)
            self.env[var] = path
        # Headless: no display, no session bus, no audio server.
        for var in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "JACK_DEFAULT_SERVER"):
            self.env.pop(var, None)
        # Without DISPLAY the plug-in's framework connects to ":0.0", where another test's X
        # server may be running and then go away, killing the host with it. A name without a
        # colon is refused at once, without any connection attempt.
        self.env["DISPLAY"] = "none"
        self.home = self.env["HOME"]

    def cleanup(self):
        if self.keep:
            print(f"kept work folder {self.root}", file=sys.stderr)
        else:
            shutil.rmtree(self.root, ignore_errors=True)


def run_bounded(cmd, env, cwd, deadline, what):
    """Runs cmd in its own process group; kills that group when the deadline passes.

    The group is only signalled while its leader is unreaped, so its id cannot have been reused."""
    remaining = deadline - time.monotonic()
    if remaining <= 0:
        raise Failure(f"out of time before {what}")
    proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=remaining)
    except subprocess.TimeoutExpired:
        kill_group(proc)
        out, _ = proc.communicate()
        raise Failure(f"{what} timed out; its output:\n{decode(out)}")
    finally:
        if proc.poll() is None:
            kill_group(proc)
            proc.wait()
    return proc.returncode, decode(out)


def kill_group(proc):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except (ProcessLookupError, PermissionError):
            return
        if sig == signal.SIGTERM:
            time.sleep(0.5)


def decode(raw):
    return raw.decode("utf-8", errors="replace") if raw else ""


def scan_bundle(sandbox, scanner, bundle, deadline):
    # Ardour only finds VST3 bundles on its search path (~/.vst3 is one), and its cache
    # is keyed by the module's path there; the scanner writes that cache.
    vst3_dir = os.path.join(sandbox.home, ".vst3")
    os.makedirs(vst3_dir)
    linked = os.path.join(vst3_dir, os.path.basename(bundle.rstrip("/")))
    os.symlink(os.path.abspath(bundle), linked)
    env = dict(sandbox.env)
    # The scanner is not wrapped like ardour7-lua; Ardour's libraries live beside it.
    libs = os.path.dirname(os.path.abspath(scanner))
    env["LD_LIBRARY_PATH"] = libs + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
    rc, out = run_bounded([scanner, "-f", linked], env, sandbox.root, deadline, "the VST3 scanner")
    cache_dir = os.path.join(sandbox.env["XDG_CACHE_HOME"], "ardour7", "vst")
    caches = [f for f in os.listdir(cache_dir)] if os.path.isdir(cache_dir) else []
    if rc != 0 or not any(f.endswith(".v3i") for f in caches):
        raise Failure(f"the VST3 scanner did not index {bundle} (exit {rc}):\n{out}")
    return out


def run_lua(sandbox, ardour_lua, script, env_extra, deadline, what):
    """Runs one session script; its output. The script prints KORVANE-OK as its last act before
    ending the process, once every check passed and the plug-in is destroyed.

    Ardour 7.3's headless tool can damage its own heap inside exit(): its process threads still
    run while its libraries' static destructors free what they read, with no plug-in in the
    session at all. An abort after the mark is therefore reported, not failed; any other exit
    status, or an abort before the mark, fails.

    Its export can crash the same way while it finishes (glibc's heap checks, or a segfault, in
    Ardour's export handler, again with no plug-in in the session). A script that dies so in its
    export, after every check before it passed, runs once more, and the output says so; a second
    crash fails."""
    env = dict(sandbox.env)
    env.update(env_extra)
    env["KORVANE_LUA_DIR"] = HERE
    for attempt in (1, 2):
        rc, out = run_bounded([ardour_lua, os.path.join(HERE, script)], env, sandbox.root, deadline, what)
        lines = out.splitlines()
        errors = [line[len("KORVANE-ERROR "):] for line in lines if line.startswith("KORVANE-ERROR ")]
        marked = "KORVANE-OK" in lines
        steps = [line.split(" ", 1)[0] for line in lines if line.startswith("KORVANE-")]
        if errors:
            reason = "; ".join(errors)
        elif not marked:
            reason = f"exit {rc} before the completion mark" + (f", after {steps[-1]}" if steps else "")
            if attempt == 1 and rc in (-signal.SIGABRT, -signal.SIGSEGV) and steps[-1:] == ["KORVANE-LATENCY"]:
                print(f"{what}: Ardour crashed in its own export ({reason}), a fault of Ardour's that "
                      f"also happens with no plug-in in the session; running the step once more. "
                      f"Its output:\n{out}")
                export_dir = env.get("KORVANE_EXPORT_DIR")
                if export_dir and os.path.isdir(export_dir):
                    for name in os.listdir(export_dir):
                        os.remove(os.path.join(export_dir, name))
                continue
        elif rc == -signal.SIGABRT:
            after = "\n".join(lines[lines.index("KORVANE-OK") + 1:])
            print(f"{what}: all checks passed; Ardour then aborted during its own teardown (SIGABRT after "
                  f"the completion mark), which is not counted as a failure. Its output after the mark:\n{after}")
            return out
        elif rc != 0:
            reason = f"exit {rc} after the completion mark"
        else:
            return out
        raise Failure(f"{what} failed: {reason}\n--- Ardour output ---\n{out}")


def add_input_region(session_dir, rate, channels):
    """Adds the input as one region at the session start, one mono source file per channel."""
    length = len(channels[0])
    # Ardour refuses a session whose interchange folder holds more than one subfolder.
    interchange = os.path.join(session_dir, "interchange")
    subdirs = os.listdir(interchange) if os.path.isdir(interchange) else []
    if len(subdirs) != 1:
        raise Failure(f"unexpected session layout: interchange folder holds {subdirs}")
    audio_dir = os.path.join(interchange, subdirs[0], "audiofiles")
    os.makedirs(audio_dir, exist_ok=True)

    path = os.path.join(session_dir, SESSION_NAME + ".ardour")
    tree = ET.parse(path)
    root = tree.getroot()
    next_id = int(root.get("id-counter", "0")) + 1

    def new_id():
        nonlocal next_id
        value = next_id
        next_id += 1
        return str(value)

    sources = root.find("Sources")
    regions = root.find("Regions")
    if sources is None or regions is None:
        raise Failure("unexpected session file layout: no Sources or Regions")
    playlist = None
    for p in root.iter("Playlist"):
        if p.get("name") == TRACK_NAME and p.get("type") == "audio":
            playlist = p
    if playlist is None:
        raise Failure(f"unexpected session file layout: no playlist for track {TRACK_NAME}")

    source_ids = []
    for c, samples in enumerate(channels):
        file_name = f"input-{c + 1}.wav"
        wavfile.write_float(os.path.join(audio_dir, file_name), rate, [samples])
        sid = new_id()
        source_ids.append(sid)
        ET.SubElement(sources, "Source", {
            "name": file_name, "type": "audio", "flags": "", "id": sid,
            "natural-position": "a0", "captured-for": TRACK_NAME, "channel": "0",
            "origin": "", "gain": "1"})

    if SUPERCLOCK_RATE % rate != 0:
        raise Failure(f"sample rate {rate} does not divide Ardour's timeline rate")
    ticks = length * (SUPERCLOCK_RATE // rate)

    def region(name, whole_file, rid):
        attrs = {
            "name": name, "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
            "automatic": "0", "whole-file": whole_file, "import": "0", "external": "0",
            "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
            "position-locked": "0", "valid-transients": "0", "start": "a0",
            "length": f"a{ticks}@a0", "sync-position": "a0", "ancestral-start": "a0",
            "ancestral-length": "a0@a0", "stretch": "1", "shift": "1", "layering-index": "0",
            "tags": "", "contents": "0",
            # Unity gain everywhere: no envelope and none of the default 64-sample fades.
            "envelope-active": "0", "default-fade-in": "0", "default-fade-out": "0",
            "fade-in-active": "0", "fade-out-active": "0", "scale-amplitude": "1",
            "id": rid, "type": "audio", "first-edit": "nothing", "channels": str(len(channels))}
        for c, sid in enumerate(source_ids):
            attrs[f"source-{c}"] = sid
            attrs[f"master-source-{c}"] = sid
        return attrs

    ET.SubElement(regions, "Region", region("input", "1", new_id()))
    ET.SubElement(playlist, "Region", region("input.1", "0", new_id()))

    locations = root.find("Locations")
    if locations is not None and not any(l.get("flags", "").find("IsSessionRange") >= 0 for l in locations):
        ET.SubElement(locations, "Location", {
            "id": new_id(), "name": "session", "start": "a0", "end": f"a{ticks}",
            "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})

    root.set("id-counter", str(next_id))
    tree.write(path, encoding="UTF-8", xml_declaration=True)


def install_export_preset(sandbox):
    """Puts our export format and preset (EXPORT_PRESET_ID) where Ardour looks for the user's."""
    export_cfg = os.path.join(sandbox.env["XDG_CONFIG_HOME"], "ardour7", "export")
    os.makedirs(export_cfg)
    with open(os.path.join(export_cfg, "korvane-float-wav.format"), "w") as f:
        f.write(EXPORT_FORMAT)
    with open(os.path.join(export_cfg, "korvane-float-wav.preset"), "w") as f:
        f.write(EXPORT_PRESET)


def parse_params(items):
    params = []
    for item in items:
        name, sep, value = item.rpartition("=")
        if not sep or not name:
            raise Failure(f"--param expects NAME=VALUE, got {item!r}")
        try:
            number = float(value)
        except ValueError:
            raise Failure(f"--param {item!r}: value is not a number")
        params.append((name, number))
    return params


def render(args):
    ardour_lua = find_tool(args.ardour_lua, "ARDOUR_LUA", [shutil.which("ardour7-lua") or ""])
    scanner = find_tool(args.scanner, "ARDOUR_VST3_SCANNER", ["/usr/lib/ardour7/ardour-vst3-scanner"])
    if not ardour_lua:
        raise Failure("ardour7-lua not found (Debian package ardour)")
    if not scanner:
        raise Failure("Ardour's VST3 scanner not found (/usr/lib/ardour7/ardour-vst3-scanner)")
    if not os.path.isdir(args.bundle):
        raise Failure(f"no VST3 bundle at {args.bundle}")
    params = parse_params(args.param)
    try:
        rate, channels = wavfile.read(args.input)
    except (OSError, wavfile.WavError) as e:
        raise Failure(f"cannot read input: {e}")
    if len(channels) not in (1, 2):
        raise Failure("input must be mono or stereo")

    deadline = time.monotonic() + args.timeout
    sandbox = Sandbox(args.keep)
    report = {"params": [], "latency": None}
    try:
        scan_bundle(sandbox, scanner, args.bundle, deadline)

        install_export_preset(sandbox)

        session_dir = os.path.join(sandbox.root, SESSION_NAME)
        export_dir = os.path.join(sandbox.root, "export")
        os.makedirs(export_dir)
        common = {"KORVANE_SESSION_DIR": session_dir, "KORVANE_SESSION_NAME": SESSION_NAME}

        run_lua(sandbox, ardour_lua, "create_session.lua",
                dict(common, KORVANE_SAMPLE_RATE=str(rate), KORVANE_CHANNELS=str(len(channels))),
                deadline, "creating the Ardour session")

        add_input_region(session_dir, rate, channels)

        out = run_lua(sandbox, ardour_lua, "render_session.lua",
                      dict(common,
                           KORVANE_PLUGIN_NAME=args.plugin_name,
                           KORVANE_EXPORT_DIR=export_dir,
                           KORVANE_EXPORT_PRESET=EXPORT_PRESET_ID,
                           KORVANE_LENGTH=str(len(channels[0])),
                           KORVANE_PARAMS="\n".join(f"{n}={v!r}" for n, v in params)),
                      deadline, "rendering through the plug-in")
        if args.verbose:
            print(out, file=sys.stderr)

        for line in out.splitlines():
            if line.startswith("KORVANE-PARAM "):
                _, stage, requested, readback, name = line.split(" ", 4)
                report["params"].append({"name": name, "stage": stage,
                                         "requested": float(requested), "readback": float(readback)})
            elif line.startswith("KORVANE-LATENCY "):
                plugin_latency, track_latency = line.split()[1:3]
                report["latency"] = {"plugin": int(plugin_latency), "track": int(track_latency)}
            elif line.startswith("KORVANE-PLUGIN "):
                report["plugin"] = line[len("KORVANE-PLUGIN "):]

        # Stepped parameters (toggles) read back quantised; give them a looser tolerance.
        for p in report["params"]:
            print(f"{p['name']}: set {p['requested']:g}, plug-in reports {p['readback']:g} ({p['stage']} export)")
            if abs(p["readback"] - p["requested"]) > args.param_tolerance:
                raise Failure(f"parameter {p['name']!r} did not take: set {p['requested']}, read back {p['readback']}")

        rendered = [f for f in os.listdir(export_dir) if f.endswith(".wav")]
        if len(rendered) != 1:
            raise Failure(f"expected one exported WAV, found {rendered}")
        shutil.copyfile(os.path.join(export_dir, rendered[0]), args.output)
        if args.report:
            with open(args.report, "w") as f:
                json.dump(report, f, indent=2)
        latency = report["latency"] or {}
        print(f"rendered {args.output}; Ardour sees a plug-in latency of {latency.get('plugin')} samples "
              f"(track: {latency.get('track')})")
    finally:
        sandbox.cleanup()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bundle", required=True, help="the .vst3 bundle folder")
    parser.add_argument("--input", required=True, help="mono or stereo WAV to feed the track")
    parser.add_argument("--output", required=True, help="where to write the exported 32-bit float WAV")
    parser.add_argument("--param", action="append", default=[], metavar="NAME=VALUE",
                        help="set a parameter by name; VST3 plain value, 0..1 for ours (repeatable)")
    parser.add_argument("--param-tolerance", type=float, default=1e-6,
                        help="allowed difference between a set value and the value read back")
    parser.add_argument("--plugin-name", default="The Korvane", help="the plug-in's VST3 name")
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds for the whole run")
    parser.add_argument("--report", help="write parameters read back and latency as JSON here")
    parser.add_argument("--ardour-lua", help="path of ardour7-lua (default: PATH, or $ARDOUR_LUA)")
    parser.add_argument("--scanner", help="path of ardour-vst3-scanner (default: Debian's, or $ARDOUR_VST3_SCANNER)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary work folder")
    parser.add_argument("--verbose", action="store_true", help="print Ardour's output")
    args = parser.parse_args()
    try:
        render(args)
    except Failure as e:
        print(f"run_ardour_vst3: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
