"""Every frame of the show as a person sees it.

A `Recorder` takes the root window in a loop, at the X server's own pace (up
to 40 frames a second), keeps the band of rows the show uses, and reads the
places of the card's windows from the X server just before and just after
each grab. A `FrameJudge` then judges every recorded frame of that band
against the desktop picture (wallpaper and still windows, and, on a live
desktop, the picture its animation shows in that frame) and the sprites'
decoded frames:
- no key colour;
- no foreign pixel: whatever differs from the desktop is a colour of the
  sprites' palette (a displaced piece of wallpaper, a stale picture of
  another window or of the animation is not);
- no trail: every patch that differs from the desktop is drawn exactly by
  sprite frames (the `explain` callable of the caller);
- no blink: a sprite seen in the frames before and after is in the frame;
- the box does not vanish while it stands on the desktop.
Every faulty frame fails, unless the judge may excuse a few (`excusable`):
an X server without a compositor carries a window's old content to its new
place the moment the window moves, and Wine's new picture arrives a fraction
of a millisecond later; a grab in between sees it, and no order of Win32
calls closes that gap for an ordinary window. Such a frame is excused only
when all it changed since the frame before is one stage window's previous
picture, whole, at that window's new place (both places read from the X
server around the two grabs), with every fault inside it; each excused frame
is printed, a picture that stays for two grabs fails, and more excused frames
than `excusable` fail the show. Parts of the screen under a moving foreign
window are left out for the time that window was logged there. Everything
about the scene comes in as parameters (band, desktop, palette, sprite frames
through `explain`, the box's place), so the same judge serves other screen
sizes and scales.
"""
import os
import sys
import threading
import time

import numpy as np
from PIL import Image, ImageGrab

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
import x_desktop  # noqa: E402

KEY = 0xFF00FF
# At most this many frames a second: faster than any step of the show, and few
# enough to judge them all in little time.
FRAME_INTERVAL = 1 / 40
# Fewer frames a second than this would miss what a person sees.
LEAST_FRAME_RATE = 20
# Judging stops after this many faulty frames: the show has failed, and
# frames that no sprite explains are slow to judge.
ENOUGH_FAULTY_FRAMES = 30
PROGRAM_CLASS = "cardling.exe"
# Frames caught mid-move by an X server without a compositor that one show may
# excuse, each tied to a move read from the X server. The snapshot stage moves
# windows whose pictures hold the desktop on every step, and how many of some
# seventy moves a grab catches grows with how busy the machine is: beside a
# busy processor, 0 to 4 a show in 24 shows (1.5 on average); on an idle one,
# 0 to 2. The layered stage moves each sprite's window with it, so what X
# shows for a moment is the sprite's previous frame where it now stands, which
# is no fault, and the box's window has the tag's place from the start: it
# excuses nothing.
SNAPSHOT_EXCUSABLE = 6
LAYERED_EXCUSABLE = 0


def snapshot_stage():
    """Whether the card is told to play on the snapshot stage."""
    return os.environ.get("CARDLING_STAGE") == "snapshot"


def excusable_frames():
    """How many frames caught mid-move the stage that the card plays on may show in one show."""
    return SNAPSHOT_EXCUSABLE if snapshot_stage() else LAYERED_EXCUSABLE


def packed(rgb):
    """H x W x 3 uint8 as H x W uint32 0xRRGGBB."""
    rgb = rgb.astype(np.uint32)
    return (rgb[..., 0] << 16) | (rgb[..., 1] << 8) | rgb[..., 2]


def unpacked(values):
    return np.stack([(values >> 16) & 0xFF, (values >> 8) & 0xFF, values & 0xFF], axis=-1).astype(np.uint8)


class WindowPlaces:
    """The places of the card's mapped top-level windows, read from the X server on a connection
    of its own: {window: (left, top, right, bottom)}."""

    def __init__(self):
        self.display = x_desktop.Display()
        self.classes = {}

    def __call__(self):
        places = {}
        for window in self.display.children():
            if window not in self.classes:
                self.classes[window] = self.display.describe(window)[1]
            if self.classes[window] != PROGRAM_CLASS:
                continue
            geometry = self.display.geometry(window)
            if geometry and geometry[4]:
                x, y, w, h = geometry[:4]
                places[window] = (x, y, x + w, y + h)
        return places


