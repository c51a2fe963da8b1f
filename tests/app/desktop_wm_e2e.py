#!/usr/bin/python3
"""The program on a desktop with a window manager, end to end.

Plays one whole show under `scripts/wine-rig --wm` while a watcher records
every client list, active window and framed window the window manager has;
clicks the gift box twice during the show and the tag at its end, then judges:
the hidden host window is never a client, no stage window is ever a client or
active, and the card window that opens is a client with a taskbar button, the
program's icon and the focus. Esc on the card must end the program with code 0.
While the card is open no stage window may be left mapped and the card's
picture must show whole on the screen, after a click on the tag and, in a
second run, after a right click on the box.

Usage: desktop_wm_e2e.py CARDLING_EXE   (inside scripts/wine-rig --wm)
"""
import os
import subprocess
import sys
import time
import unittest

import numpy
from PIL import Image, ImageGrab

import x_desktop

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "card"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stage"))
import card_end_to_end  # noqa: E402
from show_driver import wait_for  # noqa: E402

EXE = None
ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res", "cardling.ico")
HOST_TITLE = "Cardling"
CARD_TITLE = "Christmas Cardlings"
PROGRAM_CLASS = "cardling.exe"
BOX_SIZE = (120, 150)
TAG_SIZE = (260, 170)


def click(x, y, button):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)], capture_output=True)


def icon_images(items):
    """The images of a _NET_WM_ICON value by size, as RGBA arrays."""
    images = {}
    while len(items) >= 2:
        width, height = items[0], items[1]
        argb = numpy.array(items[2:2 + width * height], numpy.uint32).reshape(height, width)
        images[(width, height)] = numpy.stack([argb >> 16, argb >> 8, argb, argb >> 24], axis=2).astype(numpy.uint8)
        items = items[2 + width * height:]
    return images


def card_picture():
    return card_end_to_end.band_frames(card_end_to_end.fig_resource(EXE, 1200))[0]


