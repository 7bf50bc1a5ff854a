#!/usr/bin/env python3
"""The Standalone app's window under a window manager (openbox on a private Xvfb), with no audio
device: neither a JACK server nor an ALSA configuration. As a person on a desktop uses it:
- a preset chosen from the menu is recalled although no audio block ever runs;
- Save As and Rename take a typed name with no click into their field;
- the About card closed with the mouse leaves no focus ring on the logo; opened from the keyboard,
  Tab stays inside it and Escape closes it with the ring back on the logo;
- a control focused by keyboard keeps its ring after the Options menu, and Tab goes on from it;
- F10 opens Options with the keyboard alone, and its audio settings (what the notice's Settings...
  opens); after the menu and after the dialog the control focused by keyboard has its ring again;
- a click on the app's title bar, in the window or from another window, leaves the focus where it
  was, and so does a dialog of Options whatever control last held the focus when the window left;
- the window manager's resizes keep the face's ratio and limits, the largest within the screen.
Saves a PNG of each state in the output folder."""
import argparse
import glob
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_window_test as wt  # noqa: E402
from jackhost import Processes, isolate_shared_memory, poll, start_openbox, start_xvfb, wait_for  # noqa: E402

SCREEN = (1600, 900)
PRESET_STRIP = tuple(v + inset for v, inset in zip(wt.LAYOUT["presetStrip"], (10, 0, -20, 0)))  # the name between the chevrons
LOGO_AREA = (40, 12, 96, 52)  # the logo with room for its focus ring
OPTIONS_BUTTON = (38, 14)  # the app's Options button, in the window's title bar
OPTIONS_AREA = (8, 6, 60, 18)  # the whole button: x, y, width, height
SAVED_NAME, RENAMED_NAME = "Wm Saved", "Wm Renamed"
WINDOW_BACKGROUND = (0x32, 0x3e, 0x44)  # the app window's own colour, showing wherever the editor leaves a gap
# Texts at the face's right and bottom: where they land tells the face's scale.
FACE_MARKS = [text for text in wt.TEXTS if text[0] in ("OUTPUT", "SOLO", "AUTO")]


def key(env, *keys):
    subprocess.run(["xdotool", "key", "--delay", "80", *keys], env=env, check=True, timeout=20)


def differing_outside(a, b, hole, level=30):
    """As `differing`, leaving out the rectangle `hole` (x, y, w, h)."""
    hx, hy, hw, hh = hole
    count = 0
    for y in range(a.height):
        for x in range(a.width):
            if hx <= x < hx + hw and hy <= y < hy + hh:
                continue
            i = 3 * (y * a.width + x)
            count += max(abs(a.rgb[i + c] - b.rgb[i + c]) for c in range(3)) > level
    return count


def user_presets(home):
    return sorted(os.path.basename(path) for path in glob.glob(os.path.join(home, "**", "Presets", "*", "*.korvanepreset"),
                                                               recursive=True)
                  if os.sep + "Factory" + os.sep not in path)


class Face:
    """The editor's place in the app's window at the design size, and crops of it."""

    def __init__(self, window, env, size):
        self.window, self.env = window, env
        self.origin = wt.standalone_origin(*size)

    def crop(self, picture, area):
        return picture.crop(*wt.scaled(area, self.origin, 1.0))

    def point(self, point):
        return self.origin[0] + point[0], self.origin[1] + point[1]

    def capture(self):
        return wt.capture(self.window, self.env)

    def until(self, done, timeout=10):
        return wt.capture_until(self.window, self.env, done, timeout)


def focused_window(env):
    return subprocess.run(["xdotool", "getwindowfocus"], env=env, capture_output=True, text=True).stdout.strip()


def open_preset_menu(face):
    wt.click(face.window, face.env, *face.point(wt.PRESET_NAME))
    wt.find_window(face.env, "^menu$", timeout=10)


