#!/usr/bin/python3
"""The desktop show on a scaled display, end to end.

Runs the real card on the rig's screen (its DPI and size set by the rig) over
another program's window that covers the screen and, unless the card is told
to use its snapshot stage (CARDLING_STAGE=snapshot), an X program animating
under the walk and the box (live_desktop.py), and records the show's band of
the screen at the X server's pace until the tag is up. Every recorded frame is
judged against the desktop with the animation's picture it shows: whatever
differs from the desktop must be the card's own frames enlarged `--scale`
times by pixel repetition (so every scale x scale block is one colour),
drawn whole at places inside the screen; no key colour, no trail, no
blended, displaced or stale pixel; no sprite blinks; the box never
vanishes; no frame is excused. The figure's leftmost
place must be where her walk, shortened by whole strides when the screen is
too narrow for it, ends. On the tag the message is written inside its box
and nowhere else. A left click on the tag then ends the show.

Usage (inside scripts/wine-rig --dpi N --screen WxH):
  show_dpi_e2e.py --card cardling.exe --backdrop show_backdrop.exe --scale K --out DIR [--picture PNG]
--picture saves the bottom centre of the screen with the tag up.
"""
import argparse
import os
import subprocess
import sys
import time

import numpy as np
from PIL import Image

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "resgen"))
import fig  # noqa: E402
import frame_judge  # noqa: E402
import live_desktop  # noqa: E402
from show_driver import (BOX_SHEETS, FIGURE_SHEETS, TAG_SHEET, fail, failures, grab, run_quiet,  # noqa: E402
                         screen_size, sprite_kind, wait_for)

FRAME = (120, 150)
TAG = (260, 170)
MESSAGE_BOX = (10, 10, 184, 161)  # on the tag frame
TAG_FRAMES = (6, 7)  # the tag with the message
PICTURE_SIZE = (800, 440)  # the README's crop, bottom centre

class Frame:
    def __init__(self, sheet, number, rgb, opaque):
        self.sheet, self.number, self.rgb, self.opaque = sheet, number, rgb, opaque
        self.h, self.w = opaque.shape
        ys, xs = np.nonzero(opaque)
        self.box = (xs.min(), ys.min(), xs.max() + 1, ys.max() + 1)
        self.ink = frame_judge.packed(rgb)[opaque]  # the opaque pixels, packed, row by row
        self.probes = (ys[::61], xs[::61], self.ink[::61])  # a few of them, for a quick first look


