#!/usr/bin/env python3
"""CTest entry: the plug-in's state survives an Ardour session being saved and reopened.

--case values: a session with the plug-in and the --param values set through Ardour is saved and
    closed, then reopened in a new Ardour process. Every parameter read back through Ardour must
    equal, bit for bit, what Ardour read back before closing. With --render-tool the reopened
    session is exported and must match the processor's own rendering with the reopened values.

--case slots: a host state block with two different compare slots and slot B live (written by
    --state-tool from --slot-a, --slot-b and their presets) replaces the plug-in's state in a saved session.
    Ardour reopens and saves the session again; the state it then writes must be the one handed
    in (the same XML tree: both slots, the active slot, every value), and the values read through
    Ardour must be the live slot's.

Each run works in its own temporary HOME (see run_ardour_vst3.py). Files are kept in --artefacts.
"""

import argparse
import base64
import os
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))  # the shared wavfile module
import compare_wav  # noqa: E402
import run_ardour_vst3 as ardour  # noqa: E402
import wavfile  # noqa: E402
from ardour_vst3_test import RATE, test_signal  # noqa: E402
from run_ardour_vst3 import Failure  # noqa: E402

PLUGIN_NAME = "The Korvane"
WRAPPED_XML_MAGIC = b"VC2!"


# --- Ardour's VST3 state: the <chunk> of the plug-in's Processor is a VST3 preset file --------------

def plugin_state_node(session_file):
    """The parsed session and the plug-in's <vst3> state element in it."""
    tree = ET.parse(session_file)
    found = [p for p in tree.getroot().iter("Processor") if p.get("type") == "vst3" and p.get("name") == PLUGIN_NAME]
    if len(found) != 1:
        raise Failure(f"expected one {PLUGIN_NAME} processor in {session_file}, found {len(found)}")
    state = found[0].find("vst3")
    if state is None or state.find("chunk") is None:
        raise Failure(f"the {PLUGIN_NAME} processor in {session_file} holds no state chunk")
    return tree, state


def split_preset(data):
    """A VST3 preset file: "VST3", version, 32-character class ID, offset of the chunk list; the
    list ("List", count, then per chunk a 4-character ID, offset and size). Returns the header
    and [(chunk ID, bytes)]."""
    if len(data) < 48 or data[:4] != b"VST3":
        raise Failure("the state chunk is not a VST3 preset")
    list_offset = struct.unpack_from("<q", data, 40)[0]
    if data[list_offset:list_offset + 4] != b"List":
        raise Failure("the VST3 preset has no chunk list")
    count = struct.unpack_from("<i", data, list_offset + 4)[0]
    chunks = []
    for i in range(count):
        entry = list_offset + 8 + 20 * i
        offset, size = struct.unpack_from("<qq", data, entry + 4)
        chunks.append((data[entry:entry + 4], data[offset:offset + size]))
    return data[:40], chunks


def join_preset(header, chunks):
    body = b"".join(c for _, c in chunks)
    entries, offset = b"", 48
    for cid, c in chunks:
        entries += cid + struct.pack("<qq", offset, len(c))
        offset += len(c)
    return header + struct.pack("<q", 48 + len(body)) + body + b"List" + struct.pack("<i", len(chunks)) + entries


def component_state(state_node):
    """The preset's header and chunks, and the index of the component state ("Comp")."""
    header, chunks = split_preset(base64.b64decode(state_node.find("chunk").text))
    ids = [cid for cid, _ in chunks]
    if b"Comp" not in ids:
        raise Failure(f"the VST3 preset holds no component state (chunks {ids})")
    return header, chunks, ids.index(b"Comp")


def wrapped_block_length(comp):
    """Length of our state block at the start of the component state; the wrapper appends its own
    data after it."""
    if comp[:4] != WRAPPED_XML_MAGIC:
        raise Failure("the component state does not start with the plug-in's state block")
    length = struct.unpack_from("<I", comp, 4)[0] + 9
    if length > len(comp) or comp[length - 1] != 0:
        raise Failure("the plug-in's state block in the session is damaged")
    return length