def check_recall_without_audio(check, face, out_dir):
    """Presence, chosen from the menu, moves the High band's knobs and shows in the strip."""
    before = face.capture()
    drive = (wt.KNOB_CARDS["highDriveDb"][0], wt.KNOB_CARDS["highDriveDb"][1] + 21, 112, 117)
    moved = lambda picture: wt.differing(face.crop(picture, drive), face.crop(before, drive)) > 200
    renamed = lambda picture: wt.differing(face.crop(picture, PRESET_STRIP), face.crop(before, PRESET_STRIP)) > 20

    open_preset_menu(face)
    key(face.env, "Down", "Down", "Return")  # the Factory heading, then Init and Presence
    picture = face.until(lambda picture: moved(picture) and renamed(picture))
    picture.save_png(os.path.join(out_dir, "wm-standalone-presence.png"))
    check(moved(picture) and renamed(picture),
          f"wm standalone: Presence is recalled with no audio device (High Drive knob: "
          f"{wt.differing(face.crop(picture, drive), face.crop(before, drive))} pixels changed, strip: "
          f"{wt.differing(face.crop(picture, PRESET_STRIP), face.crop(before, PRESET_STRIP))})")


def check_typed_name(check, face, home, out_dir, label, menu_keys, title, name, expected_files):
    """Opens the dialog from the preset menu, types a name with no click into its field and presses
    Return: the user folder holds `expected_files` and the strip shows another name than before."""
    before = face.capture()
    open_preset_menu(face)
    key(face.env, *menu_keys, "Return")
    dialog = wt.find_window(face.env, f"^{title}$", timeout=10)
    # Keys go to the window that holds the input focus, which the window manager hands the dialog
    # once it has mapped it.
    wait_for(lambda: focused_window(face.env) == dialog, 10, f"the {title} dialog to hold the input focus")
    subprocess.run(["xdotool", "type", "--delay", "60", name], env=face.env, check=True, timeout=20)
    typed = wt.capture_screen(face.env)
    typed.save_png(os.path.join(out_dir, f"wm-standalone-{label}-typed.png"))
    key(face.env, "Return")

    files = poll(lambda: user_presets(home), lambda files: files == expected_files)
    check(files == expected_files, f"wm standalone: {label} with a typed \"{name}\" leaves the user presets {files} ({expected_files} expected)")

    shown = lambda picture: wt.differing(face.crop(picture, PRESET_STRIP), face.crop(before, PRESET_STRIP)) > 20
    picture = face.until(shown)
    picture.save_png(os.path.join(out_dir, f"wm-standalone-{label}-done.png"))
    check(shown(picture), f"wm standalone: the strip shows another name after {label} "
                          f"({wt.differing(face.crop(picture, PRESET_STRIP), face.crop(before, PRESET_STRIP))} pixels changed)")
    # A dialog left open would take every later key.
    wait_for(lambda: not wt.visible_windows(face.env, f"^{title}$"), 10, f"the {title} dialog to close")


