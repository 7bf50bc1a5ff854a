#!/usr/bin/env python3
"""The LV2 UI in jalv.gtk3 under the openbox window manager, as a desktop runs it. The window manager
focuses jalv's window on every click, before the press reaches the plug-in's own window inside it.
Checks: a tip shows on hover before any click; Tab from the host enters the face; Bypass, focused by
keyboard, shows its ring again once jalv's window is back from another window, and none once another
window has the focus again; Space and Return that jalv passes on while nothing of ours has the focus act
on Bypass; Save As begun with the mouse leaves no ring on the preset strip, begun with keys it leaves
one, and the right arrow then steps the preset; after a click on Low Drive and the up arrow, a click on
Mid Drive and the up arrow step Mid Drive and leave Low Drive; a right-click on the Mid/High crossover
field takes "2.5k" and Return; Save As stays above jalv after a click on jalv's title bar; resized by
the window manager to a taller and to a wider shape than the face's, the face fits the window, top-left,
and its right-most control answers a click; resized beyond the face's largest size, the face stays at
that size and the rest is faceplate.
Values are read back from the host: jalv -d prints each parameter change the plug-in reports."""
import argparse
import os
import re
import select
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from jackhost import Processes, isolate_shared_memory, poll, start_jack, start_openbox, start_xvfb, wait_for  # noqa: E402
from run_window_test import (ABOUT_TITLE, BYPASS_PILL, CROSSOVER_FIELDS, DESIGN_H, DESIGN_W, KNOB_CARDS, LAYOUT, LOGO,  # noqa: E402
                             MAX_SIZE, MIN_SIZE, OUTSIDE_CARD, PRESET_NAME, PRODUCT_ID, RATE, PERIOD, TEXTS, Check, capture,
                             capture_screen, capture_until, differing, find_window, knob_centre, settled, visible_windows)

KEY_STEP_DB = 0.24  # one arrow step: 1 % of the 0 to 24 dB travel
TIP_AREA = (60, 44, 360, 40)  # below and right of the About hit area, where its tip opens


class HostValues:
    """Parameter values as jalv reports them: each "patch:Set" the plug-in sends, in its dump."""

    PATTERN = re.compile(r'patch:property <[^>]*:(\w+)> ;\s*patch:value "([^"]+)"')

    def __init__(self, log_path):
        self.log_path = log_path

    def latest(self):
        with open(self.log_path, errors="replace") as log:
            return {name: float(value) for name, value in self.PATTERN.findall(log.read())}

    def wait(self, done, timeout=10):
        """Polls the dump until `done(values)` holds or the time is up; returns the last values."""
        return poll(self.latest, done, timeout)


def xdotool(env, *args):
    subprocess.run(["xdotool", *args], env=env, check=True, timeout=10)


def press_at(env, window, point, button=1):
    xdotool(env, "mousemove", "--window", window, str(point[0]), str(point[1]), "click", str(button))


def area_changed(before, area, threshold=30):
    """A predicate on a capture: more than `threshold` pixels of `area` differ from `before`."""
    old = before.crop(*area)

    def changed(picture):
        return differing(picture.crop(*area), old, level=0) > threshold

    return changed


def near(value, expected):
    return value is not None and abs(value - expected) < 1e-3


def check_tip_on_hover(check, window, env, out_dir):
    """Before any click in the plug-in, resting on the logo shows its tip."""
    before = capture(window, env)
    xdotool(env, "mousemove", "--window", window, str(LOGO[0]), str(LOGO[1]))
    shown = capture_until(window, env, area_changed(before, TIP_AREA, 200))
    shown.save_png(os.path.join(out_dir, "jalv-tip-on-hover.png"))
    check(area_changed(before, TIP_AREA, 200)(shown), "jalv.gtk3: the logo's tip shows on hover, before any click")


def check_tab_enters(check, window, env, out_dir):
    """Tab, forwarded by the host while nothing of ours holds the focus, focuses the first control,
    the About hit area, whose Return opens the card."""
    before = capture(window, env)
    xdotool(env, "key", "Tab", "Return")
    title = lambda picture: picture.crop(*ABOUT_TITLE).count_brighter_than(150)
    card = capture_until(window, env, lambda picture: title(picture) > 30 and area_changed(before, ABOUT_TITLE)(picture))
    card.save_png(os.path.join(out_dir, "jalv-tab-about.png"))
    check(title(card) > 30, f"jalv.gtk3: Tab from the host enters the face, Return opens About ({title(card)} title pixels)")
    press_at(env, window, OUTSIDE_CARD)
    capture_until(window, env, lambda picture: title(picture) <= 30)


