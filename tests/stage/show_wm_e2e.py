#!/usr/bin/python3
"""The desktop show under a window manager (scripts/wine-rig --wm, or
--compositor for one that composes the desktop), end to end.

The same show, live desktop, recording and frame judge as show_e2e.py, with
the captioned window dragged by the window manager's title bar across the
sprites and away.
A window manager moves the window's frame itself and Wine learns the new place
only when the drag ends, so the window's own log of its places says nothing
about the drag: here the frame's places (the X window and the frame extents
the window manager declares around it) are read from the X server as they
change, and the whole frame is left out of the judgement while it is there.
Every other pixel must be the desktop or the sprites in every recorded frame:
a piece of the dragged window left behind a tick after it has gone fails.

Usage (inside scripts/wine-rig --wm or --compositor):
  show_wm_e2e.py --card cardling.exe --backdrop show_backdrop.exe --out DIR
"""
import argparse
import contextlib
import ctypes
import os
import re
import subprocess
import sys
import time

import show_e2e
from show_driver import failures, wait_for

# A window manager's frame of a Wine window stays within the window's Win32
# rectangle: the log of places starts where the window was made.
FRAME_WINDOW = re.compile(r'^\s*(0x[0-9a-f]+) "Backdrop": \("show_backdrop\.exe" "show_backdrop\.exe"\)\s+'
                          r'\d+x\d+[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)')
POLL_INTERVAL = 0.002
# Across the box and back, held by the title bar above the sprites: the stage
# windows stay above every managed window, so a title bar under a sprite
# can't be taken.
DRAGS = [(8.0, (760, 200)), (17.0, (420, 560)), (18.5, (760, 200))]


class X11:
    """The few Xlib calls that read a window's place, on a connection of its own."""

    def __init__(self):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                   ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        self.lib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + [
            ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(os.environ["DISPLAY"].encode())
        self.root = self.lib.XDefaultRootWindow(self.display)

    def place(self, window):
        """(left, top, width, height) of the window on the screen."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.lib.XTranslateCoordinates(self.display, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                       ctypes.byref(child))
        root, gx, gy = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        self.lib.XGetGeometry(self.display, window, ctypes.byref(root), ctypes.byref(gx), ctypes.byref(gy),
                              ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth))
        return x.value, y.value, w.value, h.value

    def close(self):
        self.lib.XCloseDisplay(self.display)


def dragged_window():
    """The X window of the captioned backdrop: the one inside the dragged window's first place."""
    x0, y0, w, h = show_e2e.DRAG_WINDOW
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        m = FRAME_WINDOW.match(line)
        if m and x0 <= int(m.group(2)) < x0 + w and y0 <= int(m.group(3)) < y0 + h:
            return int(m.group(1), 16)
    return None


def track(window, extents, place_log):
    """Writes the window's whole frame, (time, left, top, right, bottom), into `place_log` every
    time it changes, until stopped."""
    left, right, top, bottom = extents
    x11 = X11()
    last = None
    with open(place_log, "w") as log:
        while True:
            x, y, w, h = x11.place(window)
            frame = (x - left, y - top, x + w + right, y + h + bottom)
            if frame != last:
                log.write("%.4f %d %d %d %d\n" % ((time.time(),) + frame))
                log.flush()
                last = frame
            time.sleep(POLL_INTERVAL)


@contextlib.contextmanager
def tracked(window, place_log):
    """The X window's whole frame tracked into `place_log` while the block runs, by a process of
    its own: the recorder's and the judge's threads would hold this one's polls back."""
    extents = show_e2e.frame_extents(hex(window))
    if not extents[2]:
        show_e2e.fail("the window manager gave window %s no title bar" % hex(window))
    tracker = subprocess.Popen([sys.executable, __file__, "--track", str(window), place_log] +
                               [str(v) for v in extents])
    try:
        wait_for(lambda: os.path.exists(place_log) and os.path.getsize(place_log), 5)
        yield
    finally:
        tracker.kill()
        tracker.wait()


@contextlib.contextmanager
def frame_places(place_log):
    """The captioned backdrop's frame tracked into `place_log` while the block runs."""
    window = wait_for(dragged_window, 10)
    if window is None:
        show_e2e.fail("the dragged window has no X window")
        yield
        return
    with tracked(window, place_log):
        yield


def main():
    if sys.argv[1:2] == ["--track"]:
        window, place_log, *extents = sys.argv[2:]
        track(int(window), [int(v) for v in extents], place_log)
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("--card", required=True)
    parser.add_argument("--backdrop", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if not subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                          text=True).stdout.count("window id"):
        print("no window manager on this display: run inside scripts/wine-rig --wm")
        return 1
    show_e2e.DRAGS = DRAGS
    show_e2e.desktop_run(args, frame_places)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("show under a window manager passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