def saved_block(session_file):
    _, chunks, comp = component_state(plugin_state_node(session_file)[1])
    data = chunks[comp][1]
    return data[:wrapped_block_length(data)]


def block_xml(block):
    length = struct.unpack_from("<I", block, 4)[0]
    return ET.fromstring(block[8:8 + length])


def juce_param_id(param_id):
    """The VST3 parameter ID the plug-in's wrapper gives a parameter: its ID's string hash."""
    h = 0
    for ch in param_id:
        h = (31 * h + ord(ch)) & 0xFFFFFFFF
    return h & 0x7FFFFFFF


def hand_in_state(session_file, block, normalised_by_id):
    """Replaces the plug-in's state in the session with block, as if the session had been saved
    with it: Ardour also keeps each parameter's value beside the chunk, so those follow too."""
    tree, node = plugin_state_node(session_file)
    header, chunks, comp = component_state(node)
    old = chunks[comp][1]
    chunks[comp] = (b"Comp", block + old[wrapped_block_length(old):])
    node.find("chunk").text = base64.b64encode(join_preset(header, chunks)).decode("ascii")

    ports = {p.get("id"): p for p in node.findall("Port")}
    for param_id, value in normalised_by_id.items():
        port = ports.get(str(juce_param_id(param_id)))
        if port is None:
            raise Failure(f"the session keeps no value for parameter {param_id}")
        port.set("value", repr(value))
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def same_tree(a, b, path=""):
    """None if the two XML elements are equal (tags, attributes, children in order), else where not."""
    here = f"{path}/{a.tag}"
    if a.tag != b.tag:
        return f"{here}: element {b.tag} instead"
    if a.attrib != b.attrib:
        return f"{here}: attributes {b.attrib} instead of {a.attrib}"
    if len(a) != len(b):
        return f"{here}: {len(b)} children instead of {len(a)}"
    for i, (x, y) in enumerate(zip(a, b)):
        problem = same_tree(x, y, f"{here}[{i}]")
        if problem:
            return problem
    return None


# --- Running Ardour --------------------------------------------------------------------------------

class Host:
    """One temporary HOME with the bundle scanned and a session with one stereo track."""

    def __init__(self, args, deadline):
        self.args = args
        self.deadline = deadline
        self.lua = ardour.find_tool(None, "ARDOUR_LUA", ["/usr/bin/ardour7-lua"])
        scanner = ardour.find_tool(None, "ARDOUR_VST3_SCANNER", ["/usr/lib/ardour7/ardour-vst3-scanner"])
        if not self.lua or not scanner:
            raise Failure("ardour7-lua and Ardour's VST3 scanner are needed (Debian package ardour)")
        if not os.path.isdir(args.bundle):
            raise Failure(f"no VST3 bundle at {args.bundle}")
        self.sandbox = ardour.Sandbox(args.keep)
        self.session_dir = os.path.join(self.sandbox.root, ardour.SESSION_NAME)
        self.session_file = os.path.join(self.session_dir, ardour.SESSION_NAME + ".ardour")
        self.common = {"KORVANE_SESSION_DIR": self.session_dir, "KORVANE_SESSION_NAME": ardour.SESSION_NAME,
                       "KORVANE_PLUGIN_NAME": PLUGIN_NAME}
        self.scanner = scanner

    def prepare(self):
        ardour.scan_bundle(self.sandbox, self.scanner, self.args.bundle, self.deadline)
        ardour.install_export_preset(self.sandbox)
        self.run("create_session.lua", {"KORVANE_SAMPLE_RATE": str(RATE), "KORVANE_CHANNELS": "2"},
                 "creating the Ardour session")

    def run(self, script, extra, what):
        out = ardour.run_lua(self.sandbox, self.lua, script, dict(self.common, **extra), self.deadline, what)
        with open(os.path.join(self.args.artefacts, "ardour.log"), "a") as log:
            log.write(f"=== {what}\n{out}\n")
        return out

    def step(self, step, what, **extra):
        """Runs state_session.lua; returns [(name, value)] for every parameter, as Ardour read it."""
        out = self.run("state_session.lua", dict(extra, KORVANE_STATE_STEP=step), what)
        values = []
        for line in out.splitlines():
            if line.startswith("KORVANE-VALUE "):
                _, _, value, name = line.split(" ", 3)
                values.append((name, float.fromhex(value)))
        if not values:
            raise Failure(f"{what}: Ardour reported no parameter values")
        return values

    def save_with(self, params):
        return self.step("save", "saving a session with the plug-in",
                         KORVANE_PARAMS="\n".join(f"{n}={v!r}" for n, v in params))

    def cleanup(self):
        self.sandbox.cleanup()


