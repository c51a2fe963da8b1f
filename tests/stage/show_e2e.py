#!/usr/bin/python3
"""The desktop show, end to end, on the rig's screen.

Puts a busy, known wallpaper on the root window and another program's window
on it, starts the card and screenshots the desktop many times while the show
plays. Every screenshot that is steady (two grabs 30 ms apart alike) is
judged pixel by pixel: outside the stage windows the desktop must be exactly
as before (no trails, the other window intact); inside them every pixel must
be the desktop or a pixel of a frame of the card's own sheets drawn at its
place (no black boxes, no key colour). The places found must follow the
greeting scene's table. Meanwhile the whole show is recorded at the X
server's pace while another window is activated and dragged by its caption,
far from the sprites and across them, and every recorded frame is judged
(frame_judge.py). Then a left click on the tag must end the show, and a
second run ends at once on a right click on the box. A third run plays the
whole show on an 8-bit display (with --depth8, under its own rig).

The card's default stage, of colour-keyed layered windows, plays over a live
desktop: an X program animates under the walk and the box (live_desktop.py),
every recorded frame must show its current picture wherever no sprite covers
it, and no frame may be faulty. The snapshot stage (CARDLING_STAGE=snapshot
in the environment, which Wine hands to the card) plays over a still
desktop, and the judge excuses a few frames caught mid-move by the X server
(frame_judge.SNAPSHOT_EXCUSABLE).

Usage (inside scripts/wine-rig; show_wm_e2e.py plays it under --wm):
  show_e2e.py --card cardling.exe --backdrop show_backdrop.exe --out DIR [--skip-depth8]
DIR receives the wallpaper, the baseline, screenshots judged bad, the card's
output, and show.png and show.gif made from the steady screenshots.
"""
import argparse
import contextlib
import os
import re
import subprocess
import sys
import threading
import time

import numpy as np
from PIL import Image

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "resgen"))
import fig  # noqa: E402
import frame_judge  # noqa: E402
import live_desktop  # noqa: E402
from show_driver import (TAG_SHEET, fail, failures, grab, run_quiet, screen_size, set_wallpaper,  # noqa: E402
                         sprite_kind, wait_for)

KEY = np.array([255, 0, 255], np.uint8)
SHEETS = range(201, 208)
TAG_SIZE = (260, 170)
FRAME_SIZE = (120, 150)
# Where the tag's message is written, in the tag frame.
MESSAGE_BOX = (10, 10, 184, 161)
BACKDROP = (140, 460, 260, 190)  # x, y, width, height: under part of the walk
# A second window, away from the sprites: clicking it mid-show changes the
# foreground window, which makes every stage window recapture the desktop.
SWITCH_TO = (20, 20, 120, 90)
SWITCH_AT = 14.0  # seconds into the show: the figure dances over the backdrop
# A captioned window that is activated and dragged by its caption: first far
# from the sprites, later across the box and back.
DRAG_WINDOW = (760, 40, 160, 100)
CAPTION_GRIP = (80, 8)  # a point on its caption, from its top-left corner
FRAME_MARGIN = 16  # room for a window manager's frame around it
DRAGS = [(8.0, (760, 200)), (17.0, (420, 600)), (18.5, (760, 200))]  # (start, top-left to reach)
DRAG_STEPS = 8
BAND_HEIGHT = 230  # rows at the bottom of the screen that the show uses
# The X program animating under the walk and the box, below the other window.
ANIMATION = (180, 665, 540, 90)

# Size, then the place on the screen (a window manager's frame may hold the window).
WINDOW_LINE = re.compile(r'^\s*(0x[0-9a-f]+) (".*?"|\(has no name\)): \("cardling\.exe" "cardling\.exe"\)\s+'
                         r'(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)')


def frame_extents(window):
    """Left, right, top and bottom of the frame a window manager drew around the window."""
    out = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True, text=True).stdout
    m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", out)
    return tuple(int(v) for v in m.groups()) if m else (0, 0, 0, 0)


