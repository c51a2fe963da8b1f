"""A live desktop under the show: an X program (not one Wine knows) that plays
a few known pictures in a loop at 20 frames a second, and what the judge
needs to tell which of them a recorded frame shows.

Every pixel of each picture differs from the same pixel of every other, so a
piece of the animation that stands frozen behind a sprite, or lags, shows
pixels of another picture than the rest of it and fails the judge.

Run as a program it plays the pictures:
  live_desktop.py --play X Y WIDTH HEIGHT
"""
import subprocess
import sys

import numpy as np
from frame_judge import packed
from show_driver import grab, wait_for

import x_desktop  # noqa: E402 (frame_judge puts it on the path)

PICTURES = 5
INTERVAL_MS = 50


def pictures(width, height):
    """The animation's pictures (height x width x 3 uint8): a soft pattern that drifts to the right,
    and noise in the low bits; the green channel steps by 51 from one picture to the next."""
    rng = np.random.default_rng(2412)
    noise = rng.integers(0, 8, (height, width, 3), dtype=np.int32)
    y, x = np.mgrid[0:height, 0:width]
    shown = []
    for k in range(PICTURES):
        wave = ((x + 12 * k) // 24 + y // 24) % 4
        image = np.stack([120 + 30 * wave, (40 + 51 * k + 8 * wave) % 256, 200 - 20 * wave], axis=-1)
        shown.append(((image & ~7) | noise).astype(np.uint8))
    return shown


class LiveDesktop:
    """The desktop of every recorded frame: `baseline` (H x W x 3, the still desktop) with the
    animation's picture that the frame shows at `place` (x, y)."""

    def __init__(self, baseline, place, size):
        self.baseline, self.place = baseline, place
        self.pictures = pictures(*size)
        self.packed = [packed(picture) for picture in self.pictures]
        self.desktops = {}

    def rect(self):
        x, y = self.place
        h, w = self.pictures[0].shape[:2]
        return x, y, x + w, y + h

    def shown(self, band, top):
        """The number of the picture that most pixels of the animation's place show in `band`, rows
        from `top` of the screen packed as 0xRRGGBB (the animation lies within them)."""
        x0, y0, x1, y1 = self.rect()
        area = band[y0 - top:y1 - top, x0:x1]
        return int(np.argmax([(area == picture).sum() for picture in self.packed]))

    def whole_on_screen(self, timeout=10):
        """Waits until the screen shows one of the pictures whole; False when it never does."""
        x0, y0, x1, y1 = self.rect()

        def whole():
            band = packed(grab()[y0:y1])
            return (band[:, x0:x1] == self.packed[self.shown(band, y0)]).all()

        return bool(wait_for(whole, timeout))

    def desktop(self, number):
        """The whole desktop with picture `number` of the animation."""
        if number not in self.desktops:
            x0, y0, x1, y1 = self.rect()
            desktop = self.baseline.copy()
            desktop[y0:y1, x0:x1] = self.pictures[number]
            self.desktops[number] = desktop
        return self.desktops[number]


def keep_pictures(program_class):
    """Asks the X server to keep the pictures of a program's windows while they are covered, as a
    compositing desktop does for every window: on a bare X server, a window that a moving shaped
    window (a layered stage window) uncovers otherwise shows old pixels until its program has
    repainted, which is that program's doing, not the card's."""
    found = subprocess.run(["xdotool", "search", "--class", "^%s$" % program_class.replace(".", r"\.")],
                           capture_output=True, text=True).stdout.split()
    display = x_desktop.Display()
    for window in found:
        display.keep_contents(int(window))
    display.close()
    return len(found)


def start(baseline, rect):
    """Starts the animation at `rect` (x, y, width, height) of the screen; returns the process and
    the live desktop over `baseline`."""
    x, y, w, h = rect
    process = subprocess.Popen([sys.executable, __file__, "--play", str(x), str(y), str(w), str(h)],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return process, LiveDesktop(baseline, (x, y), (w, h))


def play(x, y, width, height):
    import tkinter

    window = tkinter.Tk()
    window.overrideredirect(True)
    window.geometry("%dx%d+%d+%d" % (width, height, x, y))
    images = []
    for picture in pictures(width, height):
        header = b"P6 %d %d 255\n" % (width, height)
        images.append(tkinter.PhotoImage(data=header + picture.tobytes(), format="ppm"))
    label = tkinter.Label(window, image=images[0], borderwidth=0, highlightthickness=0)
    label.pack()
    # See keep_pictures: without it, what a layered stage window uncovers
    # would show this window's grey background until it has repainted.
    window.update()
    display = x_desktop.Display()
    for shown_window in (int(window.wm_frame(), 16), window.winfo_id(), label.winfo_id()):
        display.keep_contents(shown_window)
    display.close()
    shown = [0]

    def step():
        shown[0] = (shown[0] + 1) % len(images)
        label.configure(image=images[shown[0]])
        window.after(INTERVAL_MS, step)

    window.after(INTERVAL_MS, step)
    window.mainloop()


if __name__ == "__main__":
    if sys.argv[1:2] != ["--play"] or len(sys.argv) != 6:
        sys.exit("usage: live_desktop.py --play X Y WIDTH HEIGHT")
    play(*(int(v) for v in sys.argv[2:]))
