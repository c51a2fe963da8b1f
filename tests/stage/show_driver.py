"""What the show's end-to-end scripts share to drive the card on the rig's
screen: the sheets' parts, failures collected as they are found, quiet
commands, one atomic grab of the screen, the screen's size, the wallpaper, and
waiting for a condition."""
import os
import re
import subprocess
import time

import numpy as np
from PIL import ImageGrab

TAG_SHEET = 204
BOX_SHEETS = (205, 202, 203)  # drawn where the box stands
FIGURE_SHEETS = (207, 206, 201)  # drawn wherever she walks

failures = []


def sprite_kind(frame):
    """What a sprite frame shows: the tag, the box (with her in it) or the figure."""
    if frame.sheet == TAG_SHEET:
        return "tag"
    return "box" if frame.sheet in BOX_SHEETS else "figure"


def fail(text):
    failures.append(text)
    print("FAIL:", text, flush=True)


def run_quiet(args):
    subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def grab():
    return np.asarray(ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB"))


def set_wallpaper(path):
    """Shows the picture on the root window and names it as the root's pixmap, from which a
    compositing window manager paints the desktop."""
    run_quiet(["hsetroot", "-full", path])


def screen_size():
    info = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True).stdout
    width = int(re.search(r"Width: (\d+)", info).group(1))
    height = int(re.search(r"Height: (\d+)", info).group(1))
    return width, height


def wait_for(predicate, timeout, step=0.02):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None
