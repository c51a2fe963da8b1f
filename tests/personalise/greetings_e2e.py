#!/usr/bin/python3
"""Greetings in many scripts, written by the personaliser into copies of the
card, greet right when the copies run.

Each greeting of the table goes through the personaliser into a copy of the
card; the copy is started under Wine and its tag must show exactly the
picture tag_probe.exe draws for the same text (fed to the probe as UTF-8,
whatever form the copy stores), so a glyph missing, replaced or misplaced
fails it. A copy holding Windows-1252 bytes without the mark, as every copy
made by earlier cards does, must show its text as before, also under a
system code page other than Windows-1252. A greeting over the card's limit
is refused and writes nothing.

The tag shows about 27 s into the show, so the copies run on several rigs at
once (scripts/wine-rig on a small screen of its own, each with its own
Wine prefix and wineserver), a few copies one after another on each.

Usage (outside any rig; it starts its own):
  greetings_e2e.py --tool cardling-personalise --card cardling.exe --probe tag_probe.exe
                   --rig scripts/wine-rig --out DIR [--rigs N]
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stage"))

UTF8_MARK = b"\xef\xbb\xbf"
LIMIT = 255
# Big enough for the tag (260 x 170 at 96 DPI) above the box at the bottom
# centre; a small screen keeps every grab of it cheap.
SCREEN = "640x480"
# The tag shows about 27 s after the start; copies on the other rigs and a
# loaded machine slow the show.
TAG_TIMEOUT = 150


def units(text):
    """The length of `text` as the card counts it, in UTF-16 units (its line
    breaks are CR LF already)."""
    return len(text.encode("utf-16-le")) // 2


def exactly(count, words):
    """`words` repeated and cut to `count` units, never inside a surrogate
    pair (full stops fill what a cut pair leaves)."""
    text = ""
    while True:
        for char in words:
            if units(text + char) > count:
                return text + "." * (count - units(text))
            text += char


FULL = exactly(LIMIT, "Noël Рождество 圣诞快乐 שלום 😀 ")
# Name, greeting, and the personaliser's --encoding for it: utf-8 for text
# (stored in Windows-1252 when it fits, else as UTF-8 behind the mark), or
# cp1252 for the raw bytes of a copy as earlier cards wrote them.
GREETINGS = [
    ("ascii", "Merry Christmas and a happy New Year!", "utf-8"),
    ("windows-1252", "Bonne année ! Un café à 2 € pour Noël", "utf-8"),
    ("cyrillic", "С Рождеством и Новым годом!", "utf-8"),
    ("greek", "Καλά Χριστούγεννα και ευτυχισμένο το νέο έτος!", "utf-8"),
    ("polish", "Wesołych Świąt i szczęśliwego Nowego Roku!", "utf-8"),
    ("chinese", "圣诞快乐，新年快乐！", "utf-8"),
    ("japanese", "メリークリスマス！よいお年をお迎えください。今年もお世話になりました。", "utf-8"),
    ("hebrew", "חג מולד שמח ושנה טובה!", "utf-8"),
    ("beyond-the-bmp", "Smile 😀 it is Christmas", "utf-8"),
    ("two-lines", "С Рождеством!\r\nJoyeux Noël", "utf-8"),
    ("255-units", FULL, "utf-8"),
    ("made-before", "Grüße und Küsse €", "cp1252"),
]
OVER = FULL + "!"
# Copies stored in Windows-1252 run where the system's code page is another
# one (Wine's 1251 in a Russian locale): they must read the same there.
LOCALES = {"windows-1252": "ru_RU.UTF-8", "made-before": "ru_RU.UTF-8"}


def write_copy(tool, card, out, greeting, form, name):
    """Writes the copy `name`.exe with `greeting`; returns the personaliser's
    finished process."""
    message = os.path.join(out, name + ".txt")
    with open(message, "wb") as f:
        f.write(greeting.encode(form))
    copy = os.path.join(out, name + ".exe")
    if os.path.exists(copy):
        os.remove(copy)
    return subprocess.run([tool, "--encoding", form, card, copy, "--message-file", message], capture_output=True)


def stored(tool, copy):
    """The greeting's bytes as `copy` stores them."""
    printed = subprocess.run([tool, "--encoding", "cp1252", "--print-message", copy], capture_output=True, check=True)
    return printed.stdout[:-1] if printed.stdout.endswith(b"\n") else printed.stdout


