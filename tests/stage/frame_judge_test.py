#!/usr/bin/python3
"""The frame judge's verdicts on small made-up frames: what it excuses, how
few, and what it never excuses."""
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frame_judge  # noqa: E402

WIDTH, HEIGHT = 40, 20
SPRITE = 4  # a red square
RED = (255, 0, 0)
WINDOW = (8, 4, 8 + 12, 4 + 12)  # the stage window around the sprite, at rest


class Sprite:
    kind = "figure"


def desktop():
    rng = np.random.default_rng(7)
    return rng.integers(0, 200, (HEIGHT, WIDTH, 3), dtype=np.uint8)


def explain(shot, rect, number):
    """The red square, when `rect` shows exactly one."""
    x0, y0, x1, y1 = rect
    if (x1 - x0, y1 - y0) == (SPRITE, SPRITE) and (shot[y0:y1, x0:x1] == RED).all():
        return [(Sprite(), x0, y0)], 0
    return None, 0


def frame(baseline, sprite_at=None):
    """The screen with the sprite at `sprite_at` (x, y), packed."""
    shot = baseline.copy()
    if sprite_at:
        x, y = sprite_at
        shot[y:y + SPRITE, x:x + SPRITE] = RED
    return frame_judge.packed(shot)


def moved_picture(band, old, new):
    """What X shows the moment a window moves from `old` to `new`: its old picture at its new place,
    the desktop where it was."""
    moved = frame_judge.packed(desktop())
    w, h = old[2] - old[0], old[3] - old[1]
    moved[new[1]:new[1] + h, new[0]:new[0] + w] = band[old[1]:old[3], old[0]:old[2]]
    return moved


def shifted(rect, dx):
    return rect[0] + dx, rect[1], rect[2] + dx, rect[3]