def grown(area, by=3):
    x, y, w, h = area
    return x - by, y - by, w + 2 * by, h + 2 * by


def check_ring_back_after_another_window(check, window, env, procs, out_dir):
    """Bypass, focused by keyboard, shows its ring again once jalv's window has the input focus back
    from another window, and none once the other window has it again; Shift-Tab then goes on from
    Bypass to A/B."""
    bypass, ab = grown(LAYOUT["bypass"]), grown(LAYOUT["abCompare"])
    base = capture(window, env)
    ring = lambda picture, area=bypass: differing(picture.crop(*area), base.crop(*area))
    # From the logo, or from nothing of ours, Shift-Tab lands on the last control: Bypass.
    xdotool(env, "key", "shift+Tab")
    shown = capture_until(window, env, lambda picture: ring(picture) > 40)
    shown.save_png(os.path.join(out_dir, "jalv-ring-before-away.png"))
    check(ring(shown) > 40, f"jalv.gtk3: Shift-Tab rings Bypass ({ring(shown)} pixels changed)")

    other = procs.start("xlogo", ["xlogo", "-geometry", "120x120+0+0"], env)
    try:
        xdotool(env, "windowactivate", "--sync", find_window(env, "^xlogo$"))
        away = capture_until(window, env, lambda picture: ring(picture) < 10)
        away.save_png(os.path.join(out_dir, "jalv-ring-away.png"))
        check(ring(away) < 10, f"jalv.gtk3: with another window focused, Bypass shows no ring ({ring(away)} pixels changed)")
        xdotool(env, "windowactivate", "--sync", window)
        back = capture_until(window, env, lambda picture: ring(picture) > 40)
        back.save_png(os.path.join(out_dir, "jalv-ring-back.png"))
        check(ring(back) > 40, f"jalv.gtk3: back in jalv's window, Bypass shows its ring again ({ring(back)} pixels changed)")

        # Away once more: the ring drawn while jalv's window had the focus goes with it.
        xdotool(env, "windowactivate", "--sync", find_window(env, "^xlogo$"))
        again = capture_until(window, env, lambda picture: ring(picture) < 10)
        again.save_png(os.path.join(out_dir, "jalv-ring-away-again.png"))
        check(ring(again) < 10, f"jalv.gtk3: with the other window focused once more, Bypass shows no ring ({ring(again)} pixels changed)")
        xdotool(env, "windowactivate", "--sync", window)
        capture_until(window, env, lambda picture: ring(picture) > 40)
    finally:
        procs.stop(other)

    xdotool(env, "key", "shift+Tab")
    moved = capture_until(window, env, lambda picture: ring(picture, ab) > 40 and ring(picture) < 10)
    moved.save_png(os.path.join(out_dir, "jalv-ring-next.png"))
    check(ring(moved, ab) > 40 and ring(moved) < 10,
          f"jalv.gtk3: then Shift-Tab goes on from Bypass to A/B ({ring(moved, ab)} pixels changed there, "
          f"{ring(moved)} at Bypass)")


def pointer_off(window, env):
    """Moves the pointer off jalv's window, below and right of it: keys then reach the plug-in's window
    only if jalv passes them on."""
    x, y, w = absolute_placement(window, env)
    h = int(subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True, text=True,
                           timeout=10).stdout.split("HEIGHT=")[1].split()[0])
    xdotool(env, "mousemove", str(x + w + 20), str(y + h + 20))


