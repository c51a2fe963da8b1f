#!/usr/bin/env python3
"""Finds the gift tag a card should show in a screenshot of the running card.

tag_probe.exe (built next to the stage tests) draws the tag's two pictures
with the card's own drawing code for a given greeting, magenta where the
desktop shows through. This finds either picture in a screenshot, comparing
every pixel that is not magenta, and reports where and how many differ:

    scripts/wine-rig wine tag_probe.exe message.bin probe
    ... start the card with that message, wait for the tag, take a shot ...
    tag_match.py shot.png probe0.bmp probe1.bmp

Prints `picture X Y mismatched` for the best place and exits 0 when no
pixel differs there (--tolerance N allows N), 1 otherwise. The probe must be
drawn on the same rig (depth and DPI) as the card, so its fonts and scale
are the card's. As a module: find_tag(shot, probes) -> Match or None, and
wait_for_tag(probes, timeout) to watch the rig's screen until the tag shows.
"""
import argparse
import os
import sys
import time
from collections import namedtuple

import numpy as np
from PIL import Image, ImageGrab

MAGENTA = (255, 0, 255)
Match = namedtuple("Match", "picture x y mismatched")


def load(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.uint8)


def find_tag(shot, probes, anchors=24):
    """The best place of any probe picture in `shot` (arrays or paths)."""
    shot = load(shot) if isinstance(shot, str) else shot
    best = None
    for index, probe in enumerate(probes):
        probe = load(probe) if isinstance(probe, str) else probe
        height, width = probe.shape[:2]
        if height > shot.shape[0] or width > shot.shape[1]:
            continue
        opaque = np.any(probe != MAGENTA, axis=2)
        ys, xs = np.nonzero(opaque)
        if len(ys) == 0:
            continue
        # Candidate places: where a spread of the tag's own pixels all match.
        room_y = shot.shape[0] - height + 1
        room_x = shot.shape[1] - width + 1
        candidates = np.ones((room_y, room_x), dtype=bool)
        for k in np.linspace(0, len(ys) - 1, min(anchors, len(ys))).astype(int):
            y, x = ys[k], xs[k]
            window = shot[y:y + room_y, x:x + room_x]
            candidates &= np.all(window == probe[y, x], axis=2)
            if not candidates.any():
                break
        for top, left in zip(*np.nonzero(candidates)):
            region = shot[top:top + height, left:left + width]
            mismatched = int(np.count_nonzero(np.any(region != probe, axis=2) & opaque))
            if best is None or mismatched < best.mismatched:
                best = Match(index, int(left), int(top), mismatched)
    return best


def wait_for_tag(probes, timeout, step=0.25):
    """Grabs the screen of $DISPLAY until a probe picture shows exactly;
    returns (Match, shot) then, or (best Match seen or None, last shot) when
    `timeout` seconds pass first."""
    probes = [load(p) if isinstance(p, str) else p for p in probes]
    deadline = time.monotonic() + timeout
    best, shot = None, None
    while True:
        shot = np.asarray(ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB"))
        match = find_tag(shot, probes)
        if match and (best is None or match.mismatched < best.mismatched):
            best = match
        if (match and match.mismatched == 0) or time.monotonic() > deadline:
            return (match if match and match.mismatched == 0 else best), shot
        time.sleep(step)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("shot")
    parser.add_argument("probes", nargs="+")
    parser.add_argument("--tolerance", type=int, default=0)
    args = parser.parse_args()
    match = find_tag(args.shot, args.probes)
    if match is None:
        print("no place of the tag matches its anchor pixels")
        return 1
    print(f"{match.picture} {match.x} {match.y} {match.mismatched}")
    return 0 if match.mismatched <= args.tolerance else 1


if __name__ == "__main__":
    sys.exit(main())
