#!/usr/bin/env python3
"""Opens the plug-in's window in real hosts under Xvfb: the Standalone app and the LV2 UI inside
jalv.gtk3 on a private dummy JACK server, and saves a screenshot of each state as a PNG file. In both
hosts: the default face, with its texts in the embedded typefaces (the ink each leaves) and the
window in the design ratio; Bypass on; Mid soloed (the other columns dimmed, "DRY BLEND OFF"); the
About card; an open value field and the focus ring after Tab; the update badge; clip caps lit by a
hot tone. In the Standalone app also the character lenses, the preset menu and Save As, the state
the host saves, the smallest and largest window sizes (in jalv.gtk3 a drag on the editor's
corner does not resize it), and sizes set on the X server from outside, which the window answers
inside.
The update check never leaves this machine: each host process reads a feed served on 127.0.0.1
that names a newer version (the first Standalone run a closed local port)."""
import argparse
import glob
import http.server
import json
import math
import os
import shutil
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from jackhost import (Processes, isolate_shared_memory, jack_ports, poll, poll_steady, start_jack, start_xvfb,  # noqa: E402
                      wait_for)


def load_design_layout():
    """The face's rectangles as the build wrote them (korvane_design_layout), in design units."""
    path = os.environ.get("KORVANE_DESIGN_LAYOUT")
    if not path:
        sys.exit("KORVANE_DESIGN_LAYOUT names no file: run this through ctest, which writes it first")
    with open(path, encoding="utf-8") as source:
        return json.load(source)


def centre(area):
    x, y, w, h = area
    return x + w // 2, y + h // 2


LAYOUT = load_design_layout()
DESIGN_W, DESIGN_H = LAYOUT["design"]
HEADER_H = LAYOUT["headerRowHeight"]
BYPASS_PILL = centre(LAYOUT["bypass"])
BAND_COLUMNS = (108, HEADER_H, 832, DESIGN_H - HEADER_H)  # the three bands below the header, in design units
INPUT_METER_BARS = (24, 146, 24, 254)  # both input bars, in design units
RATE, PERIOD = 48000, 1024
# The eight knob cards and the two crossover fields, in design units (x, y, w, h).
KNOB_CARDS = {param_id: tuple(area) for param_id, area in LAYOUT["knobCards"].items()}
CROSSOVER_FIELDS = tuple(tuple(area) for area in LAYOUT["crossoverFields"])
READOUT_HEIGHT, DRAG_PIXELS = 18, 60
# Centres of the Mid band's Soft and Vintage lens cores and of the preset name, in design units.
MID_SOFT_LENS = (435, 168)
MID_VINTAGE_LENS = (609, 168)
PRESET_NAME = centre(LAYOUT["presetStrip"])

LOGO = (86, 37)  # centre of the About hit area over the logo
ABOUT_CARD = tuple(LAYOUT["aboutCard"])
ABOUT_TITLE = (428, 113, 296, 28)
BADGE_AREA = (640, 28, 150, 20)  # where the badge sits, right of the title
BADGE_TEXT = (660, 28, 130, 20)  # the badge's text and nothing of the title
OUTSIDE_CARD = (20, 460)
PRODUCT_ID = "the-korvane"

MID_SOLO = centre(LAYOUT["soloToggles"]["midSolo"])
LOW_COLUMN = (120, 120, 250, 270)  # the Low band's column below its heading, dimmed while Mid is soloed
DRY_BLEND_NOTE = tuple(LAYOUT["dryBlendNote"])
CLIP_CAPS = ((1104, 146, 10, 6), (1118, 146, 10, 6))  # the output meter's two clip caps
MIN_SIZE, MAX_SIZE = (922, 381), (1613, 666)

# Where texts of the face are drawn and the ink their glyphs leave in the embedded typefaces at the
# design size: area (x, y, w, h), brightness threshold, then the ink's width, height and lit pixel
# count. Another typeface (the platform's fallback) or boxes for missing glyphs leave other ink.
TEXTS = (("THE KORVANE.", (496, 20, 160, 36), 150, (137, 13, 413)),
         ("INPUT", (30, 80, 60, 16), 100, (32, 6, 57)),
         ("OUTPUT", (990, 80, 80, 16), 100, (44, 6, 74)),
         ("LOW", (220, 80, 60, 16), 100, (22, 6, 45)),
         ("CHARACTER", (200, 126, 100, 16), 90, (58, 6, 87)),
         ("SOLO", (222, 402, 40, 14), 80, (22, 5, 37)),
         ("AUTO", (976, 410, 40, 14), 80, (23, 5, 31)))