def check_keys_passed_on(check, window, env, procs, values, out_dir):
    """Bypass focused by Tab; another window, then jalv's again, with the pointer off jalv's window:
    Space, which jalv passes on, toggles Bypass, and Bypass has the focus again. From then on
    Bypass shows its ring whenever jalv's window has the focus back, and Return, passed on,
    toggles it back."""
    bypass = grown(LAYOUT["bypass"])
    base = capture(window, env)
    ring = lambda picture: differing(picture.crop(*bypass), base.crop(*bypass))
    # From A/B, where the check before left the focus, Tab goes on to Bypass.
    xdotool(env, "key", "Tab")
    capture_until(window, env, lambda picture: ring(picture) > 40)

    other = procs.start("xlogo", ["xlogo", "-geometry", "120x120+0+0"], env)
    try:
        for key, wanted in (("space", 1.0), ("Return", 0.0)):
            xdotool(env, "windowactivate", "--sync", find_window(env, "^xlogo$"))
            capture_until(window, env, lambda picture: ring(picture) < 10)
            pointer_off(window, env)
            xdotool(env, "windowactivate", "--sync", window)
            if wanted == 0.0:
                # jalv has passed a key on before: the ring tells the truth.
                shown = capture_until(window, env, lambda picture: ring(picture) > 40)
                shown.save_png(os.path.join(out_dir, "jalv-ring-keys-passed-on.png"))
                check(ring(shown) > 40, f"jalv.gtk3: back in jalv's window with the pointer off it, Bypass shows its ring "
                                        f"once jalv has passed a key on ({ring(shown)} pixels changed)")
            xdotool(env, "key", key)
            got = values.wait(lambda v: near(v.get("bypass"), wanted)).get("bypass")
            check(near(got, wanted), f"jalv.gtk3: {key}, passed on by jalv while nothing of ours had the focus, "
                                     f"sets Bypass to {wanted:.0f} ({got})")
            focused = capture_until(window, env, lambda picture: ring(picture) > 40)
            check(ring(focused) > 40, f"jalv.gtk3: after {key}, Bypass holds the focus with its ring ({ring(focused)} pixels changed)")
    finally:
        procs.stop(other)


def active_window(env):
    out = subprocess.run(["xdotool", "getactivewindow"], env=env, capture_output=True, text=True, timeout=10).stdout
    return out.strip()


def check_save_as_rings(check, window, env, out_dir):
    """Save As begun with a click on the preset name leaves no ring on the strip; begun with Return
    on the strip reached by keys, it leaves the ring, and the right arrow then steps the preset."""
    strip, ab = LAYOUT["presetStrip"], grown(LAYOUT["abCompare"])
    # The ring's top and bottom edges, clear of the name and the chevrons; and the name.
    edges = [(strip[0] + 18, strip[1], strip[2] - 36, 2), (strip[0] + 18, strip[1] + strip[3] - 2, strip[2] - 36, 2)]
    name_area = (strip[0] + 18, strip[1] + 3, strip[2] - 36, strip[3] - 6)
    base = capture(window, env)
    ring = lambda picture: sum(differing(picture.crop(*edge), base.crop(*edge)) for edge in edges)

    def save_as(name, ups):
        find_window(env, "^menu$", timeout=10)
        # Up selects the last item that can be chosen: Save As while no user preset is current,
        # Delete (below Rename) once one is.
        xdotool(env, "key", "--delay", "50", *(["Up"] * ups), "Return")
        dialog = find_window(env, "^Save Preset$", timeout=10)
        wait_for(lambda: active_window(env) == dialog, 10, "the Save As dialog to take the input focus")
        # The field has its text selected: typing replaces it.
        xdotool(env, "type", "--delay", "15", name)
        xdotool(env, "key", "Return")
        wait_for(lambda: not visible_windows(env, "^Save Preset$"), 10, "the Save As dialog to close")

    press_at(env, window, PRESET_NAME)
    save_as("By Mouse", 1)
    xdotool(env, "mousemove", "--window", window, str(OUTSIDE_CARD[0]), str(OUTSIDE_CARD[1]))
    after = settled(window, env, lambda picture: picture.crop(*strip))
    after.save_png(os.path.join(out_dir, "jalv-save-as-by-mouse.png"))
    check(ring(after) < 10, f"jalv.gtk3: after a Save As begun with the mouse, the preset strip shows no ring "
                            f"({ring(after)} pixels changed at its edges)")

    # Tab to A/B (the update badge is hidden) and Shift-Tab back give the strip the focus by keyboard.
    ab_base = capture(window, env)
    ab_ring = lambda picture: differing(picture.crop(*ab), ab_base.crop(*ab))
    xdotool(env, "key", "Tab")
    on_ab = capture_until(window, env, lambda picture: ab_ring(picture) > 40)
    check(ab_ring(on_ab) > 40, f"jalv.gtk3: Tab from the strip rings A/B ({ab_ring(on_ab)} pixels changed)")
    xdotool(env, "key", "shift+Tab")
    on_strip = capture_until(window, env, lambda picture: ring(picture) > 40)
    check(ring(on_strip) > 40, f"jalv.gtk3: Shift-Tab back rings the strip ({ring(on_strip)} pixels changed at its edges)")
    xdotool(env, "key", "Return")
    save_as("By Keys", 3)
    shown = capture_until(window, env, lambda picture: ring(picture) > 40)
    shown.save_png(os.path.join(out_dir, "jalv-save-as-by-keys.png"))
    check(ring(shown) > 40, f"jalv.gtk3: after a Save As begun with keys, the preset strip shows its ring "
                            f"({ring(shown)} pixels changed at its edges)")
    named = capture(window, env)
    xdotool(env, "key", "Right")
    stepped = capture_until(window, env, lambda picture: differing(picture.crop(*name_area), named.crop(*name_area)) > 20)
    stepped.save_png(os.path.join(out_dir, "jalv-save-as-by-keys-right.png"))
    check(differing(stepped.crop(*name_area), named.crop(*name_area)) > 20,
          "jalv.gtk3: then the right arrow steps the preset: the strip shows another name")