def card_windows(screen):
    """(stage windows, other windows) of the card on the screen, as (x0, y0, x1, y1)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    stage, other = [], []
    for line in tree.splitlines():
        m = WINDOW_LINE.match(line)
        if not m:
            continue
        name, w, h, x, y = m.group(2), int(m.group(3)), int(m.group(4)), int(m.group(5)), int(m.group(6))
        left, right, top, bottom = frame_extents(m.group(1))
        x, y, w, h = x - left, y - top, w + left + right, h + top + bottom
        rect = (max(x, 0), max(y, 0), min(x + w, screen[0]), min(y + h, screen[1]))
        if rect[0] >= rect[2] or rect[1] >= rect[3]:
            continue
        # The host window paints nothing: seen on the screen it must show what a stage window would.
        if name in ("(has no name)", '"Cardling"'):
            stage.append(rect)
        elif name != '"Default IME"':
            other.append((name, rect))
    return sorted(stage), other


def make_wallpaper(width, height):
    """A tiled desktop picture under per-pixel noise in the low bits: pleasant to
    look at, yet every pixel differs from its neighbours, so that a shifted,
    stale or missing pixel shows."""
    rng = np.random.default_rng(1225)
    y, x = np.mgrid[0:height, 0:width]
    hues = np.array([(70, 120, 170), (90, 150, 190), (60, 100, 150), (110, 160, 200), (80, 130, 160)], np.int32)
    tile = ((x // 32) + 2 * (y // 32) + ((x + y) // 96)) % len(hues)
    image = hues[tile] + ((x + 2 * y) % 32)[..., None] - 16
    image = image - (y[..., None] * 50) // height
    image = np.clip(image, 0, 255).astype(np.uint8)
    image ^= rng.integers(0, 8, (height, width, 3), dtype=np.uint8)
    image[(image == KEY).all(axis=2)] = (250, 10, 250)
    return image


class Frame:
    def __init__(self, sheet, number, rgb, opaque):
        self.sheet, self.number, self.rgb, self.opaque = sheet, number, rgb, opaque
        self.h, self.w = opaque.shape
        ys, xs = np.nonzero(opaque)
        self.box = (xs.min(), ys.min(), xs.max() + 1, ys.max() + 1) if len(xs) else None


def load_frames():
    frames = []
    for sheet in SHEETS:
        with open(os.path.join(ROOT, "res", "fig%d.fig" % sheet), "rb") as f:
            _, colours, figs = fig.decode(f.read())
        pixels = figs[0].pixels
        rgb = np.array(colours, np.uint8)[pixels]
        opaque = pixels != pixels[0, 0]  # keyed on the sheet's top-left pixel
        fw, fh = TAG_SIZE if sheet == TAG_SHEET else FRAME_SIZE
        columns, rows = pixels.shape[1] // fw, pixels.shape[0] // fh
        for n in range(columns * rows):
            x, y = (n % columns) * fw, (n // columns) * fh
            frame = Frame(sheet, n, rgb[y:y + fh, x:x + fw], opaque[y:y + fh, x:x + fw])
            if frame.box:
                frames.append(frame)
    return frames


class Judge:
    def __init__(self, baseline, frames, floor, screen_width):
        self.baseline, self.frames = baseline, frames
        x0 = (screen_width - 120) // 2
        self.box_place = (x0, floor - 190)
        self.tag_place = (x0 - 70, floor - 210)
        self.frames_by_extent, self.frames_by_size, self.fixed_pictures = {}, {}, {}
        for frame in frames:
            bx0, by0, bx1, by1 = frame.box
            self.frames_by_extent.setdefault((bx1 - bx0, by1 - by0), []).append(frame)
            self.frames_by_size.setdefault((frame.w, frame.h), []).append(frame)
            px, py = self.fixed_place(frame)
            self.fixed_pictures[id(frame)] = self.drawn(frame, px, py)

    def shows_desktop(self, shot, rect, screen):
        """True when `rect` shows the desktop again, but where another window of the card (the card
        dialog) now lies."""
        x0, y0, x1, y1 = rect
        same = (shot[y0:y1, x0:x1] == self.baseline[y0:y1, x0:x1]).all(axis=2)
        for _, (wx0, wy0, wx1, wy1) in card_windows(screen)[1]:
            same[max(wy0 - y0, 0):max(wy1 - y0, 0), max(wx0 - x0, 0):max(wx1 - x0, 0)] = True
        return bool(same.all())

    def drawn(self, frame, x, y, under=None):
        """The desktop with the frame drawn at screen place (x, y), over `under` (a picture of
        that place) when given; the frame's size."""
        canvas = (self.baseline[y:y + frame.h, x:x + frame.w] if under is None else under).copy()
        canvas[frame.opaque] = frame.rgb[frame.opaque]
        return canvas

    def frame_mismatch(self, shot, frame, x, y, expected, tag=None):
        """Pixels of the frame's place (x, y) unlike `expected`, and of those the ones in the message
        area when `tag` (a tag frame with its place) writes one there: they are counted apart."""
        wrong = (expected != shot[y:y + frame.h, x:x + frame.w]).any(axis=2)
        text = 0
        if tag is not None and tag[0].sheet == TAG_SHEET and tag[0].number in (6, 7):
            mx0, my0 = tag[1] + MESSAGE_BOX[0] - x, tag[2] + MESSAGE_BOX[1] - y
            mx1, my1 = tag[1] + MESSAGE_BOX[2] - x, tag[2] + MESSAGE_BOX[3] - y
            mx0, my0 = max(mx0, 0), max(my0, 0)
            text = int(wrong[my0:max(my1, 0), mx0:max(mx1, 0)].sum())
            wrong[my0:max(my1, 0), mx0:max(mx1, 0)] = False
        return int(wrong.sum()), text

    def fixed_place(self, frame):
        return self.tag_place if (frame.w, frame.h) == TAG_SIZE else self.box_place

    def explain(self, shot, rect):
        """Frames and places that draw exactly what `rect` shows, or None; and the number of the
        message's pixels."""
        x0, y0, x1, y1 = rect
        diff = (shot[y0:y1, x0:x1] != self.baseline[y0:y1, x0:x1]).any(axis=2)
        if not diff.any():
            return [], 0
        ys, xs = np.nonzero(diff)
        L, T, R, B = x0 + xs.min(), y0 + ys.min(), x0 + xs.max() + 1, y0 + ys.max() + 1

        def inside(frame, x, y):
            return x0 <= x and y0 <= y and x + frame.w <= x1 and y + frame.h <= y1

        # One frame alone: its opaque pixels span exactly the difference.
        for frame in self.frames_by_extent.get((R - L, B - T), []):
            x, y = L - frame.box[0], T - frame.box[1]
            if inside(frame, x, y):
                wrong, text = self.frame_mismatch(shot, frame, x, y, self.drawn(frame, x, y), (frame, x, y))
                if wrong == 0:
                    return [(frame, x, y)], text
        # The gift box (or tag) at its fixed place with the figure in front of it, wherever the
        # rest of the picture says; the best agreeing box pictures first.
        candidates = []
        for frame in self.frames:
            px, py = self.fixed_place(frame)
            if inside(frame, px, py):
                agree = (self.fixed_pictures[id(frame)] == shot[py:py + frame.h, px:px + frame.w]).all(axis=2).sum()
                candidates.append((-agree, frame.sheet, frame.number, frame, px, py))
        candidates.sort(key=lambda c: c[:3])
        for _, _, _, under, px, py in candidates[:40]:
            canvas = self.baseline[y0:y1, x0:x1].copy()
            canvas[py - y0:py - y0 + under.h, px - x0:px - x0 + under.w] = self.fixed_pictures[id(under)]
            rest = (shot[y0:y1, x0:x1] != canvas).any(axis=2)
            tag = (under, px, py)
            if under.sheet == TAG_SHEET and under.number in (6, 7):
                rest[py + MESSAGE_BOX[1] - y0:py + MESSAGE_BOX[3] - y0,
                     px + MESSAGE_BOX[0] - x0:px + MESSAGE_BOX[2] - x0] = False
            if not rest.any():
                wrong, text = self.frame_mismatch(shot, under, px, py, self.fixed_pictures[id(under)], tag)
                return [(under, px, py)], text
            # Whatever the box leaves unexplained is the figure's: it must cover all of it (where
            # figure and box pixels agree, the figure may reach further).
            ys, xs = np.nonzero(rest)
            L, R, T, B = x0 + xs.min(), x0 + xs.max() + 1, y0 + ys.min(), y0 + ys.max() + 1
            y = self.box_place[1]
            if T < y or B > y + FRAME_SIZE[1]:
                continue
            shown = shot[y0 + ys, x0 + xs]
            for frame in self.frames_by_size.get(FRAME_SIZE, []):
                ox0, _, ox1, _ = frame.box
                for x in range(R - ox1, L - ox0 + 1):
                    if not inside(frame, x, y):
                        continue
                    # Cheap first: every pixel left over is one of this frame's, as drawn.
                    fy, fx = y0 + ys - y, x0 + xs - x
                    if not (frame.opaque[fy, fx].all() and (frame.rgb[fy, fx] == shown).all()):
                        continue
                    expected = self.drawn(frame, x, y, canvas[y - y0:y - y0 + frame.h, x - x0:x - x0 + frame.w])
                    wrong, text = self.frame_mismatch(shot, frame, x, y, expected, tag)
                    if wrong == 0:
                        return [(under, px, py), (frame, x, y)], text
        return None, 0