class Recorder:
    """Records the band (top, bottom) of the root window in a background thread into `path`, with
    the places of the card's windows just before and just after each grab."""

    def __init__(self, path, top, bottom, width):
        self.path, self.top, self.bottom, self.width = path, top, bottom, width
        self.times = []  # (start, end) of each frame's grab
        self.windows = []  # (places before, places after) of each frame's grab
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
        places = WindowPlaces()
        with open(self.path, "wb") as out:
            while self.running:
                started = time.time()
                before = places()
                screen = np.asarray(ImageGrab.grab(xdisplay=display).convert("RGB"))
                after = places()
                ended = time.time()
                out.write(packed(screen[self.top:self.bottom]).astype("<u4").tobytes())
                self.times.append((started, ended))
                self.windows.append((before, after))
                time.sleep(max(0.0, started + FRAME_INTERVAL - time.time()))
        places.display.close()

    def stop(self):
        self.running = False
        self.thread.join()

    def frames(self):
        """(start, end, band, (card's window places before, after)) of every recorded frame."""
        size = (self.bottom - self.top) * self.width
        with open(self.path, "rb") as f:
            for (started, ended), windows in zip(self.times, self.windows):
                band = np.frombuffer(f.read(size * 4), "<u4").reshape(self.bottom - self.top, self.width)
                yield started, ended, band, windows

    def rate(self):
        """Frames a second over the recording."""
        if len(self.times) < 2:
            return 0.0
        return (len(self.times) - 1) / max(self.times[-1][0] - self.times[0][0], 1e-3)


def check_rate(recorder, fail):
    """Fails a recording too sparse to see what a person sees."""
    rate = recorder.rate()
    if rate < LEAST_FRAME_RATE:
        fail("recorded %.1f frames a second, fewer than %d" % (rate, LEAST_FRAME_RATE))


def judge_recording(recorder, judge, out_dir, fail, places=()):
    """Judges every recorded frame, the parts of the screen under a foreign window left out while
    `places` (its logged places) put it there, and fails what a person would see wrong."""
    frames = 0
    began = time.time()
    previous = None
    for started, ended, band, windows in recorder.frames():
        if judge.has_enough():
            print("judging stopped after %d faulty frames" % ENOUGH_FAULTY_FRAMES)
            break
        frames += 1
        foreign = places_during(places, started, ended)
        if previous is not None and (foreign, band.tobytes()) == previous:
            judge.repeat(started)
        else:
            previous = (foreign, band.tobytes())
            judge.judge(started, band, foreign, windows)
    judge.finish()
    save_faulty_frames(recorder, judge, out_dir)
    missing = judge.vanished_frames()
    hidden = sum(1 for _, kinds in judge.kinds if kinds is None)
    print("recorded %d frames (%.1f a second), judged %d in %.0f s: %d problems, %d frames excused, %d blinks; "
          "box missing from %d frames; %d frames with a foreign window or a moved picture over the band" % (
              len(recorder.times), recorder.rate(), frames, time.time() - began, len(judge.problems),
              len(judge.excused), len(judge.blinks), len(missing), hidden), flush=True)
    if len(recorder.times) < 100:
        fail("only %d frames recorded" % len(recorder.times))
    check_rate(recorder, fail)
    report_faults(judge, recorder.began, fail)
    for t in missing:
        fail("frame at %.2fs: the box vanished" % (t - recorder.began))


def save_faulty_frames(recorder, judge, out_dir, limit=5):
    """The first faulty and the first blinking frames, each with the frame before it and the card's
    window places around both grabs, as pictures of the band in `out_dir`."""
    wanted = sorted({t for t, _ in judge.problems})[:limit] + sorted({t for t, _ in judge.blinks})[:limit]
    before = None
    for started, _, band, windows in recorder.frames():
        if started in wanted and before is not None:
            name = os.path.join(out_dir, "frame-%05.2f" % (started - recorder.began))
            Image.fromarray(unpacked(band)).save(name + ".png")
            with open(name + ".txt", "w") as f:
                f.write("card's windows around the grab before: %s\nand around this one: %s\n" % (before[1], windows))
            Image.fromarray(unpacked(before[0])).save(name + "-before.png")
        before = (band, windows)