def picture_shown_whole(window, picture):
    """Whether the screen, as one atomic grab, shows the card's picture whole
    inside the X window (outside its animated band)."""
    info = subprocess.run(["xdotool", "getwindowgeometry", str(window)], capture_output=True, text=True).stdout
    x, y = (int(v) for v in info.split("Position: ")[1].split()[0].split(","))
    shot = numpy.asarray(ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB"))
    left, top, right, bottom = card_end_to_end.BAND
    height, width = picture.shape[:2]
    # The place xdotool gives can be off by the window manager's frame, and
    # Wine may draw a border of its own inside the X window.
    for dy in range(-48, 48):
        for dx in range(-12, 12):
            shown = shot[max(y + dy, 0):y + dy + height, max(x + dx, 0):x + dx + width].copy()
            if shown.shape != picture.shape or not numpy.array_equal(shown[0], picture[0]):
                continue
            shown[top:bottom, left:right] = picture[top:bottom, left:right]
            return numpy.array_equal(shown, picture)
    return False


def program_icon(size):
    with Image.open(ICON) as image:
        image.size = size
        return numpy.asarray(image.convert("RGBA"))


class DesktopWithWindowManager(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = x_desktop.Display()
        cls.watcher = x_desktop.Watcher()
        cls.watcher.start()
        cls.process = subprocess.Popen(["wine", EXE], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        width = cls.display.property(cls.display.root, "_NET_DESKTOP_GEOMETRY")[0]
        height = cls.display.property(cls.display.root, "_NET_DESKTOP_GEOMETRY")[1]
        x0 = (width - BOX_SIZE[0]) // 2
        box = (x0, height - 190) + BOX_SIZE
        tag = (x0 - 70, height - 210) + TAG_SIZE
        cls.box, cls.tag, cls.box_clicks = box, tag, 0
        if cls.stage_window_at(tag, 20):
            # The box does nothing on a left click until the tag is out.
            for _ in range(2):
                click(box[0] + 60, box[1] + 120, 1)
                cls.box_clicks += 1
                time.sleep(1.0)
        cls.tag_seen = cls.stage_window_at(tag, 60, wider_than=BOX_SIZE[0])
        cls.card = None
        cls.card_state, cls.card_icon, cls.active_with_card, cls.over_card = [], [], [], None
        if cls.tag_seen:
            time.sleep(1.5)
            click(tag[0] + 97, tag[1] + 85, 1)
            cls.card = wait_for(cls.listed_card, 5)
        if cls.card:
            time.sleep(1.0)
            cls.card_state = cls.display.property(cls.card, "_NET_WM_STATE") or []
            cls.card_icon = cls.display.property(cls.card, "_NET_WM_ICON") or []
            cls.active_with_card = cls.display.windows("_NET_ACTIVE_WINDOW")
            cls.over_card = cls.look_at_card(cls.card)
        # The program's end is part of the run: its last moments are watched too.
        if cls.process.poll() is None:
            subprocess.run(["xdotool", "key", "Escape"], capture_output=True)
        try:
            cls.exit_code = cls.process.wait(10)
        except subprocess.TimeoutExpired:
            cls.process.kill()
            cls.process.wait()
            cls.exit_code = None
        time.sleep(0.5)
        cls.watcher.stop()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    @classmethod
    def look_at_card(cls, card):
        """The stage windows still mapped while the card is open, and whether its picture shows whole."""
        mapped = [w[3:7] for w in cls.display.top_level_windows() if w[1:3] == ("", PROGRAM_CLASS) and w[7]]
        return mapped, picture_shown_whole(card, card_picture())

    @classmethod
    def stage_window_at(cls, place, timeout, wider_than=0):
        """Whether a stage window shows at `place` within `timeout` seconds. The box's window has the
        tag's place from the start: the tag is out when what shows of it is wider than the box."""
        def showing(window):
            extent = cls.display.shape_extent(window)
            return extent is None or extent[2] > wider_than

        def shown():
            return any(w[1:3] == ("", PROGRAM_CLASS) and w[3:7] == place and w[7] and showing(w[0])
                       for w in cls.display.top_level_windows())
        return wait_for(shown, timeout)

    @classmethod
    def listed_card(cls):
        for window in cls.display.windows("_NET_CLIENT_LIST"):
            if cls.display.describe(window) == (CARD_TITLE, PROGRAM_CLASS):
                return window
        return None

    def seen(self, record, name):
        return sorted({"%s at %.1fs" % (hex(w), t) for t, w, n, c in record if (n, c) == (name, PROGRAM_CLASS)})

    def test_the_show_played_and_the_card_opened(self):
        self.assertEqual(self.box_clicks, 2, "the gift box never showed")
        self.assertTrue(self.tag_seen, "the tag never came out")
        self.assertIsNotNone(self.card, "no card window in the client list after the click on the tag")
        self.assertEqual(self.exit_code, 0, "Esc on the card did not end the program with code 0")

    def test_the_host_window_is_never_a_client(self):
        for what, record in [("listed", self.watcher.listed), ("framed", self.watcher.framed),
                             ("active", self.watcher.active)]:
            self.assertEqual(self.seen(record, HOST_TITLE), [], "the host window was %s" % what)

    def test_no_stage_window_is_ever_a_client_or_active(self):
        for what, record in [("listed", self.watcher.listed), ("framed", self.watcher.framed),
                             ("active", self.watcher.active)]:
            self.assertEqual(self.seen(record, ""), [], "a stage window was %s" % what)

    def test_nothing_of_the_show_stays_over_the_card(self):
        self.assertIsNotNone(self.card, "no card window")
        self.assertEqual(self.over_card, ([], True), "(stage windows mapped, card picture whole) after the tag click")

    def test_nothing_of_the_show_stays_over_the_card_after_a_right_click(self):
        process = subprocess.Popen(["wine", EXE], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            self.assertTrue(self.stage_window_at(self.tag, 20), "the gift box never showed")
            time.sleep(0.5)
            click(self.box[0] + 60, self.box[1] + 120, 3)
            card = wait_for(self.listed_card, 5)
            self.assertIsNotNone(card, "no card window after a right click on the box")
            time.sleep(1.0)
            self.assertEqual(self.look_at_card(card), ([], True), "(stage windows mapped, card picture whole)")
        finally:
            process.kill()
            process.wait()

    def test_the_card_has_a_taskbar_button_its_icon_and_the_focus(self):
        self.assertIsNotNone(self.card, "no card window")
        self.assertNotIn(self.display.atom("_NET_WM_STATE_SKIP_TASKBAR"), self.card_state)
        self.assertEqual(self.active_with_card, [self.card])
        icons = icon_images(self.card_icon)
        for size in [(16, 16), (32, 32)]:
            self.assertIn(size, icons, "no %dx%d icon" % size)
            numpy.testing.assert_array_equal(icons[size], program_icon(size), "the %dx%d icon" % size)


if __name__ == "__main__":
    EXE = sys.argv.pop(1)
    unittest.main(verbosity=2)
