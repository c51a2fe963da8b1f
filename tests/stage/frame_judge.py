"""Every frame of the show as a person sees it.

A `Recorder` takes the root window in a loop, at the X server's own pace (up
to 40 frames a second), and keeps the band of rows the show uses. A
`FrameJudge` then judges every recorded frame of that band against the
desktop picture (wallpaper and still windows) and the sprites' decoded
frames:
- no key colour;
- no foreign pixel: whatever differs from the desktop is a colour of the
  sprites' palette (a displaced piece of wallpaper or a stale picture of
  another window is not);
- no trail: every patch that differs from the desktop is drawn exactly by
  sprite frames (the `explain` callable of the caller);
- the box does not vanish while it stands on the desktop, except for a frame
  around a change of the foreground window that touched its window.
A frame between two faultless frames is counted apart as caught mid-move
when its every fault lies in a rectangle showing, exactly, a faultless
picture of another place (a window's previous picture, moved with it), or
when all that changed since the frame before is one rectangle showing,
exactly, that frame's pixels from another place (a window grown up or left
shows its old picture at its new corner, the rest of its old picture still
beside it): an X server without a compositor carries a window's old content
to its new top-left corner the moment the window moves or grows, and Wine's
new picture arrives a fraction of a millisecond later; a grab in between
sees it. No order of Win32 calls closes that gap, and a composing desktop
never shows it. A picture that stays wrong for two grabs still fails.
Parts of the screen under a moving foreign window are left out for the time
that window was logged there. Everything about the scene comes in as
parameters (band, desktop, palette, sprite frames through `explain`, the
box's place), so the same judge serves other screen sizes and scales.
"""
import os
import threading
import time

import numpy as np
from PIL import ImageGrab

KEY = 0xFF00FF
# At most this many frames a second: faster than any step of the show, and few
# enough to judge them all in little time.
FRAME_INTERVAL = 1 / 40


def packed(rgb):
    """H x W x 3 uint8 as H x W uint32 0xRRGGBB."""
    rgb = rgb.astype(np.uint32)
    return (rgb[..., 0] << 16) | (rgb[..., 1] << 8) | rgb[..., 2]


def unpacked(values):
    return np.stack([(values >> 16) & 0xFF, (values >> 8) & 0xFF, values & 0xFF], axis=-1).astype(np.uint8)


class Recorder:
    """Records the band (top, bottom) of the root window in a background thread into `path`."""

    def __init__(self, path, top, bottom, width):
        self.path, self.top, self.bottom, self.width = path, top, bottom, width
        self.times = []  # (start, end) of each frame's grab
        self.running = False
        self.thread = None
        self.began = time.time()  # the moment frame times are told from

    def start(self):
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        # One GetImage of the root is one atomic picture of the screen. `xwd -root`
        # is not: it reads every window of a visual or colour map of its own (each
        # Wine window) apart, so a window that moves between those reads shows
        # at one place with the picture of another moment.
        display = os.environ["DISPLAY"]
        with open(self.path, "wb") as out:
            while self.running:
                started = time.time()
                screen = np.asarray(ImageGrab.grab(xdisplay=display).convert("RGB"))
                ended = time.time()
                out.write(packed(screen[self.top:self.bottom]).astype("<u4").tobytes())
                self.times.append((started, ended))
                time.sleep(max(0.0, started + FRAME_INTERVAL - time.time()))

    def stop(self):
        self.running = False
        self.thread.join()

    def frames(self):
        """(start, end, band) of every recorded frame."""
        size = (self.bottom - self.top) * self.width
        with open(self.path, "rb") as f:
            for started, ended in self.times:
                band = np.frombuffer(f.read(size * 4), "<u4").reshape(self.bottom - self.top, self.width)
                yield started, ended, band


def report_faults(problems, vanished, began, fail):
    """Fails every faulty frame, also one that lasts a single grab: a person sees it."""
    for t, text in problems[:10]:
        fail("frame at %.2fs: %s" % (t - began, text))
    if len(problems) > 10:
        fail("... and %d more frame problems" % (len(problems) - 10))
    for t in vanished:
        fail("frame at %.2fs: the box vanished though no change touched its window" % (t - began))


def read_place_log(path):
    """(time, (left, top, right, bottom)) lines a foreign window wrote as it moved."""
    places = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 5:
                    places.append((float(parts[0]), tuple(int(v) for v in parts[1:])))
    return places


def places_during(places, started, ended, slack=0.15):
    """Every place the window may have shown in a frame grabbed between `started` and `ended`."""
    before = [rect for t, rect in places if t <= started - slack]
    during = [rect for t, rect in places if started - slack < t <= ended + slack]
    return before[-1:] + during