def load_frames(scale):
    """Every frame of the card's sheets, enlarged by repeating each pixel scale x scale times."""
    frames = []
    for sheet in BOX_SHEETS + FIGURE_SHEETS + (TAG_SHEET,):
        with open(os.path.join(ROOT, "res", "fig%d.fig" % sheet), "rb") as f:
            _, colours, figs = fig.decode(f.read())
        pixels = figs[0].pixels
        rgb = np.array(colours, np.uint8)[pixels]
        opaque = pixels != pixels[0, 0]
        fw, fh = TAG if sheet == TAG_SHEET else FRAME
        for n in range((pixels.shape[1] // fw) * (pixels.shape[0] // fh)):
            x, y = (n % (pixels.shape[1] // fw)) * fw, (n // (pixels.shape[1] // fw)) * fh
            part = opaque[y:y + fh, x:x + fw]
            if part.any():
                enlarge = lambda a: a.repeat(scale, axis=0).repeat(scale, axis=1)  # noqa: E731
                frames.append(Frame(sheet, n, enlarge(rgb[y:y + fh, x:x + fw]), enlarge(part)))
    return frames


class Show:
    """Where the scene puts its sprites on this screen at this scale, and what explains a patch
    over the still desktop or, once `live` is set, over the picture of the live desktop that a
    frame shows."""

    def __init__(self, baseline, frames, screen, scale):
        self.still, self.baseline, self.frames, self.screen, self.k = baseline, baseline, frames, screen, scale
        self.live = None
        width, height = screen
        k = scale
        x0 = (width - FRAME[0] * k) // 2
        self.box_place = (x0, height - 190 * k)
        self.tag_place = (x0 - 70 * k, height - 210 * k)
        self.band = (height - 210 * k, height)
        # Her walk: 5 strides out and 4 back, both one stride shorter while
        # the walk out would leave the screen.
        start = x0 + 17 * k
        strides = 5
        while strides > 2 and (7 * strides - 2) * 8 * k + k > start:
            strides -= 1
        self.leftmost = start - ((7 * strides - 2) * 8 * k + k)
        tx, ty = self.tag_place
        self.message = (tx + MESSAGE_BOX[0] * k, ty + MESSAGE_BOX[1] * k, tx + MESSAGE_BOX[2] * k,
                        ty + MESSAGE_BOX[3] * k)
        self.placements = []  # every (frame, x, y) that explained a patch

    def animation_rect(self):
        """Where the live desktop's animation plays: under the walk and half the box, above the floor."""
        k = self.k
        bx, by = self.box_place
        return self.leftmost, by + 50 * k, bx + 60 * k - self.leftmost, 70 * k

    def use_desktop(self, number):
        self.baseline = self.still if number is None else self.live.desktop(number)

    def shown_desktop(self, shot):
        """The desktop that a whole-screen shot shows."""
        if self.live is not None:
            self.use_desktop(self.live.shown(frame_judge.packed(shot), 0))
        return self.baseline

    def fixed_place(self, frame):
        return self.tag_place if frame.sheet == TAG_SHEET else self.box_place

    def room(self, rect):
        x0, y0, x1, y1 = rect
        return (max(x0 - TAG[0] * self.k, 0), max(y0 - TAG[1] * self.k, 0),
                min(x1 + TAG[0] * self.k, self.screen[0]), min(y1 + TAG[1] * self.k, self.screen[1]))

    def paint(self, canvas, room, frame, x, y):
        """The frame at screen place (x, y) into `canvas` (the area `room`); False when it does not fit."""
        x, y = x - room[0], y - room[1]
        if x < 0 or y < 0 or y + frame.h > canvas.shape[0] or x + frame.w > canvas.shape[1]:
            return False
        region = canvas[y:y + frame.h, x:x + frame.w]
        region[frame.opaque] = frame.rgb[frame.opaque]
        return True

    def text_mask(self, room, placements):
        mask = np.zeros((room[3] - room[1], room[2] - room[0]), bool)
        if any(f.sheet == TAG_SHEET and f.number in TAG_FRAMES for f, _, _ in placements):
            mx0, my0, mx1, my1 = self.message
            mask[max(my0 - room[1], 0):max(my1 - room[1], 0), max(mx0 - room[0], 0):max(mx1 - room[0], 0)] = True
        return mask

    def wrong(self, alone, room, placements):
        """Pixels of `alone` (the area `room`) unlike the desktop with these frames drawn."""
        canvas = self.baseline[room[1]:room[3], room[0]:room[2]].copy()
        for frame, x, y in placements:
            if not self.paint(canvas, room, frame, x, y):
                return None
        return (canvas != alone).any(axis=2) & ~self.text_mask(room, placements)

    def explain(self, shot, rect, number):
        """Frames that draw exactly what `rect` of `shot` shows over the desktop numbered `number`
        (the rest of the screen left out)."""
        self.use_desktop(number)
        room = self.room(rect)
        alone = self.baseline[room[1]:room[3], room[0]:room[2]].copy()
        x0, y0, x1, y1 = rect
        alone[y0 - room[1]:y1 - room[1], x0 - room[0]:x1 - room[0]] = shot[y0:y1, x0:x1]
        screen = frame_judge.packed(shot)
        fixed = []
        for frame in self.frames:
            if frame.sheet in FIGURE_SHEETS:
                continue
            px, py = self.fixed_place(frame)
            agree = (screen[py:py + frame.h, px:px + frame.w][frame.opaque] == frame.ink).mean()
            fixed.append((agree, frame, px, py))
        fixed.sort(key=lambda item: -item[0])
        for under in [None] + [(f, x, y) for _, f, x, y in fixed[:4]]:
            base = [under] if under else []
            rest = self.wrong(alone, room, base)
            if rest is None:
                continue
            if not rest.any():
                return self.found(base)
            ys, xs = np.nonzero(rest)
            left, right = room[0] + xs.min(), room[0] + xs.max() + 1
            for frame in self.frames:
                if frame.sheet not in FIGURE_SHEETS:
                    continue
                for x in {left - frame.box[0], right - frame.box[2]}:
                    if not self.shows(screen, frame, x, self.box_place[1]):
                        continue
                    placements = base + [(frame, x, self.box_place[1])]
                    wrong = self.wrong(alone, room, placements)
                    if wrong is not None and not wrong.any():
                        return self.found(placements)
        return None, 0

    def shows(self, screen, frame, x, y):
        """Whether `screen` (packed) shows the frame's own pixels at (x, y): a quick test before the
        whole patch is drawn."""
        if x < 0 or x + frame.w > screen.shape[1]:
            return False
        ys, xs, ink = frame.probes
        if not (screen[y + ys, x + xs] == ink).all():
            return False
        return (screen[y:y + frame.h, x:x + frame.w][frame.opaque] == frame.ink).all()

    def found(self, placements):
        self.placements += placements
        return placements, 0


def tag_frame_shown(show, shot):
    """The tag frame with the message that `shot` shows at the tag's place, or None."""
    tx, ty = show.tag_place
    area = shot[ty:ty + TAG[1] * show.k, tx:tx + TAG[0] * show.k]
    desktop = show.shown_desktop(shot)
    for frame in show.frames:
        if frame.sheet == TAG_SHEET and frame.number in TAG_FRAMES:
            canvas = desktop[ty:ty + frame.h, tx:tx + frame.w].copy()
            canvas[frame.opaque] = frame.rgb[frame.opaque]
            differ = (canvas != area).any(axis=2)
            mx0, my0, mx1, my1 = show.message
            inside = differ[my0 - ty:my1 - ty, mx0 - tx:mx1 - tx].sum()
            if differ.sum() == inside:
                return frame, differ
    return None


def check_tag(show, shot):
    """The tag stands whole, in hard k x k blocks, with the message inside its box."""
    found = tag_frame_shown(show, shot)
    if not found:
        fail("the tag with the message is not drawn exactly at %s" % (show.tag_place,))
        return
    frame, text = found
    if not text.any():
        fail("the tag shows no message")
        return
    ys, xs = np.nonzero(text)
    print("tag frame %d at %s; the message's ink spans (%d, %d)-(%d, %d) of the tag frame" % (
        frame.number, show.tag_place, xs.min(), ys.min(), xs.max() + 1, ys.max() + 1))
    k = show.k
    tx, ty = show.tag_place
    area = shot[ty:ty + frame.h, tx:tx + frame.w].astype(np.int32)
    blocks = area.reshape(frame.h // k, k, frame.w // k, k, 3)
    uneven = (blocks != blocks[:, :1, :, :1]).any(axis=(1, 3, 4)) & frame.opaque[::k, ::k]
    uneven &= ~text.reshape(frame.h // k, k, frame.w // k, k).any(axis=(1, 3))
    if uneven.any():
        fail("%d blocks of %d x %d pixels of the tag are not one colour" % (uneven.sum(), k, k))


def check_places(show):
    width, height = show.screen
    outside = {(f.sheet, f.number, x, y) for f, x, y in show.placements
               if x < 0 or y < 0 or x + f.w > width or y + f.h > height}
    if outside:
        fail("sprites drawn partly off the screen: %s" % sorted(outside)[:5])
    figure = [x for f, x, _ in show.placements if f.sheet in FIGURE_SHEETS]
    if not figure:
        fail("the figure never walked out")
        return
    print("figure: leftmost x %d (expected %d), rightmost x %d" % (min(figure), show.leftmost, max(figure)))
    if min(figure) != show.leftmost:
        fail("the figure's leftmost place is x %d, not %d" % (min(figure), show.leftmost))
    if not any((f.sheet, x, y) == (TAG_SHEET,) + show.tag_place for f, x, y in show.placements):
        fail("the tag was never recorded at %s" % (show.tag_place,))


def save_picture(shot, screen, path):
    width, height = screen
    w, h = PICTURE_SIZE
    left = (width - w) // 2
    Image.fromarray(shot[height - h:height, left:left + w]).save(path, optimize=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--card", required=True)
    parser.add_argument("--backdrop", required=True)
    parser.add_argument("--scale", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--picture")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    screen = screen_size()
    card = None
    backdrop = None
    animation = None
    try:
        # The desktop is another program's borderless window over the whole
        # screen: the root window itself is cleared by Wine's desktop process
        # whenever it likes, so it can't serve as a fixed picture.
        backdrop = subprocess.Popen(["wine", args.backdrop, "0", "0", str(screen[0]), str(screen[1])],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shots = [grab()]

        def desktop_still():
            time.sleep(0.5)
            shots.append(grab())
            return len(np.unique(shots[-1][::16, ::16].reshape(-1, 3), axis=0)) > 1 and np.array_equal(
                shots[-1], shots[-2])

        if not wait_for(desktop_still, 20):
            fail("the backdrop does not stand still on the screen")
            return 1
        live_desktop.keep_pictures("show_backdrop.exe")
        baseline = shots[-1].copy()
        Image.fromarray(baseline).save(os.path.join(args.out, "baseline.png"))
        show = Show(baseline, load_frames(args.scale), screen, args.scale)
        palette = np.unique(np.concatenate([f.rgb[f.opaque] for f in show.frames]), axis=0)
        bx, by = show.box_place
        tx, ty = show.tag_place
        box_rect = (bx, by, bx + FRAME[0] * args.scale, by + FRAME[1] * args.scale)
        if not frame_judge.snapshot_stage():
            animation, show.live = live_desktop.start(baseline, show.animation_rect())
            if not show.live.whole_on_screen():
                fail("the animation did not come up whole at %s" % (show.animation_rect(),))
        judge = frame_judge.FrameJudge(baseline, show.band[0], show.band[1], palette, show.explain, sprite_kind,
                                       box_rect, [show.message], frame_judge.excusable_frames(), live=show.live)
        recorder = frame_judge.Recorder(os.path.join(args.out, "frames.raw"), show.band[0], show.band[1], screen[0])
        recorder.start()
        log = open(os.path.join(args.out, "show.log"), "w")
        card = subprocess.Popen(["wine", args.card], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        tag = wait_for(lambda: card.poll() is not None or tag_frame_shown(show, grab()), 60, step=0.5)
        time.sleep(0.6)
        shot = grab()
        recorder.stop()
        if card.poll() is not None:
            fail("the card ended during the show (exit code %s)" % card.returncode)
        elif not tag:
            fail("the tag never came up at %s" % (show.tag_place,))
        else:
            check_tag(show, shot)
            if args.picture:
                save_picture(shot, screen, args.picture)
        frame_judge.judge_recording(recorder, judge, args.out, fail)
        os.remove(recorder.path)
        check_places(show)
        if tag and card.poll() is None:
            run_quiet(["xdotool", "mousemove", str(tx + 97 * args.scale), str(ty + 85 * args.scale), "click", "1"])
            if not wait_for(lambda: card.poll() is not None or not tag_frame_shown(show, grab()), 3):
                fail("the show went on after a left click on the tag")
    finally:
        if card and card.poll() is None:
            run_quiet(["xdotool", "key", "Escape"])
            try:
                card.wait(5)
            except subprocess.TimeoutExpired:
                card.kill()
                card.wait()
        for process in (animation, backdrop):
            if process:
                process.kill()
                process.wait()
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("show at scale %d passed" % args.scale)
    return 0


if __name__ == "__main__":
    sys.exit(main())