def report_faults(judge, began, fail):
    """Fails every faulty frame, also one that lasts a single grab: a person sees it; prints every
    excused one, and fails them all when there are more than the judge may excuse."""
    for t, text in judge.problems[:10]:
        fail("frame at %.2fs: %s" % (t - began, text))
    if len(judge.problems) > 10:
        fail("... and %d more frame problems" % (len(judge.problems) - 10))
    for t, text in judge.excused:
        print("excused frame at %.2fs: %s" % (t - began, text))
    if len(judge.excused) > judge.excusable:
        fail("%d frames excused for a stage window's move, more than %d" % (len(judge.excused), judge.excusable))
    for t, kind in judge.blinks:
        fail("frame at %.2fs: the %s blinked" % (t - began, kind))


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
    `live`, when given, tells the desktop of each frame instead (`shown(shot)` the number of the
    animation's picture a whole-screen shot shows, `desktop(number)` the desktop with it);
    `palette` the RGB colours sprites may show; `explain(shot, rect, desktop)` returns the sprite
    frames that draw exactly what `rect` of the whole-screen `shot` shows over the desktop numbered
    `desktop` (None on a still desktop), or None; `kind(frame)` names what a sprite frame shows
    (the box, the figure, the tag); `box_rect` is where the box stands (screen coordinates);
    `text_rects` are left out of the palette check (the message's text); `excusable` is how many
    frames caught mid-move by the X server a show may have."""

    def __init__(self, baseline, top, bottom, palette, explain, kind, box_rect, text_rects=(), excusable=0,
                 live=None):
        self.baseline, self.top, self.bottom, self.live = baseline, top, bottom, live
        self.desktop = packed(baseline[top:bottom])
        self.desktop_number = None
        self.allowed = np.zeros(1 << 24, bool)
        self.allowed[packed(np.array(palette, np.uint8).reshape(1, -1, 3))[0]] = True
        self.explain, self.kind, self.box_rect, self.excusable = explain, kind, box_rect, excusable
        self.text_mask = np.zeros(self.desktop.shape, bool)
        for x0, y0, x1, y1 in text_rects:
            self.text_mask[max(y0 - top, 0):max(y1 - top, 0), x0:x1] = True
        self.explained = {}
        self.problems = []  # (time, text)
        self.excused = []  # (time, what the X server showed) of frames caught amid a stage window's move
        self.blinks = []  # (time, kind)
        self.last_judged = None
        self.last_excused = None  # the faults of the frame judged last, when it was excused
        self.box_missing = []  # times of frames without the box
        self.box_seen = []  # times of frames with it
        self.seen = []  # (time, what `explain` found) of every patch explained
        self.kinds = []  # (time, kinds of sprites seen or None when a foreign window hid part of the band)
        self.previous = None  # (band, window places) of the frame before
        self.previous_desktop = None  # the desktop that frame was judged against

    def occlusion(self, rects):
        mask = np.zeros(self.desktop.shape, bool)
        for x0, y0, x1, y1 in rects:
            mask[max(y0 - self.top, 0):max(y1 - self.top, 0), max(x0, 0):max(x1, 0)] = True
        return mask

    def use_desktop(self, band):
        """On a live desktop: the desktop with the animation's picture this band shows."""
        if self.live is None:
            return
        number = self.live.shown(band, self.top)
        if number != self.desktop_number:
            self.desktop_number = number
            self.baseline = self.live.desktop(number)
            self.desktop = packed(self.baseline[self.top:self.bottom])

    def judge(self, t, band, foreign_rects, windows=({}, {})):
        self.last_judged = t
        self.use_desktop(band)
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
        kinds = self.judge_patches(t, band, diff, hidden, faults, wrong)
        self.last_excused = None
        move = self.moved_window(band, wrong, windows) if faults else None
        if move is not None:
            self.excused.append((t, "a stage window moved from %s to %s showed its previous picture (%s)"
                                 % (move[0], move[1], "; ".join(faults))))
            self.last_excused = faults
        else:
            self.problems += [(t, text) for text in faults]
        away = self.judge_box(t, diff, hidden, move is None, windows)
        # Under a foreign window, in a moved window's previous picture or while the box's window is
        # away, which sprites show is not known.
        self.kinds.append((t, kinds if not hidden.any() and move is None and not away else None))
        self.previous = (band, windows)
        self.previous_desktop = self.desktop

    def moved_window(self, band, wrong, windows):
        """The move (old place, new place) of the card's window whose previous picture, whole, shows
        at its new place (the part a grown window adds aside), every fault inside the new place, with
        nothing changed elsewhere but the place it left; None when there is none."""
        if self.previous is None or not self.excusable:
            return None
        before, (now_before, now_after) = self.previous[0], windows
        then_before, then_after = self.previous[1]
        height, width = band.shape
        changed = band != before
        for window in set(now_before) | set(now_after):
            olds = {then_before.get(window), then_after.get(window)} - {None}
            news = {now_before.get(window), now_after.get(window)} - {None}
            for old in olds:
                for new in news - {old}:
                    # X keeps the top-left part both places share.
                    w = min(old[2] - old[0], new[2] - new[0])
                    h = min(old[3] - old[1], new[3] - new[1])
                    dx, dy = old[0] - new[0], old[1] - new[1]
                    x0, y0 = max(new[0], 0, -dx), max(new[1] - self.top, 0, -dy)
                    x1 = min(new[0] + w, width, width - dx)
                    y1 = min(new[1] + h - self.top, height, height - dy)
                    if x0 >= x1 or y0 >= y1:
                        continue
                    # A window that grew: X shows the old picture at its new corner and leaves
                    # the rest of the new place as it finds it until the new picture comes.
                    inside = self.occlusion([new])
                    left = self.occlusion([old])
                    if (wrong & ~inside).any() or (changed & ~inside & ~left).any():
                        continue
                    # The sprites' pixels of the previous picture exactly; where it held the
                    # desktop, that desktop (a snapshot window's picture of it) or the desktop
                    # now (what a layered window's key colour shows).
                    carried = before[y0 + dy:y1 + dy, x0 + dx:x1 + dx]
                    sprite = carried != self.previous_desktop[y0 + dy:y1 + dy, x0 + dx:x1 + dx]
                    shown = band[y0:y1, x0:x1]
                    if ((shown == carried) | (~sprite & (shown == self.desktop[y0:y1, x0:x1]))).all():
                        return old, new
        return None

    def has_enough(self):
        """Whether so many frames were faulty that judging more tells nothing new."""
        return len({t for t, _ in self.problems}) >= ENOUGH_FAULTY_FRAMES

    def repeat(self, t):
        """A frame like the one before it: the same verdict; a picture excused as caught mid-move
        that lasts for two grabs is a fault."""
        if self.last_box is not None:
            self.last_box.append(t)
        self.kinds.append((t, self.kinds[-1][1]))
        if self.last_excused is not None:
            self.problems += [(t, "%s, for two grabs" % text) for text in self.last_excused]
        self.problems += [(t, text) for when, text in self.problems if when == self.last_judged]

    def finish(self):
        """After the last frame: a sprite seen in the frames before and after a frame must be in it."""
        for (_, before), (t, kinds), (_, after) in zip(self.kinds, self.kinds[1:], self.kinds[2:]):
            if before is None or kinds is None or after is None:
                continue
            for kind in sorted((before & after) - kinds):
                self.blinks.append((t, kind))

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
        """Each run of columns that differs from the desktop must be sprite frames drawn exactly;
        returns the kinds of sprites seen."""
        kinds = set()
        columns = diff.any(axis=0)
        if not columns.any():
            return kinds
        edges = np.flatnonzero(np.diff(np.concatenate(([0], columns.astype(np.int8), [0]))))
        shot = None
        for x0, x1 in zip(edges[::2], edges[1::2]):
            rows = np.flatnonzero(diff[:, x0:x1].any(axis=1))
            y0, y1 = rows[0], rows[-1] + 1
            if hidden[max(y0 - 1, 0):y1 + 1, max(x0 - 1, 0):x1 + 1].any():
                continue  # partly under a foreign window: only the pixel checks hold there
            rect = (int(x0), int(y0) + self.top, int(x1), int(y1) + self.top)
            # Only a patch over the animation depends on its picture.
            number = self.desktop_number if self.live and meets(rect, self.live.rect()) else None
            key = (rect, number, band[y0:y1, x0:x1].tobytes())
            if key not in self.explained:
                if shot is None:
                    shot = self.baseline.copy()
                    shot[self.top:self.bottom] = unpacked(band)
                self.explained[key] = self.explain(shot, rect, number)[0]
            if not self.explained[key]:
                faults.append("%s shows something no sprite frame explains (a trail?)" % (rect,))
                wrong[y0:y1, x0:x1] |= diff[y0:y1, x0:x1]
            else:
                self.seen.append((t, self.explained[key]))
                kinds |= {self.kind(frame) for frame, _, _ in self.explained[key]}
        return kinds

    def judge_box(self, t, diff, hidden, known, windows):
        """Notes whether the box shows, unless a foreign window covers it or the frame shows a moved
        window's previous picture (`known` False); a frame without the box while the card's window
        that held it is away is excused. True for such a frame."""
        x0, y0, x1, y1 = self.box_rect
        self.last_box = None
        if not known or hidden[y0 - self.top:y1 - self.top, x0:x1].mean() > 0.2:
            return False
        missing = diff[y0 - self.top:y1 - self.top, x0:x1].sum() < (x1 - x0) * (y1 - y0) // 10
        away = self.window_left_box(windows) if missing else None
        if away is not None:
            self.excused.append((t, "the box's window moved from %s to %s: no box on the screen" % away))
            return True
        self.last_box = self.box_missing if missing else self.box_seen
        self.last_box.append(t)
        return False

    def window_left_box(self, windows):
        """The move (old place, new place or None when hidden) of the card's window that covered
        the box around the grab before and does not around this one, no other window of the card
        covering it then; None when there is none."""
        if self.previous is None or not self.excusable:
            return None
        x0, y0, x1, y1 = self.box_rect

        def covers(place):
            return place is not None and place[0] <= x0 and place[1] <= y0 and place[2] >= x1 and place[3] >= y1

        for then in self.previous[1]:
            for window, old in then.items():
                if not covers(old):
                    continue
                for now in windows:
                    if not any(covers(place) for place in now.values()):
                        return old, now.get(window)
        return None

    def vanished_frames(self):
        """Frames without the box between its first and last sighting."""
        if not self.box_seen:
            return []
        return [t for t in self.box_missing if self.box_seen[0] < t < self.box_seen[-1]]