class Desktops:
    """The scene's `Judge` over each picture of the desktop: the still one, or each picture of the
    live desktop's animation (`live`)."""

    def __init__(self, baseline, frames, screen, live=None):
        self.baseline, self.frames, self.screen, self.live = baseline, frames, screen, live
        self.judges = {}

    def judge(self, number=None):
        if number not in self.judges:
            desktop = self.baseline if number is None else self.live.desktop(number)
            self.judges[number] = Judge(desktop, self.frames, self.screen[1], self.screen[0])
        return self.judges[number]

    def of(self, shot):
        """The judge over the desktop that a whole-screen shot shows."""
        return self.judge(None if self.live is None else self.live.shown(frame_judge.packed(shot), 0))

    def shows_desktop(self, rect):
        """True when `rect` of the screen shows the desktop again (see `Judge.shows_desktop`)."""
        shot = grab()
        return self.of(shot).shows_desktop(shot, rect, self.screen)


def make_frame_judge(desktops, frames, screen, excusable):
    """The judge of every recorded frame, for this scene on this screen."""
    judge = desktops.judge()
    palette = np.unique(np.concatenate([f.rgb[f.opaque] for f in frames]), axis=0)
    width, height = screen
    tx, ty = judge.tag_place
    message = (tx + MESSAGE_BOX[0], ty + MESSAGE_BOX[1], tx + MESSAGE_BOX[2], ty + MESSAGE_BOX[3])
    bx, by = judge.box_place

    def explain(shot, rect, number):
        # Room around the patch for whole frames; other patches put back to the desktop.
        under = desktops.judge(number)
        x0, y0, x1, y1 = rect
        alone = under.baseline.copy()
        alone[y0:y1, x0:x1] = shot[y0:y1, x0:x1]
        room = (max(x0 - TAG_SIZE[0], 0), max(y0 - TAG_SIZE[1], 0), min(x1 + TAG_SIZE[0], width),
                min(y1 + TAG_SIZE[1], height))
        return under.explain(alone, room)

    return frame_judge.FrameJudge(judge.baseline, height - BAND_HEIGHT, height, palette, explain, sprite_kind,
                                  (bx, by, bx + FRAME_SIZE[0], by + FRAME_SIZE[1]), [message], excusable,
                                  desktops.live)


