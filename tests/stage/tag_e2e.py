#!/usr/bin/python3
"""The card's own greeting on the tag of the running card, under a system
code page other than Windows-1252.

Draws the tag the card should show with tag_probe.exe under the rig's own
locale, then starts the card in a Russian locale (Wine's code page 1251) and
watches the screen until that tag shows there exactly; fails when it has not
within the show's time. The greeting is stored as Windows-1252 bytes and must
read so whatever the system's code page.

Usage (inside scripts/wine-rig):
  tag_e2e.py --card cardling.exe --probe tag_probe.exe --message msgtext.bin --out DIR
"""
import argparse
import os
import subprocess
import sys

from PIL import Image

from tag_match import wait_for_tag

# The tag shows about 27 s after the start; a loaded machine needs more.
TAG_TIMEOUT = 120


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--card", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--message", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    prefix = os.path.join(args.out, "expected")
    subprocess.run(["wine", args.probe, args.message, prefix], check=True, stdin=subprocess.DEVNULL)

    russian = dict(os.environ, LC_ALL="ru_RU.UTF-8")
    log = open(os.path.join(args.out, "card.log"), "w")
    card = subprocess.Popen(["wine", args.card], env=russian, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=subprocess.STDOUT)
    try:
        match, shot = wait_for_tag([prefix + "0.bmp", prefix + "1.bmp"], TAG_TIMEOUT)
    finally:
        # The show has nothing left to check; the rig's prefix is the test's own.
        card.kill()
        card.wait()
    Image.fromarray(shot).save(os.path.join(args.out, "shot.png"))
    if match is None or match.mismatched:
        print(f"FAIL: the tag under code page 1251 is not the one expected (best place: {match})")
        return 1
    print(f"the tag under code page 1251 shows exactly as expected at {match.x},{match.y}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