class FrameJudgeTest(unittest.TestCase):
    def judge(self, excusable=3):
        return frame_judge.FrameJudge(desktop(), 0, HEIGHT, [RED], explain, lambda f: f.kind, (30, 0, 40, 4),
                                      excusable=excusable)

    def play(self, judge, frames):
        """Judges (band, window places) in order, a frame every 25 ms; a band equal to the one
        before is a repeat."""
        previous = None
        for n, (band, windows) in enumerate(frames):
            if previous is not None and np.array_equal(band, previous):
                judge.repeat(n * 0.025)
            else:
                judge.judge(n * 0.025, band, [], windows)
            previous = band
        judge.finish()
        failures = []
        frame_judge.report_faults(judge, 0, failures.append)
        return failures

    def walk(self, moves):
        """Frames of the sprite's window at rest, then moved by each of `moves` (dx), each move caught
        by a grab before its new picture (when the move says so) and then drawn."""
        baseline = desktop()
        at = (12, 8)
        rect = WINDOW
        frames = [(frame(baseline, at), ({1: rect}, {1: rect}))]
        for dx, caught in moves:
            new = shifted(rect, dx)
            if caught:
                frames.append((moved_picture(frames[-1][0], rect, new), ({1: new}, {1: new})))
            at, rect = (at[0] + dx, at[1]), new
            frames.append((frame(baseline, at), ({1: rect}, {1: rect})))
        return frames

    def test_a_clean_walk_passes(self):
        judge = self.judge()
        self.assertEqual(self.play(judge, self.walk([(4, False)] * 4)), [])
        self.assertEqual(judge.excused, [])

    def test_a_window_caught_mid_move_is_excused_and_counted(self):
        judge = self.judge()
        self.assertEqual(self.play(judge, self.walk([(4, True), (4, False), (4, True)])), [])
        self.assertEqual(len(judge.excused), 2)

    def test_more_than_three_are_a_failure(self):
        judge = self.judge()
        failures = self.play(judge, self.walk([(4, True)] * 4))
        self.assertEqual(len(judge.excused), 4)
        self.assertTrue(any("more than 3" in f for f in failures), failures)

    def test_nothing_is_excused_where_nothing_needs_excusing(self):
        judge = self.judge(excusable=0)
        failures = self.play(judge, self.walk([(4, True)]))
        self.assertEqual(judge.excused, [])
        self.assertTrue(any("frame at 0.03s" in f for f in failures), failures)

    def test_a_grown_window_caught_with_its_old_picture_at_its_new_corner_is_excused(self):
        baseline = desktop()
        rest = frame(baseline, (12, 8))
        grown = (WINDOW[0] - 4, WINDOW[1], WINDOW[2], WINDOW[3])
        caught = moved_picture(rest, WINDOW, grown)
        # The part the window added (on the right, past its old picture) shows what X left there.
        x = grown[0] + (WINDOW[2] - WINDOW[0])
        caught[WINDOW[1]:WINDOW[3], x:WINDOW[2]] = frame_judge.packed(baseline)[WINDOW[1]:WINDOW[3], x - 4:WINDOW[2] - 4]
        frames = [(rest, ({1: WINDOW}, {1: WINDOW})), (caught, ({1: grown}, {1: grown})),
                  (rest, ({1: grown}, {1: grown}))]
        judge = self.judge()
        self.assertEqual(self.play(judge, frames), [])
        self.assertEqual(len(judge.excused), 1)

    def test_a_move_no_window_made_is_not_excused(self):
        frames = self.walk([(4, True)])
        band, windows = frames[1]
        frames[1] = (band, frames[0][1])  # the window did not move
        self.assertTrue(self.play(self.judge(), frames))

    def test_a_change_beside_the_moved_window_is_not_excused(self):
        frames = self.walk([(4, True)])
        band = frames[1][0].copy()
        band[12:12 + SPRITE, 32:32 + SPRITE] = frame_judge.packed(np.array([[RED]], np.uint8))[0, 0]
        frames[1] = (band, frames[1][1])  # another sprite came up in the same frame
        judge = self.judge()
        self.assertTrue(self.play(judge, frames))
        self.assertEqual(judge.excused, [])

    def test_an_old_picture_that_stays_for_two_grabs_fails(self):
        frames = self.walk([(4, True)])
        frames.insert(2, frames[1])
        failures = self.play(self.judge(), frames)
        self.assertTrue(any("two grabs" in f for f in failures), failures)

    def test_a_sprite_missing_for_one_frame_blinks(self):
        baseline = desktop()
        rest = ({1: WINDOW}, {1: WINDOW})
        frames = [(frame(baseline, (12, 8)), rest), (frame(baseline), rest), (frame(baseline, (12, 8)), rest)]
        failures = self.play(self.judge(), frames)
        self.assertTrue(any("figure blinked" in f for f in failures), failures)

    def test_the_box_missing_while_its_window_is_away_is_excused(self):
        baseline = desktop()
        box = (12, 8, 12 + SPRITE, 8 + SPRITE)
        rest = ({1: WINDOW}, {1: WINDOW})
        moved_off = {1: (-20, -20, -8, -8)}
        for away, fails in [((moved_off, moved_off), False), (({}, {}), False), (rest, True)]:
            judge = frame_judge.FrameJudge(desktop(), 0, HEIGHT, [RED], explain, lambda f: f.kind, box)
            judge.excusable = 3
            frames = [(frame(baseline, box[:2]), rest), (frame(baseline), away), (frame(baseline, box[:2]), rest)]
            failures = self.play(judge, frames) + ["vanished"] * len(judge.vanished_frames())
            self.assertEqual(bool(failures), fails, (away, failures))
            self.assertEqual(len(judge.excused), 0 if fails else 1)

    def test_a_recording_below_twenty_frames_a_second_fails(self):
        for interval, fails in [(1 / 19, True), (1 / 21, False)]:
            recorder = frame_judge.Recorder(os.devnull, 0, HEIGHT, WIDTH)
            recorder.times = [(n * interval, n * interval + 0.01) for n in range(100)]
            failures = []
            frame_judge.check_rate(recorder, failures.append)
            self.assertEqual(bool(failures), fails, (interval, failures))


if __name__ == "__main__":
    unittest.main()