def steady_shot(screen):
    before = card_windows(screen)
    first = grab()
    time.sleep(0.03)
    second = grab()
    after = card_windows(screen)
    if before != after or not np.array_equal(first, second):
        return None, None
    return second, after


def merged_rects(rects):
    """Overlapping rectangles joined into their bounding rectangles: the layered stage's windows, one a
    sprite, overlap where the sprites do, and their pictures are judged together."""
    rects = list(rects)
    merged = True
    while merged:
        merged = False
        for i in range(len(rects)):
            for j in range(i + 1, len(rects)):
                if frame_judge.meets(rects[i], rects[j]):
                    a, b = rects[i], rects.pop(j)
                    rects[i] = (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3]))
                    merged = True
                    break
            if merged:
                break
    return rects


def judge_shot(judge, shot, windows, label, out_dir, foreign=()):
    stage, others = windows
    # The card's own windows (the card dialog at the end) and the dragged
    # window cover what lies under them.
    shot = shot.copy()
    for x0, y0, x1, y1 in [rect for _, rect in others] + list(foreign):
        x0, y0 = max(x0, 0), max(y0, 0)
        shot[y0:y1, x0:x1] = judge.baseline[y0:y1, x0:x1]
    inside = np.zeros(shot.shape[:2], bool)
    for x0, y0, x1, y1 in stage:
        inside[y0:y1, x0:x1] = True
    outside = (shot != judge.baseline).any(axis=2) & ~inside
    keyed = (shot == KEY).all(axis=2).sum()
    found = []
    problems = []
    if outside.any():
        ys, xs = np.nonzero(outside)
        problems.append("%d pixels changed outside the stage windows, within (%d, %d)-(%d, %d)"
                        % (outside.sum(), xs.min(), ys.min(), xs.max() + 1, ys.max() + 1))
    if keyed:
        problems.append("%d pixels of the key colour" % keyed)
    text = 0
    for rect in merged_rects(stage):
        if any(frame_judge.meets(rect, f) for f in foreign):
            continue  # partly under the dragged window
        placements, window_text = judge.explain(shot, rect)
        if placements is None:
            problems.append("stage window %s shows something no frame explains" % (rect,))
            continue
        text += window_text
        found += [(f.sheet, f.number, x, y, f.w, f.h) for f, x, y in placements]
    if problems:
        path = os.path.join(out_dir, "bad-%s.png" % label)
        Image.fromarray(shot).save(path)
        for p in problems:
            fail("%s: %s (%s)" % (label, p, path))
    return found, text, not problems