def meets(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class FrameJudge:
    """Judges recorded bands. `baseline` is the whole desktop without the card (H x W x 3);
    `palette` the RGB colours sprites may show; `explain(shot, rect)` returns the sprite frames
    that draw exactly what `rect` of the whole-screen `shot` shows, or None; `box_rect` is where
    the box stands (screen coordinates); `box_window` the box's stage window at its largest, which
    decides whether a move of a foreign window touched it; `text_rects` are left out of the
    palette check (the message's text)."""

    def __init__(self, baseline, top, bottom, palette, explain, box_rect, box_window, text_rects=()):
        self.baseline, self.top, self.bottom = baseline, top, bottom
        self.desktop = packed(baseline[top:bottom])
        self.allowed = np.zeros(1 << 24, bool)
        self.allowed[packed(np.array(palette, np.uint8).reshape(1, -1, 3))[0]] = True
        self.explain, self.box_rect, self.box_window = explain, box_rect, box_window
        self.text_mask = np.zeros(self.desktop.shape, bool)
        for x0, y0, x1, y1 in text_rects:
            self.text_mask[max(y0 - top, 0):max(y1 - top, 0), x0:x1] = True
        self.explained = {}
        self.problems = []  # (time, text)
        self.last_judged = None
        self.box_missing = []  # times of frames without the box
        self.box_seen = []  # times of frames with it
        self.seen = []  # (time, what `explain` found) of every patch explained
        self.mid_move = []  # times of frames caught mid-move by the X server
        self.previous_faultless = False
        self.previous_band = None
        self.held = None  # (time, faults) of a frame that may be caught mid-move, until the next one

    def occlusion(self, rects):
        mask = np.zeros(self.desktop.shape, bool)
        for x0, y0, x1, y1 in rects:
            mask[max(y0 - self.top, 0):max(y1 - self.top, 0), max(x0, 0):max(x1, 0)] = True
        return mask

    def judge(self, t, band, foreign_rects):
        self.last_judged = t
        hidden = self.occlusion(foreign_rects)
        diff = (band != self.desktop) & ~hidden
        faults = []
        wrong = np.zeros(band.shape, bool)  # the pixels the faults are about
        keyed = (band == KEY) & ~hidden
        if keyed.any():
            faults.append("%d pixels of the key colour" % keyed.sum())
            wrong |= keyed
        foreign = diff & ~self.allowed[band] & ~self.text_mask
        if foreign.any():
            ys, xs = np.nonzero(foreign)
            faults.append("%d pixels that are neither desktop nor sprite within (%d, %d)-(%d, %d)%s" % (
                foreign.sum(), xs.min(), ys.min() + self.top, xs.max() + 1, ys.max() + 1 + self.top,
                self.shift_of(band, foreign)))
            wrong |= foreign
        self.judge_patches(t, band, diff, hidden, faults, wrong)
        self.judge_box(t, diff, hidden)
        self.settle(t, band, faults, wrong)

    def settle(self, t, band, faults, wrong):
        """Records the frame's faults, or holds them while the frame may be caught mid-move: the
        next frame decides."""
        if self.held is not None:
            if faults:
                self.release_held()
            else:
                self.mid_move.append(self.held[0])
                self.held = None
        if faults and self.previous_faultless and (self.moved_picture(band, wrong) or self.carried(band)):
            self.held = (t, faults)
        else:
            self.problems += [(t, text) for text in faults]
        self.previous_faultless = not faults
        self.previous_band = band

    def release_held(self):
        """The held frame's faults are faults after all."""
        if self.held is not None:
            self.problems += [(self.held[0], text) for text in self.held[1]]
            self.held = None

    def finish(self):
        """After the last frame: nothing follows a held frame to show it was only mid-move."""
        self.release_held()

    def moved_picture(self, band, wrong):
        """True when the rectangle around the `wrong` pixels shows, exactly, a faultless picture of
        another place: the desktop there with sprite frames drawn over it."""
        ys, xs = np.nonzero(wrong)
        y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
        move = self.move_back(band, wrong & ~self.allowed[band])
        if move is None:
            return False
        dx, dy = move
        height, width = band.shape
        if y0 - dy < 0 or x0 - dx < 0 or y1 - dy > height or x1 - dx > width:
            return False
        shot = self.baseline.copy()
        shot[self.top + y0 - dy:self.top + y1 - dy, x0 - dx:x1 - dx] = unpacked(band[y0:y1, x0:x1])
        return self.explain(shot, (x0 - dx, self.top + y0 - dy, x1 - dx, self.top + y1 - dy))[0] is not None

    def carried(self, band, reach=400, samples=64):
        """True when all that changed since the frame before is one rectangle showing, exactly,
        that frame's pixels from another place: what X shows of a window moved or grown before
        its new picture arrives."""
        before = self.previous_band
        changed = band != before
        ys, xs = np.nonzero(changed)
        if not len(ys):
            return False
        y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
        height, width = band.shape
        # Where the frame before holds the first changed pixel, the rectangle may have come from;
        # a few changed pixels sift the candidates before the whole rectangle is compared.
        near = np.zeros(band.shape, bool)
        near[max(ys[0] - reach, 0):ys[0] + reach, max(xs[0] - reach, 0):xs[0] + reach] = True
        py, px = np.nonzero((before == band[ys[0], xs[0]]) & near)
        dy, dx = py - ys[0], px - xs[0]
        fits = ((dx != 0) | (dy != 0)) & (y0 + dy >= 0) & (x0 + dx >= 0) & (y1 + dy <= height) & (x1 + dx <= width)
        dy, dx = dy[fits], dx[fits]
        pick = np.linspace(0, len(ys) - 1, min(samples, len(ys))).astype(int)
        sy, sx = ys[pick], xs[pick]
        agree = (before[sy[None, :] + dy[:, None], sx[None, :] + dx[:, None]] == band[sy, sx][None, :]).all(axis=1)
        for my, mx in zip(dy[agree], dx[agree]):
            if (band[y0:y1, x0:x1] == before[y0 + my:y1 + my, x0 + mx:x1 + mx]).all():
                return True
        return False

    def move_back(self, band, foreign):
        """The move (dx, dy) that puts every foreign pixel back onto the desktop picture it shows, or
        None."""
        ys, xs = np.nonzero(foreign)
        if not len(ys):
            return None
        height, width = band.shape
        y, x = ys[len(ys) // 2], xs[len(xs) // 2]
        # Where the desktop holds one of them, the others may have come from.
        for py, px in zip(*np.nonzero(self.desktop == band[y, x])):
            dy, dx = y - py, x - px
            if (dx, dy) == (0, 0):
                continue
            sy, sx = ys - dy, xs - dx
            if sy.min() < 0 or sx.min() < 0 or sy.max() >= height or sx.max() >= width:
                continue
            if (self.desktop[sy, sx] == band[ys, xs]).all():
                return int(dx), int(dy)
        return None

    def repeat(self, t):
        """A frame like the one before it: the same verdict, and no frame caught mid-move lasts for
        two grabs."""
        if self.last_box is not None:
            self.last_box.append(t)
        self.release_held()
        self.problems += [(t, text) for when, text in self.problems if when == self.last_judged]

    def shift_of(self, band, foreign):
        """How far the desktop under the foreign pixels seems displaced, when it is."""
        ys, xs = np.nonzero(foreign)
        y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
        best = None
        for dy in range(-24, 25, 1):
            for dx in range(-24, 25, 1):
                if (dx, dy) == (0, 0) or y0 + dy < 0 or x0 + dx < 0:
                    continue
                if y1 + dy > band.shape[0] or x1 + dx > band.shape[1]:
                    continue
                moved = self.desktop[y0 + dy:y1 + dy, x0 + dx:x1 + dx]
                agree = int(((band[y0:y1, x0:x1] == moved) & foreign[y0:y1, x0:x1]).sum())
                if best is None or agree > best[0]:
                    best = (agree, dx, dy)
        if best and best[0] * 2 > foreign.sum():
            return ": the desktop displaced by (%d, %d)" % (-best[1], -best[2])
        return ""

    def judge_patches(self, t, band, diff, hidden, faults, wrong):
        """Each run of columns that differs from the desktop must be sprite frames drawn exactly."""
        columns = diff.any(axis=0)
        if not columns.any():
            return
        edges = np.flatnonzero(np.diff(np.concatenate(([0], columns.astype(np.int8), [0]))))
        shot = None
        for x0, x1 in zip(edges[::2], edges[1::2]):
            rows = np.flatnonzero(diff[:, x0:x1].any(axis=1))
            y0, y1 = rows[0], rows[-1] + 1
            if hidden[max(y0 - 1, 0):y1 + 1, max(x0 - 1, 0):x1 + 1].any():
                continue  # partly under a foreign window: only the pixel checks hold there
            rect = (int(x0), int(y0) + self.top, int(x1), int(y1) + self.top)
            key = (rect, band[y0:y1, x0:x1].tobytes())
            if key not in self.explained:
                if shot is None:
                    shot = self.baseline.copy()
                    shot[self.top:self.bottom] = unpacked(band)
                self.explained[key] = self.explain(shot, rect)[0]
            if self.explained[key] is None:
                faults.append("%s shows something no sprite frame explains (a trail?)" % (rect,))
                wrong[y0:y1, x0:x1] |= diff[y0:y1, x0:x1]
            else:
                self.seen.append((t, self.explained[key]))

    def judge_box(self, t, diff, hidden):
        x0, y0, x1, y1 = self.box_rect
        y0, y1 = y0 - self.top, y1 - self.top
        self.last_box = None
        if hidden[y0:y1, x0:x1].mean() > 0.2:
            return  # a foreign window covers the box
        missing = diff[y0:y1, x0:x1].sum() < (x1 - x0) * (y1 - y0) // 10
        self.last_box = self.box_missing if missing else self.box_seen
        self.last_box.append(t)

    def vanished_frames(self, changes):
        """Frames without the box between its first and last sighting: all of them, those near no
        change of the foreground window that touched the box's window (each one a fault), and the
        number of changes that touched it. `changes` are (time, old rect, new rect)."""
        if not self.box_seen:
            return [], [], 0
        missing = [t for t in self.box_missing if self.box_seen[0] < t < self.box_seen[-1]]
        touching = [t for t, old, new in changes if meets(old, self.box_window) or meets(new, self.box_window)]
        unexplained = [t for t in missing if not any(c - 0.05 <= t <= c + 0.4 for c in touching)]
        return missing, unexplained, len(touching)