class FeedServer:
    """Serves the update feed on 127.0.0.1, naming a newer version than any build."""

    def __init__(self):
        body = json.dumps({"product": PRODUCT_ID, "latestStable": "99.0.0"}).encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/updates/{PRODUCT_ID}.json"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Picture:
    """An RGB image read from a PPM file."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def from_ppm(data):
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or int(fields[3]) not in (255, 65535):
            raise RuntimeError("unexpected PPM from xwdtopnm: %r" % fields)
        width, height = int(fields[1]), int(fields[2])
        if int(fields[3]) == 65535:
            # Two bytes a sample (a screen of mixed visuals), most significant first.
            return Picture(width, height, data[pos + 1:pos + 1 + 6 * width * height][0::2])
        return Picture(width, height, data[pos + 1:pos + 1 + 3 * width * height])

    def pixel(self, x, y):
        return tuple(self.rgb[3 * (y * self.width + x):3 * (y * self.width + x) + 3])

    def crop(self, x, y, w, h):
        rows = [self.rgb[3 * ((y + r) * self.width + x):3 * ((y + r) * self.width + x + w)] for r in range(h)]
        return Picture(w, h, b"".join(rows))

    def mean_brightness(self):
        return sum(self.rgb) / max(1, len(self.rgb))

    def distinct_colours(self):
        return len({self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3)})

    def count_brighter_than(self, level):
        return sum(1 for i in range(0, len(self.rgb), 3) if sum(self.rgb[i:i + 3]) > 3 * level)

    def ink(self, level):
        """The box round the pixels brighter than `level` and their count: (w, h, count)."""
        xs, ys = [], []
        for y in range(self.height):
            for x in range(self.width):
                if sum(self.pixel(x, y)) > 3 * level:
                    xs.append(x)
                    ys.append(y)
        return (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1, len(xs)) if xs else (0, 0, 0)

    def count_red(self):
        """Pixels of the clip warning's red."""
        return sum(1 for i in range(0, len(self.rgb), 3)
                   if self.rgb[i] > 170 and self.rgb[i + 1] < 120 and self.rgb[i + 2] < 120)

    def count_blue(self):
        """Pixels of the value field's blue: blue high, well above red."""
        return sum(1 for i in range(0, len(self.rgb), 3) if self.rgb[i + 2] > 150 and self.rgb[i + 2] > self.rgb[i] + 60)

    def count_pink(self):
        """Pixels of the brand pink's hue: red and blue high, green lower."""
        return sum(1 for i in range(0, len(self.rgb), 3)
                   if self.rgb[i] > 110 and self.rgb[i + 2] > 110 and self.rgb[i] - self.rgb[i + 1] > 8)

    def save_png(self, path):
        ppm = b"P6\n%d %d\n255\n" % (self.width, self.height) + self.rgb
        with open(path, "wb") as out:
            subprocess.run(["pnmtopng"], input=ppm, stdout=out, stderr=subprocess.DEVNULL, check=True, timeout=60)


def differing(a, b, level=30):
    """Pixels whose colour differs by more than `level` on a channel between two same-sized pictures."""
    return sum(1 for i in range(0, len(a.rgb), 3) if max(abs(a.rgb[i + c] - b.rgb[i + c]) for c in range(3)) > level)


def capture(window, env):
    xwd = subprocess.run(["xwd", "-silent", "-id", window], env=env, capture_output=True, check=True, timeout=30)
    ppm = subprocess.run(["xwdtopnm"], input=xwd.stdout, capture_output=True, check=True, timeout=30)
    return Picture.from_ppm(ppm.stdout)


def capture_screen(env):
    xwd = subprocess.run(["xwd", "-silent", "-root"], env=env, capture_output=True, check=True, timeout=30)
    ppm = subprocess.run(["xwdtopnm"], input=xwd.stdout, capture_output=True, check=True, timeout=30)
    return Picture.from_ppm(ppm.stdout)


def visible_windows(env, name):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=env, capture_output=True, text=True,
                            timeout=10)
    return result.stdout.split()


def find_window(env, name, timeout=30):
    found = poll(lambda: visible_windows(env, name), bool, timeout)
    if not found:
        raise RuntimeError(f"timed out waiting for a window named {name}")
    return found[-1]


def geometry(window, env):
    x, y, width, height = placement(window, env)
    return width, height


def settled_geometry(window, env, accept, timeout=15):
    """The window's size once `accept(width, height)` has held, at one size, for a second: the
    Standalone's window changes its border and size as it sets itself up after it first shows."""
    size = poll_steady(lambda: geometry(window, env), lambda size: accept(*size), timeout)
    if not accept(*size):
        raise RuntimeError(f"the window never rested at an accepted size (last {size[0]}x{size[1]})")
    return size


def placement(window, env):
    """The window's screen position and size."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True, text=True,
                         check=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


DOUBLE_CLICK_GAP = 0.5  # longer than the framework's double-click interval (400 ms)
last_click = [0.0]


def click(window, env, x, y, button=1):
    """A click at a point of the window. Two clicks in a row stand at least the double-click
    interval apart, as a person's separate clicks do, whatever the machine's load: the only wait
    here, and one that is about time itself. What the click changes, the caller waits for."""
    time.sleep(max(0.0, last_click[0] + DOUBLE_CLICK_GAP - time.monotonic()))
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", str(button)], env=env, check=True,
                   timeout=10)
    last_click[0] = time.monotonic()


def capture_or_none(window, env):
    """A capture, or None when xwd fails because the window changed its size while xwd read it, as it
    may while a window manager and the app are still settling a resize."""
    try:
        return capture(window, env)
    except subprocess.CalledProcessError:
        return None


def capture_until(window, env, done, timeout=10):
    """Captures the window until `done(picture)` holds or the time is up, and returns the last
    capture: a loaded machine may take longer than a few timer ticks to repaint after a click."""
    picture = poll(lambda: capture_or_none(window, env), lambda p: p is not None and done(p), timeout, interval=0.2)
    return picture if picture is not None else capture(window, env)


def settled(window, env, part, timeout=10, done=lambda picture: True):
    """A capture once `done` holds and `part` of it has not changed for a second (or the time is
    up): a loaded machine may still be painting the last change."""
    picture = poll_steady(lambda: capture_or_none(window, env), lambda p: p is not None and done(p), timeout,
                          key=lambda p: p and part(p).rgb)
    return picture if picture is not None else capture(window, env)


class Check:
    def __init__(self):
        self.failures = 0

    def __call__(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        self.failures += 0 if ok else 1


def knob_centre(card):
    """The knob's centre inside a card: 6 in from the sides, 21 from the top, 22 above the bottom."""
    x, y, w, h = card
    return x + w // 2, y + 21 + (h - 8 - 17 - 18) // 2