def make_copies(args):
    """Writes every copy and the probe's text for each; checks the forms
    stored and the refusal over the limit. Returns the failures."""
    failures = []
    assert units(FULL) == LIMIT and units(OVER) == LIMIT + 1
    for name, greeting, form in GREETINGS:
        written = write_copy(args.tool, args.card, args.out, greeting, form, name)
        if written.returncode != 0:
            failures.append(f"{name}: the personaliser failed: {written.stderr!r}")
            continue
        try:
            expected = greeting.encode("cp1252")
        except UnicodeEncodeError:
            expected = UTF8_MARK + greeting.encode("utf-8")
        held = stored(args.tool, os.path.join(args.out, name + ".exe"))
        if held != expected:
            failures.append(f"{name}: stored {held!r}, expected {expected!r}")
        # The probe reads the text behind the mark whatever the copy holds,
        # so the copy's Windows-1252 bytes are read by the card alone.
        with open(os.path.join(args.out, name + ".probe.txt"), "wb") as f:
            f.write(UTF8_MARK + greeting.encode("utf-8"))
    refused = write_copy(args.tool, args.card, args.out, OVER, "utf-8", "over")
    if (refused.returncode != 2 or b"256 UTF-16 units" not in refused.stderr
            or os.path.exists(os.path.join(args.out, "over.exe"))):
        failures.append(f"over the limit: exit {refused.returncode}, {refused.stderr!r}, expected a refusal")
    else:
        print(f"over the limit: refused, nothing written ({refused.stderr.decode().strip()})")
    return failures


def run_rigs(args, names):
    """Starts one rig per share of `names`, each running this script's
    --show on its share; returns the failures."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("CARDLING_RIG")}
    wine_dir = os.environ.get("CARDLING_WINE_DIR",
                              os.path.join(os.path.dirname(os.path.abspath(args.rig)), "..", "build", "wine"))
    rigs = []
    for index in range(args.rigs):
        share = names[index::args.rigs]
        if not share:
            continue
        # A prefix of its own for each rig: the wineserver keeps one screen.
        rig_env = dict(env, CARDLING_WINE_DIR=os.path.join(wine_dir, f"greetings-{index}"))
        log = open(os.path.join(args.out, f"rig{index}.log"), "w")
        rigs.append((index, log, subprocess.Popen(
            [args.rig, "--screen", SCREEN, sys.executable, os.path.abspath(__file__), "--show", "--probe",
             args.probe, "--out", args.out] + share, env=rig_env, stdin=subprocess.DEVNULL, stdout=log,
            stderr=subprocess.STDOUT)))
    failures = []
    for index, log, rig in rigs:
        code = rig.wait()
        log.close()
        with open(log.name) as f:
            sys.stdout.write(f.read())
        if code != 0:
            failures.append(f"rig {index} ended with {code}")
    return failures


def show(args):
    """Inside a rig: starts each named copy in turn and waits for its tag."""
    from PIL import Image
    from tag_match import wait_for_tag
    ok = True
    for name in args.names:
        start = time.monotonic()
        prefix = os.path.join(args.out, name + ".probe")
        subprocess.run(["wine", args.probe, prefix + ".txt", prefix], check=True, stdin=subprocess.DEVNULL)
        env = dict(os.environ, LC_ALL=LOCALES[name]) if name in LOCALES else None
        card = subprocess.Popen(["wine", os.path.join(args.out, name + ".exe")], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            match, shot = wait_for_tag([prefix + "0.bmp", prefix + "1.bmp"], TAG_TIMEOUT, step=1.0)
        finally:
            # The show has nothing left to check.
            card.kill()
            card.wait()
        Image.fromarray(shot).save(os.path.join(args.out, name + ".png"))
        took = time.monotonic() - start
        if match is None or match.mismatched:
            print(f"FAIL: {name}: the tag is not the one expected after {took:.0f} s (best place: {match})",
                  flush=True)
            ok = False
        else:
            where = f" (in {LOCALES[name]})" if name in LOCALES else ""
            print(f"{name}{where}: the tag shows exactly as expected at {match.x},{match.y} after {took:.0f} s",
                  flush=True)
    return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool")
    parser.add_argument("--card")
    parser.add_argument("--probe", required=True)
    parser.add_argument("--rig")
    parser.add_argument("--out", required=True)
    # Two copies a rig: about 65 s in all with the prefixes made, 90 s when
    # each rig makes its own first (the first run of a build).
    parser.add_argument("--rigs", type=int, default=6)
    parser.add_argument("--show", action="store_true", help="inside a rig: show the named copies")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    args.out = os.path.abspath(args.out)
    if args.show:
        return show(args)
    start = time.monotonic()
    os.makedirs(args.out, exist_ok=True)
    failures = make_copies(args)
    if not failures:
        failures = run_rigs(args, [name for name, _, _ in GREETINGS])
    print(f"{len(GREETINGS)} copies on {args.rigs} rigs in {time.monotonic() - start:.0f} s")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