def about_checks(check, face, logo_base, out_dir):
    """The About card by mouse, then by keyboard. `logo_base`: a capture with no ring on the logo."""
    base = face.capture()
    outside_area = (0, wt.HEADER_H, 300, wt.DESIGN_H - wt.HEADER_H)  # left of the card
    outside = lambda picture: face.crop(picture, outside_area).mean_brightness() / max(1e-6, face.crop(base, outside_area).mean_brightness())
    title = lambda picture: face.crop(picture, wt.ABOUT_TITLE).count_brighter_than(150)
    is_open = lambda picture: 0.15 < outside(picture) < 0.45 and title(picture) > 30
    closed = lambda picture: abs(outside(picture) - 1) < 0.05
    ring = lambda picture: wt.differing(face.crop(picture, LOGO_AREA), face.crop(logo_base, LOGO_AREA))

    # By mouse: the logo opens it, a click outside closes it, and no ring is left on the logo.
    wt.click(face.window, face.env, *face.point(wt.LOGO))
    check(is_open(face.until(is_open)), "wm standalone: a click on the logo opens the About card")
    wt.click(face.window, face.env, *face.point(wt.OUTSIDE_CARD))
    picture = face.until(lambda picture: closed(picture) and ring(picture) < 20)
    picture.save_png(os.path.join(out_dir, "wm-standalone-about-closed-by-mouse.png"))
    check(closed(picture) and ring(picture) < 20,
          f"wm standalone: closed with the mouse, the card leaves no focus ring on the logo ({ring(picture)} pixels changed)")

    # By keyboard: Tab reaches the logo (first in the order), Return opens the card. Each Tab moves a
    # ring on: the next goes once the face shows it, so no Tab overtakes a slow repaint.
    whole = (0, 0, wt.DESIGN_W, wt.DESIGN_H)
    moved = lambda picture, before: face.crop(picture, whole).rgb != face.crop(before, whole).rgb  # nothing else moves here
    picture, tabs = face.capture(), 0
    while tabs < 40 and ring(picture) <= 60:
        key(face.env, "Tab")
        tabs, before = tabs + 1, picture
        picture = face.until(lambda picture: ring(picture) > 60 or moved(picture, before))
    check(ring(picture) > 60, f"wm standalone: Tab reaches the logo and shows its ring ({tabs} Tabs, {ring(picture)} pixels changed)")
    key(face.env, "Return")
    opened = face.until(is_open)
    check(is_open(opened), "wm standalone: Return on the logo opens the About card")

    # Each Tab moves a ring inside the card; nothing outside it changes.
    card_area = wt.ABOUT_CARD
    previous, inside_moves, outside_changes = opened, 0, 0
    for _ in range(8):
        key(face.env, "Tab")
        picture = face.until(lambda picture: wt.differing(face.crop(picture, card_area), face.crop(previous, card_area)) > 10)
        inside_moves += wt.differing(face.crop(picture, card_area), face.crop(previous, card_area)) > 10
        outside_changes += differing_outside(face.crop(picture, whole), face.crop(opened, whole), card_area)
        previous = picture
        if inside_moves == 2:
            picture.save_png(os.path.join(out_dir, "wm-standalone-about-keyboard-focus.png"))
    check(inside_moves == 8 and outside_changes == 0 and is_open(previous),
          f"wm standalone: Tab stays inside the open card ({inside_moves} of 8 Tabs moved a ring inside it, "
          f"{outside_changes} pixels changed outside it)")

    key(face.env, "Escape")
    picture = face.until(lambda picture: closed(picture) and ring(picture) > 60)
    picture.save_png(os.path.join(out_dir, "wm-standalone-about-escaped.png"))
    check(closed(picture), f"wm standalone: Escape closes the card (face at {outside(picture):.2f} of its brightness)")
    check(ring(picture) > 60, f"wm standalone: the ring is back on the logo after Escape ({ring(picture)} pixels changed)")


def grown(area, by=3):
    x, y, w, h = area
    return x - by, y - by, w + 2 * by, h + 2 * by


def check_ring_after_options_menu(check, face, out_dir):
    """Bypass, focused by keyboard, keeps its ring after the app's Options menu is dismissed with
    Escape, and Shift-Tab goes on from it to A/B."""
    bypass, ab = grown(wt.LAYOUT["bypass"]), grown(wt.LAYOUT["abCompare"])
    base = face.capture()
    ring = lambda picture, area=bypass: wt.differing(face.crop(picture, area), face.crop(base, area))
    # From the logo, first in the order, Shift-Tab wraps round to the last control: Bypass.
    key(face.env, "shift+Tab")
    shown = face.until(lambda picture: ring(picture) > 40)
    check(ring(shown) > 40, f"wm standalone: Shift-Tab rings Bypass ({ring(shown)} pixels changed)")

    wt.click(face.window, face.env, *OPTIONS_BUTTON)
    menu = wt.find_window(face.env, "^menu$", timeout=10)
    back = close_menu_with_escape(face, menu, lambda picture: ring(picture) > 40,
                                  os.path.join(out_dir, "wm-standalone-ring-after-options-menu.png"))
    check(ring(back) > 40, f"wm standalone: after the Options menu, Bypass shows its ring again ({ring(back)} pixels changed)")

    key(face.env, "shift+Tab")
    moved = face.until(lambda picture: ring(picture, ab) > 40 and ring(picture) < 10)
    moved.save_png(os.path.join(out_dir, "wm-standalone-ring-next-after-options-menu.png"))
    check(ring(moved, ab) > 40 and ring(moved) < 10,
          f"wm standalone: then Shift-Tab goes on from Bypass to A/B ({ring(moved, ab)} pixels changed there, "
          f"{ring(moved)} at Bypass)")