def ring_share(picture, centre, radius, level=70, samples=120):
    """The share of points on a circle brighter than `level`: near 1 where a focus ring is drawn."""
    cx, cy = centre
    lit = 0
    for i in range(samples):
        angle = 2 * math.pi * i / samples
        x, y = math.floor(cx + radius * math.cos(angle)), math.floor(cy + radius * math.sin(angle))
        lit += sum(picture.rgb[3 * (y * picture.width + x):3 * (y * picture.width + x) + 3]) > 3 * level
    return lit / samples


def focus_ring(card):
    """Centre and radius of a card's focus ring: the knob bounds less 6 on each side, the smaller
    side's half, plus 9.5."""
    x, y, w, h = card
    knob_w, knob_h = w - 12, h - 8 - 17 - 18
    return (x + 6 + knob_w / 2, y + 21 + knob_h / 2), min(knob_w - 12, knob_h - 12) / 2 + 9.5


def drag(window, env, x, y, dy, steps=6):
    """A drag in steps a person's hand takes (the pauses pace the motion; what it changes, the
    caller waits for)."""
    moves = []
    for i in range(1, steps + 1):
        moves += ["mousemove", "--window", window, str(x), str(y + dy * i // steps), "sleep", "0.05"]
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "mousedown", "1", *moves, "mouseup", "1"],
                   env=env, check=True, timeout=20)
    last_click[0] = time.monotonic()


def close_with_title_bar_button(window, env):
    """Clicks the close button at the right end of the app's own title bar (Xvfb runs no window
    manager): the Standalone app then saves the plug-in's state and quits."""
    width, _ = geometry(window, env)
    subprocess.run(["xdotool", "mousemove", "--window", window, str(width - 21), "16", "click", "1"], env=env, check=True,
                   timeout=10)