def check_click_moves_focus(check, window, env, values, out_dir):
    """A click on Low Drive and the up arrow; then a click on Mid Drive and the up arrow steps Mid
    Drive, and Low Drive keeps its one step."""
    press_at(env, window, knob_centre(KNOB_CARDS["lowDriveDb"]))
    xdotool(env, "key", "Up")
    low = values.wait(lambda v: near(v.get("lowDriveDb"), KEY_STEP_DB)).get("lowDriveDb")
    check(near(low, KEY_STEP_DB), f"jalv.gtk3: a click on Low Drive and Up step Low Drive ({low} dB)")

    before = capture(window, env)
    press_at(env, window, knob_centre(KNOB_CARDS["midDriveDb"]))
    xdotool(env, "key", "Up")
    # The plug-in reports every value from the start, Mid Drive's 0 dB among them: wait for a step.
    stepped = values.wait(lambda v: near(v.get("midDriveDb"), KEY_STEP_DB) or not near(v.get("lowDriveDb"), KEY_STEP_DB))
    mid, low = stepped.get("midDriveDb"), stepped.get("lowDriveDb")
    card = KNOB_CARDS["midDriveDb"]
    capture_until(window, env, area_changed(before, card)).save_png(os.path.join(out_dir, "jalv-focus-mid-drive.png"))
    check(near(mid, KEY_STEP_DB) and near(low, KEY_STEP_DB),
          f"jalv.gtk3: then a click on Mid Drive and Up step Mid Drive ({mid} dB), not Low Drive ({low} dB)")


def check_typed_crossover(check, window, env, values, out_dir):
    """A right-click on the Mid/High field opens its entry, which takes "2.5k" and Return at once."""
    x, y, w, h = CROSSOVER_FIELDS[1]
    before = capture(window, env)
    press_at(env, window, (x + w // 2, y + h // 2), button=3)
    opened = capture_until(window, env, area_changed(before, CROSSOVER_FIELDS[1]))
    check(area_changed(before, CROSSOVER_FIELDS[1])(opened), "jalv.gtk3: a right-click opens the Mid/High entry")
    xdotool(env, "type", "2.5k")
    typed = capture_until(window, env, area_changed(opened, CROSSOVER_FIELDS[1], 10))
    typed.save_png(os.path.join(out_dir, "jalv-crossover-typed.png"))
    xdotool(env, "key", "Return")
    hz = values.wait(lambda v: near(v.get("crossoverMidHighHz"), 2500.0)).get("crossoverMidHighHz")
    capture(window, env).save_png(os.path.join(out_dir, "jalv-crossover-applied.png"))
    check(near(hz, 2500.0), f"jalv.gtk3: the typed 2.5k sets the Mid/High crossover to 2.50 kHz ({hz} Hz)")


def stacking(env):
    """The managed windows, bottom to top, as the window manager lists them."""
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=env, capture_output=True, text=True,
                         timeout=10).stdout
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]


def absolute_placement(window, env):
    """The window's left, top and width on the screen (inside the frame a window manager adds)."""
    out = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True, timeout=10).stdout
    field = lambda name: int(re.search(name + r":\s*(-?\d+)", out).group(1))
    return field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width")


def frame_top(window, env):
    out = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], env=env, capture_output=True, text=True,
                         timeout=10).stdout
    extents = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[-1])]
    return extents[2] if len(extents) == 4 else 0