def knob_ring(face, picture, param_id):
    """The lit share of a knob's focus-ring circle: near 1 with its ring, near 0 without."""
    (cx, cy), radius = wt.focus_ring(wt.KNOB_CARDS[param_id])
    return wt.ring_share(picture, face.point((cx, cy)), radius)


def logo_ring(face, picture, base):
    return wt.differing(face.crop(picture, LOGO_AREA), face.crop(base, LOGO_AREA))


def tab_to(check, face, param_id, backwards=False):
    """Tab (or Shift-Tab), one key at a time, until the knob shows its ring: each Tab moves a ring
    on, and the next goes once the face shows it."""
    whole = (0, 0, wt.DESIGN_W, wt.DESIGN_H)
    picture, tabs = face.capture(), 0
    while tabs < 40 and knob_ring(face, picture, param_id) <= 0.5:
        key(face.env, "shift+Tab" if backwards else "Tab")
        tabs, before = tabs + 1, picture
        picture = face.until(lambda picture: knob_ring(face, picture, param_id) > 0.5
                             or face.crop(picture, whole).rgb != face.crop(before, whole).rgb)
    check(knob_ring(face, picture, param_id) > 0.5,
          f"wm standalone: Tab reaches {param_id} and shows its ring ({tabs} Tabs, {knob_ring(face, picture, param_id):.2f})")


def check_tab_goes_on(check, face, param_id, base, when):
    """Tab takes the ring from the knob, and not to the logo (where Tab starts from nothing of the
    face); Shift-Tab brings it back."""
    key(face.env, "Tab")
    on = face.until(lambda picture: knob_ring(face, picture, param_id) < 0.2)
    key(face.env, "shift+Tab")
    back = face.until(lambda picture: knob_ring(face, picture, param_id) > 0.5)
    check(knob_ring(face, on, param_id) < 0.2 and logo_ring(face, on, base) < 20 and knob_ring(face, back, param_id) > 0.5,
          f"wm standalone: {when}, Tab goes on from {param_id} and Shift-Tab comes back to it (ring {knob_ring(face, on, param_id):.2f} "
          f"after Tab, {logo_ring(face, on, base)} pixels changed at the logo, ring {knob_ring(face, back, param_id):.2f} after Shift-Tab)")


def close_menu_with_escape(face, menu, settled, png_path):
    """Escape closes the menu; then the face is captured once `settled` holds (or the wait ends)."""
    key(face.env, "Escape")
    poll(lambda: wt.visible_windows(face.env, "^menu$"), lambda found: menu not in found)
    picture = face.until(settled)
    picture.save_png(png_path)
    return picture


def close_dialog_with_escape(face, title):
    dialog = wt.find_window(face.env, f"^{title}$", timeout=10)
    wait_for(lambda: focused_window(face.env) == dialog, 10, f"the {title} dialog to hold the input focus")
    key(face.env, "Escape")
    wait_for(lambda: not wt.visible_windows(face.env, f"^{title}$"), 10, f"Escape to close the {title} dialog")