def juce_base64(text):
    """Decodes JUCE's MemoryBlock::toBase64Encoding: the byte count, a dot, then 6-bit digits from
    its own table, least significant first."""
    size, _, digits = text.partition(".")
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = 0
    for i, digit in enumerate(digits):
        bits |= table.index(digit) << (6 * i)
    size = int(size)
    return (bits & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def saved_state(home):
    """The live slot of the plug-in state the Standalone host saved, as an XML element, or None."""
    for path in glob.glob(os.path.join(home, ".config", "*.settings")):
        for value in ElementTree.parse(path).getroot().iter("VALUE"):
            if value.get("name") != "filterState":
                continue
            blob = juce_base64(value.get("val"))
            state = ElementTree.fromstring(blob[8:blob.index(b"\0", 8)].decode("utf-8"))
            slot = state.find("ABSlot" + state.get("activeSlot", "A"))
            return slot if slot is not None else state
    return None


def saved_parameter(home, param_id):
    """The value the Standalone host saved for a parameter of the live slot, or None."""
    state = saved_state(home)
    for param in (state.iter("PARAM") if state is not None else ()):
        if param.get("id") == param_id:
            return float(param.get("value"))
    return None


def check_knobs_and_fields(check, label, window, env, origin, out_dir):
    """All eight knobs and both crossover fields are drawn; a drag on the Mid Drive knob turns it
    and shows its read-out; a right-click on the Mid Mix knob opens its value field."""
    ox, oy = origin
    at = lambda picture, area: picture.crop(ox + area[0], oy + area[1], area[2], area[3])
    face = capture(window, env)
    for param_id, card in KNOB_CARDS.items():
        cx, cy = knob_centre(card)
        knob = at(face, (cx - 30, cy - 30, 60, 60))
        check(knob.distinct_colours() > 20, f"{label}: the {param_id} knob is drawn ({knob.distinct_colours()} colours)")
    for area in CROSSOVER_FIELDS:
        lit = at(face, area).count_brighter_than(80)
        check(lit > 8, f"{label}: the crossover field at {area[:2]} shows its text ({lit} lit pixels)")

    card = KNOB_CARDS["midDriveDb"]
    readout = (card[0], card[1] + card[3] - READOUT_HEIGHT, card[2], READOUT_HEIGHT)
    knob_area = (card[0] + 6, card[1] + 21, card[2] - 12, card[3] - 43)
    cx, cy = knob_centre(card)
    turned = lambda picture: at(picture, knob_area).rgb != at(face, knob_area).rgb
    shown = lambda picture: at(picture, readout).count_brighter_than(150)
    drag(window, env, ox + cx, oy + cy, -DRAG_PIXELS)
    dragged = capture_until(window, env, lambda picture: turned(picture) and shown(picture) > 20)
    dragged.save_png(os.path.join(out_dir, f"{label}-drive-dragged.png"))
    check(turned(dragged), f"{label}: the dragged Drive knob turns")
    check(shown(dragged) > 20 and shown(face) == 0, f"{label}: the Drive read-out shows after the drag ({shown(dragged)} bright pixels)")

    def ring(picture, param_id):
        (cx, cy), radius = focus_ring(KNOB_CARDS[param_id])
        return ring_share(picture, (ox + cx, oy + cy), radius)

    mx, my = knob_centre(KNOB_CARDS["midMixPct"])
    mix = KNOB_CARDS["midMixPct"]
    field = (mix[0] + (mix[2] - 96) // 2, mix[1] + mix[3] - 18, 96, 18)
    # The open field's outline and selected text are blue; the read-out that shows on the knob's
    # hover, in the same place, is white.
    blue = lambda picture: at(picture, field).count_blue()
    click(window, env, ox + mx, oy + my, button=3)
    opened = capture_until(window, env, lambda picture: blue(picture) > 200)
    opened.save_png(os.path.join(out_dir, f"{label}-value-field.png"))
    check(blue(opened) > 200, f"{label}: a right-click opens the Mix value field ({blue(opened)} blue pixels of its outline and selection)")

    # Typing replaces the selected text; Return applies it and gives the knob the keyboard focus
    # back, so the up arrow then steps the knob by 1 % of its travel: 50 % becomes 51 %.
    subprocess.run(["xdotool", "type", "50"], env=env, check=True, timeout=10)
    subprocess.run(["xdotool", "key", "Return"], env=env, check=True, timeout=10)
    returned = capture_until(window, env, lambda picture: ring(picture, "midMixPct") > 0.5)
    mix_knob = (mix[0] + 6, mix[1] + 21, mix[2] - 12, mix[3] - 43)
    subprocess.run(["xdotool", "key", "Up"], env=env, check=True, timeout=10)
    typed = capture_until(window, env, lambda picture: at(picture, mix_knob).rgb != at(returned, mix_knob).rgb)
    typed.save_png(os.path.join(out_dir, f"{label}-value-typed.png"))

    # Focus rings: none on the Drive knob that a click focused, one on the Mix knob that Return
    # focused; Tab moves on and takes the ring with it, Shift-Tab brings it back.
    check(ring(dragged, "midDriveDb") < 0.2, f"{label}: no focus ring after a click ({ring(dragged, 'midDriveDb'):.2f})")
    check(ring(typed, "midMixPct") > 0.5, f"{label}: a focus ring once Return gave the focus back ({ring(typed, 'midMixPct'):.2f})")
    subprocess.run(["xdotool", "key", "Tab"], env=env, check=True, timeout=10)
    tabbed = capture_until(window, env, lambda picture: ring(picture, "midMixPct") < 0.2)
    subprocess.run(["xdotool", "key", "shift+Tab"], env=env, check=True, timeout=10)
    focus = subprocess.run(["xdotool", "getwindowfocus"], env=env, capture_output=True, text=True, timeout=10).stdout.strip()
    capture_screen(env).save_png(os.path.join(out_dir, f"{label}-tabbed-screen.png"))
    back = capture_until(window, env, lambda picture: ring(picture, "midMixPct") > 0.5)
    back.save_png(os.path.join(out_dir, f"{label}-focus-ring.png"))
    check(ring(tabbed, "midMixPct") < 0.2 < 0.5 < ring(back, "midMixPct"),
          f"{label}: Tab takes the ring on, Shift-Tab brings it back ({ring(tabbed, 'midMixPct'):.2f}, {ring(back, 'midMixPct'):.2f}; "
          f"X input focus on {focus}, the host's window {window})")


def check_face(check, label, face):
    """The face is drawn: many colours, the bright title, the dark faceplate."""
    check(face.distinct_colours() > 200, f"{label}: the face is not blank ({face.distinct_colours()} colours)")
    title = face.crop(DESIGN_W // 2 - 80, 20, 160, 36)
    check(title.count_brighter_than(150) > 100, f"{label}: the title is drawn")
    check(face.mean_brightness() < 60, f"{label}: the faceplate is dark (mean {face.mean_brightness():.1f})")


def check_bypass_click(check, label, window, env, origin, scale, out_dir, strict=True):
    """Clicks the pill on and off again: the face dims to about 45 % and comes back. Measured on the
    band columns, which show nothing live (the meters follow the tone), against a settled capture."""
    ox, oy = origin
    body = lambda picture: picture.crop(*scaled(BAND_COLUMNS, origin, scale))
    before = settled(window, env, body)
    px, py = ox + int(BYPASS_PILL[0] * scale), oy + int(BYPASS_PILL[1] * scale)

    relative = lambda picture: body(picture).mean_brightness() / max(1e-6, body(before).mean_brightness())

    click(window, env, px, py)
    bypassed = capture_until(window, env, lambda picture: 0.35 < relative(picture) < 0.6)
    bypassed.save_png(os.path.join(out_dir, f"{label}-bypassed.png"))
    ratio = relative(bypassed)

    click(window, env, px, py)
    restored = relative(capture_until(window, env, lambda picture: abs(relative(picture) - 1) < 0.05))

    dimmed = 0.35 < ratio < 0.6 and abs(restored - 1) < 0.05
    message = f"{label}: the Bypass pill dims the face (to {ratio:.2f}) and a second click brings it back ({restored:.2f})"
    if strict:
        check(dimmed, message)
    else:
        print(("ok   " if dimmed else "NOTE ") + message + ("" if dimmed else " -- not followed by this host yet"))


def check_lenses_and_presets(check, window, env, origin, out_dir):
    """Soft glows in every band; a click on the Mid band's Vintage lens moves the glow there. A click
    on the preset name opens the menu; Save As from it opens its dialog over the face."""
    ox, oy = origin
    at = lambda point: (ox + point[0], oy + point[1])
    dark = lambda rgb: sum(rgb) < 3 * 60

    before = capture(window, env)
    before.crop(ox, oy, DESIGN_W, DESIGN_H).save_png(os.path.join(out_dir, "standalone-lenses-soft.png"))
    soft, vintage = before.pixel(*at(MID_SOFT_LENS)), before.pixel(*at(MID_VINTAGE_LENS))
    check(soft[2] > soft[0] + 40 and dark(vintage), f"standalone: Soft glows blue {soft}, Vintage is dark {vintage}")

    glows = lambda picture: sum(picture.pixel(*at(MID_VINTAGE_LENS))) > 3 * 128 and dark(picture.pixel(*at(MID_SOFT_LENS)))
    click(window, env, *at(MID_VINTAGE_LENS))
    after = capture_until(window, env, glows)  # the glow eases over 25 ticks
    after.crop(ox, oy, DESIGN_W, DESIGN_H).save_png(os.path.join(out_dir, "standalone-lenses-mid-vintage.png"))
    soft, vintage = after.pixel(*at(MID_SOFT_LENS)), after.pixel(*at(MID_VINTAGE_LENS))
    check(sum(vintage) > 3 * 128 and dark(soft), f"standalone: a click moves the glow to Vintage {vintage} from Soft {soft}")

    wx, wy, _, _ = placement(window, env)
    click(window, env, *at(PRESET_NAME))
    menu = find_window(env, "^menu$", timeout=10)
    mx, my, mw, mh = placement(menu, env)
    capture_screen(env).save_png(os.path.join(out_dir, "standalone-preset-menu.png"))
    check(my >= wy + oy + 38 and mh > 100, f"standalone: the preset menu opens below the strip ({mw}x{mh} at {mx},{my})")

    # Up selects the last item that can be chosen, Save As while no user preset is current.
    subprocess.run(["xdotool", "key", "Up", "Return"], env=env, check=True, timeout=10)
    dialog = find_window(env, "^Save Preset$", timeout=10)
    face_centre = (wx + ox + DESIGN_W // 2, wy + oy + (HEADER_H + DESIGN_H) // 2)
    centre_of = lambda place: (place[0] + place[2] // 2, place[1] + place[3] // 2)
    centred = lambda place: all(abs(a - b) <= 2 for a, b in zip(centre_of(place), face_centre))
    centre = centre_of(poll(lambda: placement(dialog, env), centred))
    capture_screen(env).save_png(os.path.join(out_dir, "standalone-save-as.png"))
    check(abs(centre[0] - face_centre[0]) <= 2 and abs(centre[1] - face_centre[1]) <= 2,
          f"standalone: the Save As dialog is centred over the face ({centre} against {face_centre})")
    subprocess.run(["xdotool", "key", "Escape"], env=env, check=True, timeout=10)
    wait_for(lambda: not visible_windows(env, "^Save Preset$"), 10, "the Save As dialog to close")


def check_texts(check, label, face):
    """Texts are set in the embedded typefaces: each leaves the ink it leaves at the design size."""
    for text, area, level, (width, height, count) in TEXTS:
        w, h, n = face.crop(*area).ink(level)
        same = abs(w - width) <= 2 and abs(h - height) <= 1 and abs(n - count) <= max(4, count // 5)
        check(same, f"{label}: \"{text}\" is drawn in its typeface (ink {w}x{h}, {n} pixels; {width}x{height}, {count} expected)")


def check_solo(check, label, window, env, origin, scale, out_dir):
    """A click on the Mid band's Solo dims the other columns and shows "DRY BLEND OFF" under Global
    Mix; a second click takes both back."""
    region = lambda picture, area: picture.crop(*scaled(area, origin, scale))
    before = capture(window, env)
    low = lambda picture: region(picture, LOW_COLUMN).mean_brightness() / max(1e-6, region(before, LOW_COLUMN).mean_brightness())
    note = lambda picture: region(picture, DRY_BLEND_NOTE).count_brighter_than(120)
    soloed = lambda picture: 0.4 < low(picture) < 0.7 and note(picture) > 20
    released = lambda picture: abs(low(picture) - 1) < 0.05 and note(picture) == note(before)
    x, y = scaled(MID_SOLO, origin, scale)

    click(window, env, x, y)
    picture = capture_until(window, env, soloed)
    picture.save_png(os.path.join(out_dir, f"{label}-mid-soloed.png"))
    check(soloed(picture), f"{label}: Mid soloed dims the Low column (to {low(picture):.2f}) and shows the note ({note(picture)} lit pixels)")

    click(window, env, x, y)
    picture = capture_until(window, env, released)
    check(released(picture), f"{label}: a second click takes the dimming and the note back ({low(picture):.2f}, {note(picture)} lit pixels)")


def check_clip_caps(check, label, window, env, origin, scale, out_dir):
    """A full-scale tone, saturated, goes over full scale at the output and lights both clip caps
    of the output meter, which stay lit. (ecasound's tone arrives at no more than full scale, the
    input meter reading 0.0 dB, and the input's caps light only above it.)"""
    caps = lambda picture: min(picture.crop(*scaled(area, origin, scale)).count_red() for area in CLIP_CAPS)
    picture = capture_until(window, env, lambda picture: caps(picture) > 15, timeout=15)
    picture.save_png(os.path.join(out_dir, f"{label}-clip-caps.png"))
    check(caps(picture) > 15, f"{label}: a hot input lights both output clip caps ({caps(picture)} red pixels in the dimmer one)")


def check_sizes(check, label, window, env, editor_area, out_dir, badge_width):
    """Asks the host's window for sizes beyond the editor's limits: the editor takes its smallest and
    largest sizes, in the design ratio, with its whole face drawn at that scale. `editor_area` knows where the editor
    sits in the host's window and how to ask the window for an editor size. The update badge's text,
    `badge_width` wide at the design size, scales with the face and stays whole."""
    for name, asked, (width, height) in (("smallest", (700, 250), MIN_SIZE), ("largest", (1800, 800), MAX_SIZE)):
        editor_area.request(*asked)

        def face_of(picture):
            return picture.crop(*editor_area.of(picture.width, picture.height))

        def title_of(face):
            scale = face.width / DESIGN_W
            return face.crop(int(496 * scale), int(20 * scale), int(160 * scale), int(36 * scale)).count_brighter_than(150)

        # The window takes the size before the face is painted anew at its scale: wait for both.
        sized = lambda picture: editor_area.of(picture.width, picture.height)[2:] == (width, height)
        drawn = lambda picture: sized(picture) and title_of(face_of(picture)) > 100 * (width / DESIGN_W) ** 2
        picture = settled(window, env, face_of, done=drawn)
        x, y, w, h = editor_area.of(picture.width, picture.height)
        face = face_of(picture)
        face.save_png(os.path.join(out_dir, f"{label}-{name}.png"))
        scale = w / DESIGN_W
        title = title_of(face)
        check(abs(w - width) <= 2 and abs(w * DESIGN_H / DESIGN_W - h) <= 2,
              f"{label}: asked for {asked[0]}x{asked[1]}, the editor takes its {name} size {w}x{h} ({width}x{height}, ratio kept)")
        check(face.distinct_colours() > 200 and title > 100 * scale * scale,
              f"{label}: the {name} face is drawn ({face.distinct_colours()} colours, {title} title pixels)")
        badge = face.crop(*scaled(BADGE_TEXT, (0, 0), scale)).ink(50)[0]
        check(abs(badge - badge_width * scale) <= 3,
              f"{label}: the {name} face shows the whole update badge ({badge} pixels wide, {badge_width * scale:.0f} expected)")


def scaled(area, origin, scale):
    return [origin[i % 2] + int(v * scale) if i < 2 else int(v * scale) for i, v in enumerate(area)]


def standalone_origin(width, height):
    """Where the editor sits in JUCE's Standalone window: inside the border, below the bars."""
    border = (width - DESIGN_W) // 2
    return border, height - border - DESIGN_H


def check_update_badge(check, label, window, env, origin_of, scale, out_dir):
    """The feed names a newer version: the pink badge appears about 1.5 s after the window opened."""
    pink_of = lambda picture: picture.crop(*scaled(BADGE_AREA, origin_of(picture.width, picture.height), scale)).count_pink()
    picture = capture_until(window, env, lambda picture: pink_of(picture) > 20)
    origin, pink = origin_of(picture.width, picture.height), pink_of(picture)
    picture.save_png(os.path.join(out_dir, f"{label}-update-badge.png"))
    check(pink > 20, f"{label}: the update badge shows ({pink} pink pixels)")
    return picture.crop(*scaled(BADGE_TEXT, origin, scale)).ink(50)[0]


def check_about_card(check, label, window, env, origin, scale, out_dir):
    """A click on the logo opens the card over the darkened face; a click outside it closes it."""
    outside = lambda picture: picture.crop(*scaled((0, HEADER_H, 300, DESIGN_H - HEADER_H), origin, scale)).mean_brightness()
    before = capture(window, env)

    relative = lambda picture: outside(picture) / max(1e-6, outside(before))
    title = lambda picture: picture.crop(*scaled(ABOUT_TITLE, origin, scale)).count_brighter_than(150)

    click(window, env, origin[0] + int(LOGO[0] * scale), origin[1] + int(LOGO[1] * scale))
    card = capture_until(window, env, lambda picture: 0.15 < relative(picture) < 0.45 and title(picture) > 30)
    card.save_png(os.path.join(out_dir, f"{label}-about.png"))
    check(0.15 < relative(card) < 0.45 and title(card) > 30,
          f"{label}: the logo opens the About card (face darkened to {relative(card):.2f}, {title(card)} bright title pixels)")

    click(window, env, origin[0] + int(OUTSIDE_CARD[0] * scale), origin[1] + int(OUTSIDE_CARD[1] * scale))
    closed = lambda picture: abs(relative(picture) - 1) < 0.05
    restored = relative(capture_until(window, env, closed))
    later = "" if abs(restored - 1) < 0.05 else f"; {relative(capture_until(window, env, closed)):.2f} 10 s later"
    check(abs(restored - 1) < 0.05, f"{label}: a click outside the card closes it ({restored:.2f}{later})")


class StandaloneWindow:
    """JUCE's Standalone window: a border round its bars and the editor, and a resizable corner that
    keeps the editor within its limits and ratio."""

    def __init__(self, window, env):
        self.window, self.env = window, env
        width, height = geometry(window, env)
        self.border = (width - DESIGN_W) // 2
        self.top = height - self.border - DESIGN_H

    def of(self, width, height):
        """The editor's area in a window of this size."""
        return self.border, self.top, width - 2 * self.border, height - self.border - self.top

    def request(self, width, height):
        """Drags the window's corner to where it would be around an editor of this size; from the
        screen's corner, so the screen's edge never cuts the window short."""
        subprocess.run(["xdotool", "windowmove", self.window, "0", "0"], env=self.env, check=True, timeout=10)
        wait_for(lambda: placement(self.window, self.env)[:2] == (0, 0), 10, "the window at the screen's corner")
        current_width, current_height = geometry(self.window, self.env)
        corner = (current_width - 3, current_height - 3)
        target = (width + 2 * self.border - 3, height + self.border + self.top - 3)
        moves = []
        for i in range(1, 7):
            moves += ["mousemove", "--window", self.window, str(corner[0] + (target[0] - corner[0]) * i // 6),
                      str(corner[1] + (target[1] - corner[1]) * i // 6), "sleep", "0.05"]
        subprocess.run(["xdotool", "mousemove", "--window", self.window, *map(str, corner), "mousedown", "1", *moves, "mouseup", "1"],
                       env=self.env, check=True, timeout=20)


def check_sizes_from_outside(check, window, env, out_dir):
    """With no window manager, the window resized on the X server (as a person's tool or a script
    does): it ends inside the size asked, the face at its ratio and within its limits, as large as
    fits there, as a window manager applying the window's hints would have made it."""
    editor_area = StandaloneWindow(window, env)
    for asked in ((1300, 900), (1400, 500)):
        subprocess.run(["xdotool", "windowsize", window, *map(str, asked)], env=env, check=True, timeout=10)
        room = editor_area.of(*asked)[2:]

        def fits(size):
            x, y, w, h = editor_area.of(*size)
            largest = w == room[0] or h >= room[1] - 2
            return (size[0] <= asked[0] and size[1] <= asked[1] and abs(w * DESIGN_H / DESIGN_W - h) <= 2
                    and MIN_SIZE[0] <= w <= MAX_SIZE[0] and largest)

        # The app answers the server's size, then sends its own: see where the window rests.
        size = poll_steady(lambda: geometry(window, env), lambda size: size != asked and fits(size), timeout=15)
        capture_screen(env).save_png(os.path.join(out_dir, f"standalone-outside-{asked[0]}x{asked[1]}.png"))
        x, y, w, h = editor_area.of(*size)
        check(fits(size), f"standalone: resized from outside to {asked[0]}x{asked[1]}, the window ends at {size[0]}x{size[1]}, "
                          f"the face at {w}x{h} (inside the size asked, the design ratio, as large as fits)")


def run_standalone(args, check, env, procs):
    app = procs.start("standalone", [args.standalone], env)
    window = find_window(env, "^The Korvane$")
    width, height = settled_geometry(window, env, lambda w, h: 0 <= w - DESIGN_W <= 16)

    # JUCE's window: a resizable border round a title bar, a notification bar and the editor.
    border = (width - DESIGN_W) // 2
    check(0 <= border <= 8 and width - 2 * border == DESIGN_W and height - 2 * border >= DESIGN_H,
          f"standalone: the editor has the design width in a {width}x{height} window")
    origin = (border, height - border - DESIGN_H)

    face_of = lambda picture: picture.crop(origin[0], origin[1], DESIGN_W, DESIGN_H)
    picture = settled(window, env, face_of, done=lambda picture: face_of(picture).distinct_colours() > 200)
    picture.save_png(os.path.join(args.out_dir, "standalone-window.png"))
    face = picture.crop(origin[0], origin[1], DESIGN_W, DESIGN_H)
    face.save_png(os.path.join(args.out_dir, "standalone-face.png"))
    if args.face_png:
        face.save_png(args.face_png)
    check_face(check, "standalone", face)
    check_texts(check, "standalone", face)
    check_bypass_click(check, "standalone", window, env, origin, 1.0, args.out_dir)
    check_solo(check, "standalone", window, env, origin, 1.0, args.out_dir)
    check_knobs_and_fields(check, "standalone", window, env, origin, args.out_dir)
    check_lenses_and_presets(check, window, env, origin, args.out_dir)
    check_about_card(check, "standalone", window, env, origin, 1.0, args.out_dir)
    check_sizes_from_outside(check, window, env, args.out_dir)

    # The host's side: the Standalone app saves the plug-in's state when its window closes.
    close_with_title_bar_button(window, env)
    try:
        app.wait(15)
    except subprocess.TimeoutExpired:
        pass
    drive = saved_parameter(env["HOME"], "midDriveDb")
    expected = 24.0 * DRAG_PIXELS / 250
    check(drive is not None and abs(drive - expected) < 0.3,
          f"standalone: the host saved the dragged Mid Drive ({drive} dB, about {expected:.2f} dB expected)")
    mix = saved_parameter(env["HOME"], "midMixPct")
    check(mix == 51.0, f"standalone: the host saved the typed Mid Mix, stepped once by the up arrow ({mix} %, 51 expected)")
    procs.stop(app)


def run_standalone_with_update(args, check, env, procs, feed_url):
    """A fresh process with a home of its own, whose one update check finds the local feed's newer
    version. Its input is unmuted (as a person does in its options) and the app finds the JACK
    server by itself, so a hot tone fed into it lights the clip caps."""
    home = os.path.join(args.out_dir, "home-update")
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, ".config", "The Korvane.settings"), "w") as settings:
        settings.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n')
    env = dict(env, HOME=home, KORVANE_TEST_UPDATE_FEED=feed_url, ALSA_CONFIG_PATH=os.path.join(home, "no-alsa.conf"))
    open(env["ALSA_CONFIG_PATH"], "w").close()

    app = procs.start("standalone-update", [args.standalone], env)
    window = find_window(env, "^The Korvane$")
    # The window settles its size while it opens: the editor's place is taken from each capture.
    badge_width = check_update_badge(check, "standalone", window, env, standalone_origin, 1.0, args.out_dir)

    wait_for(lambda: "The Korvane:in_2" in jack_ports(env), 30, "the app's JACK inputs")
    origin = standalone_origin(*geometry(window, env))
    hot = procs.start("standalone-hot-tone", hot_tone("The Korvane"), env)
    check_clip_caps(check, "standalone", window, env, origin, 1.0, args.out_dir)
    procs.stop(hot)
    check_sizes(check, "standalone", window, env, StandaloneWindow(window, env), args.out_dir, badge_width)
    procs.stop(app)


def tone(client, gain_percent):
    """ecasound playing a 440 Hz sine into a JACK client's inputs; 100 % is full scale."""
    return ["ecasound", "-q", "-G:jack,tone,notransport", f"-f:f32_le,2,{RATE}", "-i", "tone,sine,440,0",
            f"-ea:{gain_percent}", "-o", f"jack,{client}"]


def hot_tone(client):
    return tone(client, 400)


def run_jalv(args, check, env, procs, feed_url):
    """jalv.gtk3 is a process of its own, so its one update check finds the local feed too."""
    env = dict(env, LV2_PATH=os.path.dirname(os.path.abspath(args.lv2_bundle)), KORVANE_TEST_UPDATE_FEED=feed_url)
    # jalv -d logs each parameter change the plug-in reports: a failed click shows whether it
    # reached the plug-in at all.
    procs.start("jalv", ["stdbuf", "-oL", "jalv.gtk3", "-d", "--no-menu", "--jack-name", "korvane", args.lv2_uri], env)
    wait_for(lambda: sum(port.startswith("korvane:") for port in jack_ports(env)) >= 4,
             30, "jalv's ports")
    window = find_window(env, "The Korvane")
    # A tone into the plug-in, so the input meter has something to show.
    quiet = procs.start("tone", tone("korvane", 50), env)

    in_ratio = lambda w, h: abs(w * DESIGN_H / DESIGN_W - h) <= 2 and 0.79 <= w / DESIGN_W <= 1.41
    width, height = poll_steady(lambda: geometry(window, env), lambda size: in_ratio(*size), timeout=15)
    scale = width / DESIGN_W
    check(in_ratio(width, height), f"jalv.gtk3: the window is {width}x{height}, in the design ratio")
    x, y, w, h = (int(v * scale) for v in INPUT_METER_BARS)
    lit = lambda picture: picture.crop(x, y, w, h).count_brighter_than(120)
    picture = capture_until(window, env, lambda picture: lit(picture) > 50 and picture.distinct_colours() > 200, timeout=15)
    picture.save_png(os.path.join(args.out_dir, "jalv-window.png"))
    face = picture.crop(0, 0, int(DESIGN_W * scale), int(DESIGN_H * scale))
    check_face(check, "jalv.gtk3", face)
    if scale == 1:
        check_texts(check, "jalv.gtk3", face)
    check(lit(picture) > 50, f"jalv.gtk3: the input meter moves with the tone ({lit(picture)} lit pixels)")

    # In LV2 the host's enable port and our Bypass parameter work apart: the pill must work here too.
    check_update_badge(check, "jalv.gtk3", window, env, lambda width, height: (0, 0), scale, args.out_dir)
    check_bypass_click(check, "jalv.gtk3", window, env, (0, 0), scale, args.out_dir)
    check_solo(check, "jalv.gtk3", window, env, (0, 0), scale, args.out_dir)
    check_about_card(check, "jalv.gtk3", window, env, (0, 0), scale, args.out_dir)
    if scale == 1:
        check_knobs_and_fields(check, "jalv.gtk3", window, env, (0, 0), args.out_dir)

    procs.stop(quiet)
    hot = procs.start("hot-tone", hot_tone("korvane"), env)
    check_clip_caps(check, "jalv.gtk3", window, env, (0, 0), scale, args.out_dir)
    procs.stop(hot)


def main():
    isolate_shared_memory(__file__)
    parser = argparse.ArgumentParser()
    parser.add_argument("--standalone", required=True)
    parser.add_argument("--lv2-bundle")
    parser.add_argument("--lv2-uri")
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--face-png", help="also write the Standalone's face here (the README screenshot)")
    args = parser.parse_args()

    shutil.rmtree(args.out_dir, ignore_errors=True)
    os.makedirs(args.out_dir)
    home = os.path.join(args.out_dir, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home)
    env.pop("DISPLAY", None)

    # Never the network: the update check fails against a closed local port, or reads a feed served here.
    feed = FeedServer()
    env["KORVANE_TEST_UPDATE_FEED"] = f"http://127.0.0.1:9/updates/{PRODUCT_ID}.json"

    check = Check()
    procs = Processes(args.out_dir)
    try:
        # Room for the largest window.
        env["DISPLAY"] = start_xvfb(procs, env, "1920x1080x24")
        start_jack(procs, env, f"korvane-window-{os.getpid()}", RATE, PERIOD)
        run_standalone(args, check, env, procs)
        run_standalone_with_update(args, check, env, procs, feed.url)
        if args.lv2_bundle:
            run_jalv(args, check, env, procs, feed.url)
    except Exception as error:
        check(False, str(error))
    finally:
        procs.stop_all()
        feed.close()
    sys.exit(1 if check.failures else 0)


if __name__ == "__main__":
    main()