def check_same_values(expected, actual, what):
    if [n for n, _ in expected] != [n for n, _ in actual]:
        raise Failure(f"{what}: parameters {[n for n, _ in actual]} instead of {[n for n, _ in expected]}")
    wrong = [f"{n}: {a!r} instead of {e!r}" for (n, e), (_, a) in zip(expected, actual) if a != e]
    if wrong:
        raise Failure(f"{what}: " + "; ".join(wrong))


def run_tool(cmd, what, env):
    result = subprocess.run(cmd, env=env, timeout=120, capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure(f"{what} failed: {result.stderr}")
    return result.stdout


def values_case(args, host):
    params = ardour.parse_params(args.param)
    if not params:
        raise Failure("--case values needs --param values to save")
    input_wav = os.path.join(args.artefacts, "input.wav")
    signal = test_signal()
    wavfile.write_float(input_wav, RATE, signal)
    ardour.add_input_region(host.session_dir, RATE, signal)

    saved = host.save_with(params)
    by_name = dict(saved)
    for name, value in params:
        if by_name.get(name) != value:
            raise Failure(f"parameter {name!r} did not take: set {value!r}, Ardour read back {by_name.get(name)!r}")

    export_dir = os.path.join(host.sandbox.root, "export")
    os.makedirs(export_dir)
    reopened = host.step("reopen", "reopening the session", KORVANE_EXPORT_DIR=export_dir,
                         KORVANE_EXPORT_PRESET=ardour.EXPORT_PRESET_ID, KORVANE_LENGTH=str(len(signal[0])))
    for name, value in reopened:
        print(f"{name}: saved {dict(saved)[name].hex()}, reopened {value.hex()}")
    check_same_values(saved, reopened, "the reopened session's values differ from the saved ones")

    if args.render_tool:
        rendered = [f for f in os.listdir(export_dir) if f.endswith(".wav")]
        if len(rendered) != 1:
            raise Failure(f"expected one exported WAV, found {rendered}")
        output_wav = os.path.join(args.artefacts, "output.wav")
        os.replace(os.path.join(export_dir, rendered[0]), output_wav)
        reference_wav = os.path.join(args.artefacts, "reference.wav")
        cmd = [args.render_tool, "--input", input_wav, "--output", reference_wav]
        for name, value in reopened:
            cmd += ["--host-param", f"{name}={value!r}"]
        latency = int(run_tool(cmd, "the reference rendering", host.sandbox.env).split("latency")[1].split()[0])
        # Ardour's export compensates the latency the plug-in reports; the reference carries it.
        try:
            compare_wav.check(reference_wav, output_wav, args.tolerance, args.max_offset, -latency)
        except (compare_wav.Mismatch, wavfile.WavError) as e:
            raise Failure(f"the reopened session's render is not the reopened values' rendering: {e}")


def slots_case(args, host):
    host.save_with(ardour.parse_params(args.param))
    before = saved_block(host.session_file)

    state_file = os.path.join(args.artefacts, "handed-in.bin")
    cmd = [args.state_tool, "--output", state_file]
    cmd += [x for v in args.slot_a for x in ("--a", v)] + [x for v in args.slot_b for x in ("--b", v)]
    for flag, preset in (("--a-preset", args.slot_a_preset), ("--b-preset", args.slot_b_preset)):
        if preset:
            cmd += [flag, preset]
    live = []
    for line in run_tool(cmd, "writing the state to hand in", host.sandbox.env).splitlines():
        _, value, name = line.split(" ", 2)
        live.append((name, float.fromhex(value)))
    with open(state_file, "rb") as f:
        handed_in = f.read()
    if handed_in == before:
        raise Failure("the state to hand in is the one the session already holds")

    handed_tree = block_xml(handed_in)
    if handed_tree.get("activeSlot") != "B" or same_tree(handed_tree.find("ABSlotA"), handed_tree.find("ABSlotB")) is None:
        raise Failure("the state to hand in should have slot B live and two different slots")
    for slot, preset in (("ABSlotA", args.slot_a_preset), ("ABSlotB", args.slot_b_preset)):
        if preset and handed_tree.find(f"{slot}/PARAMETERS").get("presetKey") != preset:
            raise Failure(f"the state to hand in does not carry {preset} as {slot}'s preset")
    live_ids = [p.get("id") for p in handed_tree.find("ABSlotB/PARAMETERS")]
    # The tool lists the live values in the plug-in's parameter order, which is also the tree's.
    hand_in_state(host.session_file, handed_in, {pid: v for pid, (_, v) in zip(live_ids, live)})

    reopened = host.step("reopen", "reopening the session and saving it again", KORVANE_SAVE_AGAIN="1")
    check_same_values(live, reopened, "the values Ardour reads after the load are not the live slot's")

    resaved = saved_block(host.session_file)
    with open(os.path.join(args.artefacts, "resaved.bin"), "wb") as f:
        f.write(resaved)
    problem = same_tree(handed_tree, block_xml(resaved))
    if problem:
        raise Failure(f"the state Ardour saved again differs from the one handed in: {problem}")
    print(f"the re-saved state equals the handed-in one: slot {handed_tree.get('activeSlot')} live, "
          f"{len(handed_tree.find('ABSlotA/PARAMETERS'))} + {len(handed_tree.find('ABSlotB/PARAMETERS'))} values")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--case", choices=("values", "slots"), required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--artefacts", required=True, help="folder for this test's files")
    parser.add_argument("--param", action="append", default=[], metavar="NAME=VALUE",
                        help="value set through Ardour before the first save (0..1 for ours)")
    parser.add_argument("--render-tool", help="korvane_render: check the reopened session's render")
    parser.add_argument("--tolerance", type=float, default=0.0)
    parser.add_argument("--max-offset", type=int, default=8192)
    parser.add_argument("--state-tool", help="korvane_state, for --case slots")
    parser.add_argument("--slot-a", action="append", default=[], metavar="ID=PLAIN")
    parser.add_argument("--slot-b", action="append", default=[], metavar="ID=PLAIN")
    parser.add_argument("--slot-a-preset", metavar="FILE", help="slot A's current preset (need not exist)")
    parser.add_argument("--slot-b-preset", metavar="FILE", help="slot B's current preset (need not exist)")
    parser.add_argument("--timeout", type=float, default=100.0)
    parser.add_argument("--keep", action="store_true", help="keep the temporary HOME")
    args = parser.parse_args()
    if args.case == "slots" and not args.state_tool:
        parser.error("--case slots needs --state-tool")

    os.makedirs(args.artefacts, exist_ok=True)
    log = os.path.join(args.artefacts, "ardour.log")
    if os.path.exists(log):
        os.remove(log)

    host = None
    try:
        host = Host(args, time.monotonic() + args.timeout)
        host.prepare()
        (values_case if args.case == "values" else slots_case)(args, host)
    except Failure as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    finally:
        if host:
            host.cleanup()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