def start(card, out_dir, name):
    log = open(os.path.join(out_dir, name + ".log"), "w")
    return subprocess.Popen(["wine", card], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)


def stop(process):
    """Closes the card as a user would, so the program cleans up after itself
    (its tune's temporary file); kills it only when that does not end it."""
    if process.poll() is None:
        subprocess.run(["xdotool", "key", "Escape"], capture_output=True)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
    process.wait()


def drive(started, place_log):
    """Clicks the far window at SWITCH_AT and drags the captioned one along DRAGS."""
    def at(seconds):
        time.sleep(max(0.0, started + seconds - time.time()))

    actions = [(SWITCH_AT, "switch")] + [(t, target) for t, target in DRAGS]
    for when, action in sorted(actions, key=lambda a: a[0]):
        at(when)
        if action == "switch":
            sx, sy, sw, sh = SWITCH_TO
            run_quiet(["xdotool", "mousemove", str(sx + sw // 2), str(sy + sh // 2), "click", "1"])
            continue
        drag(DRAG_WINDOW, place_log, action)


def drag(window, place_log, target):
    """Drags a window by its caption to the top-left `target`, from its latest place in the log
    (or `window`, its first x, y, width and height)."""
    x, y, w, h = window
    places = frame_judge.read_place_log(place_log)
    if places:
        x, y = places[-1][1][:2]
    gx, gy = x + CAPTION_GRIP[0], y + CAPTION_GRIP[1]
    run_quiet(["xdotool", "mousemove", str(gx), str(gy), "mousedown", "1"])
    tx, ty = target
    for step in range(1, DRAG_STEPS + 1):
        time.sleep(0.1)
        run_quiet(["xdotool", "mousemove", str(gx + (tx - x) * step // DRAG_STEPS),
                   str(gy + (ty - y) * step // DRAG_STEPS)])
    time.sleep(0.1)
    run_quiet(["xdotool", "mouseup", "1"])


def play_and_judge(args, desktops, screen, frames_judge, place_log):
    """The whole show: steady shots judged as it plays, every frame recorded and judged after it,
    then the left click on the tag."""
    recorder = frame_judge.Recorder(os.path.join(args.out, "frames.raw"), screen[1] - BAND_HEIGHT, screen[1],
                                    screen[0])
    recorder.began = time.time()
    recorder.start()
    card = start(args.card, args.out, "show")
    started = time.time()
    driver = threading.Thread(target=drive, args=(started, place_log), daemon=True)
    driver.start()
    timeline = []  # (seconds, placements)
    shots = []
    tag_seen_at = None
    text_seen = 0
    while time.time() - started < 60:
        if card.poll() is not None:
            fail("the card ended by itself during the show (exit code %s)" % card.returncode)
            recorder.stop()
            return
        shot_began = time.time()
        shot, windows = steady_shot(screen)
        if shot is None:
            continue
        t = time.time() - started
        dragged = frame_judge.places_during(frame_judge.read_place_log(place_log), shot_began, time.time())
        found, text, good = judge_shot(desktops.of(shot), shot, windows, "%05.2fs" % t, args.out, dragged)
        timeline.append((t, found))
        if good and found:
            shots.append((t, shot))
        if any(p[0] == TAG_SHEET and p[1] in (6, 7) for p in found):
            text_seen = max(text_seen, text)
            tag_seen_at = tag_seen_at or t
            if t - tag_seen_at > 1.5 and not driver.is_alive():
                break
        time.sleep(0.12)
    recorder.stop()
    driver.join()
    frame_judge.judge_recording(recorder, frames_judge, args.out, fail, frame_judge.read_place_log(place_log))
    # Every recorded frame shows where the sprites were, also between steady shots.
    timeline += [(t - started, [(f.sheet, f.number, x, y, f.w, f.h) for f, x, y in found])
                 for t, found in frames_judge.seen]
    judge = desktops.judge()
    check_timeline(judge, sorted(timeline, key=lambda item: item[0]))
    os.remove(recorder.path)
    if not text_seen:
        fail("the tag never showed the message")
    save_pictures(shots, args.out)

    if tag_seen_at is None:
        stop(card)
        return
    # A left click on the tag: the show ends on the next tick.
    tx, ty = judge.tag_place
    clicked = time.time()
    run_quiet(["xdotool", "mousemove", str(tx + 97), str(ty + 85), "click", "1"])
    if not wait_for(lambda: desktops.shows_desktop((tx, ty, tx + 260, ty + 170)), 1.5, step=0.005):
        fail("the show went on after a left click on the tag")
    print("left click on the tag: the tag vanished after %.0f ms" % ((time.time() - clicked) * 1000))
    expect_card(card, screen, "left click on the tag")
    time.sleep(0.3)
    dragged = [rect for _, rect in frame_judge.read_place_log(place_log)[-1:]]
    shot = grab()
    judge_shot(desktops.of(shot), shot, card_windows(screen), "after-left-click", args.out, dragged)
    stop(card)


def expect_card(card, screen, what):
    """The end of the show opens the card window (or, without one, ends the program)."""
    opened = wait_for(lambda: card.poll() is not None or card_windows(screen)[1], 3.0, step=0.05)
    if not opened:
        fail("no card window after the %s" % what)
    elif card.poll() is None:
        print("%s: the card window %s opened" % (what, card_windows(screen)[1][0][0]))


def check_timeline(judge, timeline):
    """The places found follow the scene's table."""
    bx, by = judge.box_place
    tx, ty = judge.tag_place
    first_box = next((t for t, f in timeline if any(p[2:4] == (bx, by) for p in f)), None)
    figure = [(t, p[2]) for t, f in timeline for p in f if p[4:] == FRAME_SIZE and p[2] != bx]
    tags = [t for t, f in timeline for p in f if p[2:4] == (tx, ty) and p[4:] == TAG_SIZE]
    print("box first seen at %.2fs; figure seen %d times; tag from %s" % (
        first_box or -1, len(figure), "%.2fs" % tags[0] if tags else "never"))
    if first_box is None:
        fail("the gift box never stood at (%d, %d)" % (bx, by))
    if not figure:
        fail("the figure never walked out")
        return
    leftmost = min(x for _, x in figure)
    left_at = next(t for t, x in figure if x == leftmost)
    back = [x for t, x in figure if t > left_at]
    print("figure: leftmost x %d at %.2fs, back to x %d at %.2fs" % (
        leftmost, left_at, max(back) if back else leftmost,
        max(back_at for back_at, x in figure if x == max(back)) if back else left_at))
    if leftmost != bx + 17 - 265:
        fail("the figure's leftmost place is x %d, not %d" % (leftmost, bx + 17 - 265))
    if not back or max(back) < leftmost + 200:
        fail("the figure did not walk back")
    if not tags or tags[0] < left_at:
        fail("the tag did not come after the walk")


def save_pictures(shots, frames_out):
    """A still and an animation of the show, from steady shots (docs/show.gif is one)."""
    if not shots:
        return
    crop = (160, 440, 700, 740)
    os.makedirs(frames_out, exist_ok=True)
    stills = [Image.fromarray(s).crop(crop) for _, s in shots]
    stills[len(stills) // 2].save(os.path.join(frames_out, "show.png"))
    # The animation drops the wallpaper's noise bits, which only the checks need.
    step = max(1, len(stills) // 50)
    frames = [Image.fromarray(np.asarray(im) & 0xF8).quantize(256, dither=Image.Dither.NONE)
              for im in stills[::step]]
    frames[0].save(os.path.join(frames_out, "show.gif"), save_all=True, append_images=frames[1:],
                   duration=200, loop=0, optimize=True)


def right_click_run(args, desktops, screen):
    card = start(args.card, args.out, "right-click")
    bx, by = desktops.judge().box_place
    def box_window_shown():
        # The box's own window on the layered stage is the tag's place, where the box grows into the tag.
        return any(x0 <= bx and y0 <= by and x1 >= bx + 120 and y1 >= by + 150
                   for x0, y0, x1, y1 in card_windows(screen)[0])

    if not wait_for(box_window_shown, 20):
        fail("the gift box did not appear for the right click")
        stop(card)
        return
    time.sleep(0.5)
    clicked = time.time()
    run_quiet(["xdotool", "mousemove", str(bx + 60), str(by + 120), "click", "3"])
    if not wait_for(lambda: desktops.shows_desktop((bx, by, bx + 120, by + 150)), 1.0, step=0.005):
        fail("the show went on after a right click on the box")
    print("right click on the box: the box vanished after %.0f ms" % ((time.time() - clicked) * 1000))
    expect_card(card, screen, "right click on the box")
    stop(card)


def depth8_run(args):
    """The whole show on an 8-bit display: it must play through to the tag and end on its click."""
    screen = screen_size()
    x0 = (screen[0] - 120) // 2
    tag = (x0 - 70, screen[1] - 210, x0 - 70 + 260, screen[1] - 210 + 170)
    card = start(args.card, args.out, "depth8")
    seen = wait_for(lambda: card.poll() is not None or tag in card_windows(screen)[0], 60, step=0.2)
    if card.poll() is not None:
        fail("8-bit: the card ended during the show (exit code %s)" % card.returncode)
        return
    if not seen:
        fail("8-bit: the tag never appeared at %s" % (tag,))
        stop(card)
        return
    print("8-bit: the tag is up at %s" % (tag,))
    time.sleep(1.0)
    run_quiet(["xdotool", "mousemove", str(tag[0] + 97), str(tag[1] + 85), "click", "1"])
    if not wait_for(lambda: card.poll() is not None or card_windows(screen)[1], 3.0, step=0.1):
        fail("8-bit: the show went on after a left click on the tag")
    if card.poll() is not None and card.returncode != 0:
        fail("8-bit: the card failed (exit code %s)" % card.returncode)
    stop(card)
    with open(os.path.join(args.out, "depth8.log"), errors="replace") as f:
        crashes = [line for line in f if "exception" in line.lower() or "page fault" in line.lower()]
    if crashes:
        fail("8-bit: " + crashes[0].strip())


def desktop_run(args, frame_places=None):
    """The show over the wallpaper and the other windows, then the right-click run. The root
    window gets its old picture back afterwards: the rig's display may serve further tests.
    `frame_places(log)`, when given, is a context that writes the dragged window's places into
    the log instead of the window itself (whose own places lag behind a window manager's drag)."""
    screen = screen_size()
    original_path = os.path.join(args.out, "root-before.png")
    Image.fromarray(grab()).save(original_path)
    wallpaper_path = os.path.join(args.out, "wallpaper.png")
    Image.fromarray(make_wallpaper(*screen)).save(wallpaper_path)
    set_wallpaper(wallpaper_path)
    place_log = os.path.join(args.out, "dragged-places.txt")
    if os.path.exists(place_log):
        os.remove(place_log)
    own_log = place_log + ".own" if frame_places else place_log
    backdrops = [subprocess.Popen(["wine", args.backdrop] + [str(v) for v in place], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                 for place in (SWITCH_TO, BACKDROP, DRAG_WINDOW + (own_log,))]
    animation = None
    try:
        time.sleep(2.0)
        live_desktop.keep_pictures("show_backdrop.exe")
        x, y, w, h = BACKDROP
        wallpaper = np.asarray(Image.open(wallpaper_path).convert("RGB"))
        # Wine may paint the root black while its windows come up: show the
        # wallpaper again until the screen holds it around them.
        bare = np.ones(wallpaper.shape[:2], bool)
        for bx, by, bw, bh in (SWITCH_TO, BACKDROP, DRAG_WINDOW):
            bx, by = max(bx - FRAME_MARGIN, 0), max(by - FRAME_MARGIN, 0)
            bare[by:by + bh + 2 * FRAME_MARGIN, bx:bx + bw + 2 * FRAME_MARGIN] = False
        for _ in range(5):
            if np.array_equal(grab()[bare], wallpaper[bare]):
                break
            set_wallpaper(wallpaper_path)
            time.sleep(0.5)
        # The desktop as the card must leave it: the dragged window is left
        # out, wherever it is, and shows the wallpaper where it was, also
        # where a window manager's frame around it was.
        baseline = grab().copy()
        dx, dy, dw, dh = DRAG_WINDOW
        dx, dy = dx - FRAME_MARGIN, dy - FRAME_MARGIN
        dw, dh = dw + 2 * FRAME_MARGIN, dh + 2 * FRAME_MARGIN
        baseline[dy:dy + dh, dx:dx + dw] = wallpaper[dy:dy + dh, dx:dx + dw]
        outside_backdrop = np.ones(baseline.shape[:2], bool)
        for bx, by, bw, bh in (SWITCH_TO, BACKDROP):
            outside_backdrop[by:by + bh, bx:bx + bw] = False
        Image.fromarray(baseline).save(os.path.join(args.out, "baseline.png"))
        if not np.array_equal(baseline[outside_backdrop], wallpaper[outside_backdrop]):
            wrong = (baseline != wallpaper).any(axis=2) & outside_backdrop
            ys, xs = np.nonzero(wrong)
            fail("the root window does not show the wallpaper: %d pixels within (%d, %d)-(%d, %d)"
                 % (wrong.sum(), xs.min(), ys.min(), xs.max() + 1, ys.max() + 1))
        if np.array_equal(baseline[y:y + h, x:x + w], wallpaper[y:y + h, x:x + w]):
            fail("the other window is not on the screen")
        frames = load_frames()
        live = None
        if frame_judge.snapshot_stage():
            print("the snapshot stage over a still desktop")
        else:
            print("the default stage over a live desktop: an animation at %s" % (ANIMATION,))
            animation, live = live_desktop.start(baseline, ANIMATION)
            if not live.whole_on_screen():
                fail("the animation did not come up whole at %s" % (ANIMATION,))
        desktops = Desktops(baseline, frames, screen, live)
        excusable = frame_judge.excusable_frames()
        with frame_places(place_log) if frame_places else contextlib.nullcontext():
            play_and_judge(args, desktops, screen, make_frame_judge(desktops, frames, screen, excusable), place_log)
        right_click_run(args, desktops, screen)
    finally:
        for backdrop in backdrops:
            backdrop.kill()
            backdrop.wait()
        if animation:
            animation.kill()
            animation.wait()
        set_wallpaper(original_path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--card", required=True)
    parser.add_argument("--backdrop", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--depth8", action="store_true", help="run the 8-bit part (inside a --depth 8 rig)")
    parser.add_argument("--skip-depth8", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if args.depth8:
        depth8_run(args)
    else:
        desktop_run(args)
        if not args.skip_depth8:
            rig = os.path.join(ROOT, "scripts", "wine-rig")
            code = subprocess.call([rig, "--depth", "8", sys.executable, __file__, "--depth8", "--card", args.card,
                                    "--backdrop", args.backdrop, "--out", args.out])
            if code:
                fail("the 8-bit run failed")
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("show passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