def check_options_by_keyboard(check, face, base, out_dir):
    """F10 opens the Options menu under Options, wherever the pointer is. Escape closes it, and Low
    Mix, focused by keyboard, keeps its ring; F10, Down and Return open the audio settings, where the
    input is unmuted (what the notice's Settings... opens). Once Escape closes them, Low Mix has the
    focus and its ring again."""
    ring = lambda picture: knob_ring(face, picture, "lowMixPct")
    tab_to(check, face, "lowMixPct")

    # The pointer rests on the face, away from Options: the menu opens under Options all the same,
    # where the pointer picks no item for the arrow keys to start from.
    subprocess.run(["xdotool", "mousemove", "--window", face.window, *map(str, face.point(wt.OUTSIDE_CARD))], env=face.env,
                   check=True, timeout=10)
    key(face.env, "F10")
    menu = wt.find_window(face.env, "^menu$", timeout=10)
    window_x, window_y, _, _ = wt.placement(face.window, face.env)
    under_options = lambda: abs(wt.placement(menu, face.env)[0] - window_x - OPTIONS_AREA[0]) <= 4 \
        and abs(wt.placement(menu, face.env)[1] - window_y - OPTIONS_AREA[1] - OPTIONS_AREA[3]) <= 4
    poll(under_options, bool)
    menu_at = wt.placement(menu, face.env)[:2]
    check(under_options(), f"wm standalone: F10 opens the Options menu under Options (at {menu_at[0] - window_x},{menu_at[1] - window_y} "
                           f"in the window, Options ends at {OPTIONS_AREA[0]},{OPTIONS_AREA[1] + OPTIONS_AREA[3]})")
    picture = close_menu_with_escape(face, menu, lambda picture: ring(picture) > 0.5,
                                     os.path.join(out_dir, "wm-standalone-f10-menu-closed.png"))
    check(ring(picture) > 0.5, f"wm standalone: after the menu F10 opened, Low Mix shows its ring again ({ring(picture):.2f})")

    key(face.env, "F10")
    wt.find_window(face.env, "^menu$", timeout=10)
    key(face.env, "Down", "Return")  # the first item: the audio settings
    close_dialog_with_escape(face, "Audio/MIDI Settings")
    picture = face.until(lambda picture: ring(picture) > 0.5)
    picture.save_png(os.path.join(out_dir, "wm-standalone-f10-settings-closed.png"))
    check(ring(picture) > 0.5, f"wm standalone: after the audio settings F10 opened, Low Mix shows its ring again ({ring(picture):.2f})")
    check_tab_goes_on(check, face, "lowMixPct", base, "after the audio settings")