def check_save_as_stays_above(check, window, env, out_dir):
    """Save As from the preset menu; a click on jalv's title bar keeps the dialog above jalv."""
    press_at(env, window, PRESET_NAME)
    find_window(env, "^menu$", timeout=10)
    # Up selects the last item that can be chosen, Save As while no user preset is current.
    xdotool(env, "key", "Up", "Return")
    dialog = int(find_window(env, "^Save Preset$", timeout=10))
    host = int(window)
    above = lambda order: host in order and dialog in order and order.index(dialog) > order.index(host)
    wait_for(lambda: above(stacking(env)), 10, "the dialog above jalv")

    # The window manager restacks on the click and announces each restack on the root window:
    # wait for that announcement, then read the order.
    spy = subprocess.Popen(["xprop", "-root", "-spy", "_NET_CLIENT_LIST_STACKING"], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    try:
        spy.stdout.readline()  # the current order
        x, y, w = absolute_placement(window, env)
        xdotool(env, "mousemove", str(x + w // 2), str(y - max(1, frame_top(window, env) // 2)), "click", "1")
        if select.select([spy.stdout], [], [], 10)[0]:
            spy.stdout.readline()
    finally:
        spy.terminate()
        spy.wait()
    order = stacking(env)
    capture_screen(env).save_png(os.path.join(out_dir, "jalv-save-as-after-title-click.png"))
    check(above(order), f"jalv.gtk3: Save As stays above jalv after a click on jalv's title bar (jalv {host:#x}, dialog {dialog:#x}, bottom to top {[hex(w) for w in order]})")
    # The title bar's click gave jalv the input focus: Escape must go to the dialog. What comes next
    # starts once the dialog is gone, not while its window is being destroyed under a capture.
    xdotool(env, "windowactivate", "--sync", str(dialog))
    xdotool(env, "key", "Escape")
    wait_for(lambda: not visible_windows(env, "^Save Preset$"), 10, "the Save As dialog to close after Escape")


# Every control of the face, in design units: each must lie inside the window at the face's scale.
CONTROLS = {**{name: LAYOUT[name] for name in ("bypass", "abCompare", "presetStrip", "undo", "redo", "inputMeter",
                                               "outputMeter", "autoGain")},
            **LAYOUT["knobCards"], **LAYOUT["soloToggles"], **LAYOUT["characterSelectors"],
            "lowMidField": LAYOUT["crossoverFields"][0], "midHighField": LAYOUT["crossoverFields"][1]}


GRIP = 20  # the editor's resizable corner, in pixels from the window's bottom-right corner


def face_rectangle(area, scale):
    """A design rectangle where the face, anchored top-left at `scale`, draws it: (x, y, w, h) in pixels."""
    x, y, w, h = area
    return int(x * scale), int(y * scale), int(w * scale), int(h * scale)


def face_scale(width, height):
    """The scale the face is drawn at in a window of this size: the largest that shows all of it,
    within the scales of the smallest and the largest window."""
    fit = lambda w, h: min(w / DESIGN_W, h / DESIGN_H)
    return min(max(fit(width, height), fit(*MIN_SIZE)), fit(*MAX_SIZE))


def check_resized_by_window_manager(check, window, env, values, out_dir):
    """The window manager resizes jalv's window to a taller and a wider shape than the face's, and to
    one larger than the face's largest size. In each, the face is drawn at min(w / 1152, h / 476),
    at most at the largest size's scale, from the top-left corner: its texts' ink lands where that
    scale puts it, every control lies inside the window, and what the face leaves free shows the
    editor's dark faceplate, neither black nor bright leftovers. A click on Bypass, the right-most
    control, reaches it where that scale draws it."""
    for shape, asked in (("taller", (1152, 700)), ("wider", (1500, 480)), ("beyond-largest", (2000, 1000))):
        xdotool(env, "windowsize", window, *map(str, asked))

        def state(picture):
            width, height = picture.width, picture.height
            scale = face_scale(width, height)
            face_w, face_h = int(DESIGN_W * scale), int(DESIGN_H * scale)
            # The texts' ink at the scale, relative to their ink at the design size.
            marks = {name: picture.crop(*face_rectangle(area, scale)).count_brighter_than(level) / (count * scale * scale)
                     for name, area, level, (_, _, count) in TEXTS}
            outside = [name for name, area in CONTROLS.items()
                       if (lambda x, y, w, h: x < 0 or y < 0 or x + w > width or y + h > height)(*face_rectangle(area, scale))]
            # What the face leaves free right of it and below it, two pixels clear of its edge (its last
            # row or column may be blended) and of the editor's corner grip in the window's bottom-right
            # corner.
            right = width - face_w > 4
            strips = ([picture.crop(face_w + 2, 0, width - face_w - 2, height - GRIP)] if right else []) + \
                ([picture.crop(0, face_h + 2, face_w if right else width, height - face_h - 2 - (0 if right else GRIP))]
                 if height - face_h > 4 + (0 if right else GRIP) else [])
            strip = (sum(s.width * s.height for s in strips), "+".join(f"{s.width}x{s.height}" for s in strips)) if strips else None
            black = sum(1 for s in strips for i in range(0, len(s.rgb), 3) if max(s.rgb[i:i + 3]) < 8)
            bright = sum(s.count_brighter_than(90) for s in strips)
            return scale, marks, outside, strip, black, bright

        def fits(picture):
            scale, marks, outside, strip, black, bright = state(picture)
            return ((picture.width, picture.height) == asked and all(0.6 < share < 1.6 for share in marks.values())
                    and not outside and strip is not None and black == 0 and bright == 0)

        picture = capture_until(window, env, fits, timeout=15)
        picture.save_png(os.path.join(out_dir, f"jalv-resized-{shape}-{asked[0]}x{asked[1]}.png"))
        scale, marks, outside, strip, black, bright = state(picture)
        check(fits(picture),
              f"jalv.gtk3: resized {shape} to {asked[0]}x{asked[1]}, the {picture.width}x{picture.height} window shows the "
              f"face top-left at {scale:.3f} (text ink at that scale: "
              + ", ".join(f"{name} {share:.2f}" for name, share in marks.items())
              + f"; controls outside the window: {outside or 'none'}; free strip: "
              + (f"{strip[1]}, {black} black and {bright} bright pixels)" if strip else "none)"))

        # Clicks follow the drawn face: Bypass, at its right end, turns on and off where it is drawn.
        pill = (int(BYPASS_PILL[0] * scale), int(BYPASS_PILL[1] * scale))
        for wanted in (1.0, 0.0):
            press_at(env, window, pill)
            bypass = values.wait(lambda v: near(v.get("bypass"), wanted)).get("bypass")
            check(near(bypass, wanted), f"jalv.gtk3: at {asked[0]}x{asked[1]} a click on the drawn Bypass at {pill} "
                                        f"sets it to {wanted:.0f} ({bypass})")


def main():
    isolate_shared_memory(__file__)
    parser = argparse.ArgumentParser()
    parser.add_argument("--lv2-bundle", required=True)
    parser.add_argument("--lv2-uri", required=True)
    parser.add_argument("--out-dir", required=True)
    args = parser.parse_args()

    shutil.rmtree(args.out_dir, ignore_errors=True)
    os.makedirs(args.out_dir)
    home = os.path.join(args.out_dir, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, LV2_PATH=os.path.dirname(os.path.abspath(args.lv2_bundle)),
               KORVANE_TEST_UPDATE_FEED=f"http://127.0.0.1:9/updates/{PRODUCT_ID}.json")
    env.pop("DISPLAY", None)

    check = Check()
    procs = Processes(args.out_dir)
    try:
        # Room for a window larger than the face's largest size.
        env["DISPLAY"] = start_xvfb(procs, env, "2100x1100x24")
        start_openbox(procs, env, os.path.join(home, "openbox"))
        start_jack(procs, env, f"korvane-wm-jalv-{os.getpid()}", RATE, PERIOD)
        # jalv's dump goes to a file: line-buffered, so each change shows as it is reported.
        procs.start("jalv", ["stdbuf", "-oL", "jalv.gtk3", "-d", "--no-menu", "--jack-name", "korvane", args.lv2_uri], env)
        values = HostValues(os.path.join(args.out_dir, "jalv.log"))
        window = find_window(env, "The Korvane")
        capture_until(window, env, lambda picture: picture.distinct_colours() > 200)

        check_tip_on_hover(check, window, env, args.out_dir)
        check_tab_enters(check, window, env, args.out_dir)
        check_ring_back_after_another_window(check, window, env, procs, args.out_dir)
        check_keys_passed_on(check, window, env, procs, values, args.out_dir)
        check_click_moves_focus(check, window, env, values, args.out_dir)
        check_typed_crossover(check, window, env, values, args.out_dir)
        check_save_as_stays_above(check, window, env, args.out_dir)
        check_save_as_rings(check, window, env, args.out_dir)
        check_resized_by_window_manager(check, window, env, values, args.out_dir)
    except Exception as error:
        check(False, str(error))
    finally:
        procs.stop_all()
    sys.exit(1 if check.failures else 0)


if __name__ == "__main__":
    main()