def check_focus_after_title_bar(check, face, procs, base, out_dir):
    """Low Mix, focused by keyboard, keeps the focus and its ring after a click on the app's own
    title bar, in its window and from another window."""
    ring = lambda picture: knob_ring(face, picture, "lowMixPct")
    width, _ = wt.geometry(face.window, face.env)
    title_bar = (width // 2, 12)  # clear of Options and of the window's buttons
    tab_to(check, face, "lowMixPct")

    wt.click(face.window, face.env, *title_bar)
    # Nothing is to change: the ring is read once the face has rested for a second.
    picture = wt.settled(face.window, face.env, lambda picture: face.crop(picture, (0, 0, wt.DESIGN_W, wt.DESIGN_H)))
    picture.save_png(os.path.join(out_dir, "wm-standalone-title-bar-clicked.png"))
    check(ring(picture) > 0.5, f"wm standalone: after a click on the title bar, Low Mix keeps its ring ({ring(picture):.2f})")
    check_tab_goes_on(check, face, "lowMixPct", base, "after a click on the title bar")

    other = procs.start("xlogo", ["xlogo", "-geometry", "120x120+0+0"], face.env)
    try:
        wt_window = wt.find_window(face.env, "^xlogo$")
        subprocess.run(["xdotool", "windowactivate", "--sync", wt_window], env=face.env, check=True, timeout=20)
        away = face.until(lambda picture: ring(picture) < 0.2)
        check(ring(away) < 0.2, f"wm standalone: with another window focused, Low Mix shows no ring ({ring(away):.2f})")
        wt.click(face.window, face.env, *title_bar)
        picture = face.until(lambda picture: ring(picture) > 0.5)
        picture.save_png(os.path.join(out_dir, "wm-standalone-title-bar-back.png"))
        check(ring(picture) > 0.5,
              f"wm standalone: back from another window by a click on the title bar, Low Mix shows its ring ({ring(picture):.2f})")
    finally:
        procs.stop(other)
    check_tab_goes_on(check, face, "lowMixPct", base, "back from another window by the title bar")


def check_focus_after_options_dialog(check, face, procs, base, out_dir):
    """Low Drive holds the focus when another window takes the input focus, so the window remembers
    it. Back in the window, Tab to Mid Mix, click Options, choose Save current state... with Down and
    Return, and close that dialog with Escape: Mid Mix has the focus and its ring, not Low Drive."""
    tab_to(check, face, "lowDriveDb", backwards=True)  # just before Low Mix
    other = procs.start("xlogo", ["xlogo", "-geometry", "120x120+0+0"], face.env)
    try:
        subprocess.run(["xdotool", "windowactivate", "--sync", wt.find_window(face.env, "^xlogo$")], env=face.env, check=True,
                       timeout=20)
        face.until(lambda picture: knob_ring(face, picture, "lowDriveDb") < 0.2)
        subprocess.run(["xdotool", "windowactivate", "--sync", face.window], env=face.env, check=True, timeout=20)
        face.until(lambda picture: knob_ring(face, picture, "lowDriveDb") > 0.5)
    finally:
        procs.stop(other)

    tab_to(check, face, "midMixPct")
    wt.click(face.window, face.env, *OPTIONS_BUTTON)
    wt.find_window(face.env, "^menu$", timeout=10)
    key(face.env, "Down", "Return")  # past the audio settings to Save current state...
    close_dialog_with_escape(face, "Save current state")
    mid = lambda picture: knob_ring(face, picture, "midMixPct")
    low = lambda picture: knob_ring(face, picture, "lowDriveDb")
    picture = face.until(lambda picture: mid(picture) > 0.5 or low(picture) > 0.5)
    picture = wt.settled(face.window, face.env, lambda picture: face.crop(picture, (0, 0, wt.DESIGN_W, wt.DESIGN_H)))
    picture.save_png(os.path.join(out_dir, "wm-standalone-options-dialog-closed.png"))
    check(mid(picture) > 0.5 and low(picture) < 0.2,
          f"wm standalone: after a dialog of Options chosen with the keys, Mid Mix has its ring back ({mid(picture):.2f}), "
          f"not Low Drive ({low(picture):.2f})")
    check_tab_goes_on(check, face, "midMixPct", base, "after a dialog of Options")


def check_window_manager_sizes(check, window, env, decorations, out_dir):
    """Asks openbox for wrong-ratio sizes: the window settles where the face fills it at its ratio,
    within its limits, and no wider than the screen. The face may end a pixel or two into the
    bottom border: the editor rounds its height to its ratio after the window manager has chosen."""
    border, top = decorations
    min_w, max_w = wt.MIN_SIZE[0], wt.MAX_SIZE[0]
    for asked in ((1360, 440), (710, 290), (1400, 500), (2000, 1000)):
        subprocess.run(["xdotool", "windowsize", window, *map(str, asked)], env=env, check=True, timeout=10)

        def face_of(picture):
            w, h = picture.width - 2 * border, picture.height - border - top
            return w, h, w / wt.DESIGN_W

        def fills(picture):
            w, h, scale = face_of(picture)
            if not (min_w <= w <= max_w and abs(w * wt.DESIGN_H / wt.DESIGN_W - h) <= 2.5):
                return False
            edge = picture.crop(border + w - 4, top, 4, h).rgb + picture.crop(border, top + h - 4, w, 4).rgb
            gap = sum(1 for i in range(0, len(edge), 3) if all(abs(edge[i + c] - WINDOW_BACKGROUND[c]) <= 4 for c in range(3)))
            marks = all(picture.crop(*wt.scaled(area, (border, top), scale)).count_brighter_than(level) > count * scale * scale / 2
                        for _, area, level, (_, _, count) in FACE_MARKS)
            return gap == 0 and marks

        # The window manager may still answer the app's own size request: see where the window rests.
        picture = wt.settled(window, env, lambda picture: picture, done=fills)
        w, h, _ = face_of(picture)
        screen = wt.capture_screen(env)
        screen.save_png(os.path.join(out_dir, f"wm-standalone-resize-{asked[0]}x{asked[1]}.png"))
        on_screen = picture.width <= SCREEN[0] and picture.height <= SCREEN[1]
        check(fills(picture) and on_screen,
              f"wm standalone: asked for a {asked[0]}x{asked[1]} window, the face fills a {picture.width}x{picture.height} "
              f"window at {w}x{h} (ratio {w / max(1, h):.3f}, {wt.DESIGN_W / wt.DESIGN_H:.3f} wanted; "
              f"{min_w} to {max_w} wide; within the {SCREEN[0]}x{SCREEN[1]} screen)")


def main():
    isolate_shared_memory(__file__)
    parser = argparse.ArgumentParser()
    parser.add_argument("--standalone", required=True)
    parser.add_argument("--out-dir", required=True)
    args = parser.parse_args()
    args.out_dir = os.path.abspath(args.out_dir)  # openbox runs its start-up command elsewhere

    shutil.rmtree(args.out_dir, ignore_errors=True)
    os.makedirs(args.out_dir)
    home = os.path.join(args.out_dir, "home")
    os.makedirs(os.path.join(home, ".config"))
    # No audio device: no JACK server by that name (and none started), and ALSA with no cards.
    env = dict(os.environ, HOME=home, JACK_DEFAULT_SERVER=f"korvane-none-{os.getpid()}", JACK_NO_START_SERVER="1",
               ALSA_CONFIG_PATH=os.path.join(home, "no-alsa.conf"),
               KORVANE_TEST_UPDATE_FEED=f"http://127.0.0.1:9/updates/{wt.PRODUCT_ID}.json")
    open(env["ALSA_CONFIG_PATH"], "w").close()
    env.pop("DISPLAY", None)

    check = wt.Check()
    procs = Processes(args.out_dir)
    try:
        env["DISPLAY"] = start_xvfb(procs, env, f"{SCREEN[0]}x{SCREEN[1]}x24")
        start_openbox(procs, env, os.path.join(args.out_dir, "openbox"))
        app = procs.start("standalone", [args.standalone], env)
        window = wt.find_window(env, "^The Korvane$")
        width, height = wt.settled_geometry(window, env, lambda w, h: 0 <= w - wt.DESIGN_W <= 16)
        face = Face(window, env, (width, height))
        base = face.until(lambda picture: picture.crop(*face.origin, wt.DESIGN_W, wt.DESIGN_H).distinct_colours() > 200)
        base.save_png(os.path.join(args.out_dir, "wm-standalone-window.png"))
        decorations = ((width - wt.DESIGN_W) // 2, height - (width - wt.DESIGN_W) // 2 - wt.DESIGN_H)

        check_recall_without_audio(check, face, args.out_dir)
        check_typed_name(check, face, home, args.out_dir, "save-as", ["Up"], "Save Preset", SAVED_NAME,
                         [SAVED_NAME + ".korvanepreset"])
        # Rename sits above Delete at the menu's end once a user preset is current.
        check_typed_name(check, face, home, args.out_dir, "rename", ["Up", "Up"], "Rename Preset", RENAMED_NAME,
                         [RENAMED_NAME + ".korvanepreset"])
        about_checks(check, face, base, args.out_dir)
        check_ring_after_options_menu(check, face, args.out_dir)
        check_options_by_keyboard(check, face, base, args.out_dir)
        check_focus_after_title_bar(check, face, procs, base, args.out_dir)
        check_focus_after_options_dialog(check, face, procs, base, args.out_dir)
        # A card left open (Escape failing) would hide the marks the sizes are read from.
        wt.click(window, env, *face.point(wt.OUTSIDE_CARD))
        check_window_manager_sizes(check, window, env, decorations, args.out_dir)

        wt.close_with_title_bar_button(window, env)
        try:
            app.wait(15)
        except subprocess.TimeoutExpired:
            pass
        state = wt.saved_state(home)
        name = next((e.get("presetName") for e in state.iter() if e.get("presetName")), None) if state is not None else None
        check(name == RENAMED_NAME, f"wm standalone: the app saved the renamed preset as current ({name!r})")
    except Exception as error:
        check(False, str(error))
    finally:
        procs.stop_all()
    sys.exit(1 if check.failures else 0)


if __name__ == "__main__":
    main()
