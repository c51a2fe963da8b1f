// The desktop pixels behind one stage window, kept right as the window moves:
// what the snapshot already holds of its new rectangle is shifted into place
// and only the rest is read from the screen. Pure bitmap work: the screen is
// any DC the caller hands in.
#pragma once

#include <windows.h>

class DesktopSnapshot {
public:
    DesktopSnapshot() = default;
    ~DesktopSnapshot();
    DesktopSnapshot(const DesktopSnapshot&) = delete;
    DesktopSnapshot& operator=(const DesktopSnapshot&) = delete;

    // Makes the snapshot hold `target` (screen coordinates), reading from
    // `screen` only what it did not hold before.
    void MoveTo(HDC screen, const RECT& target);
    // Takes the part of this rectangle that `other` holds. Returns whether
    // there was any.
    BOOL TakeFrom(const DesktopSnapshot& other);
    // Whether `screen` shows the previous picture at its place, but for the
    // part inside `covered`.
    BOOL PreviousShownAround(HDC screen, const RECT& covered) const;
    // Holds nothing any more, as when its window is hidden.
    void Forget();

    HBITMAP bitmap = nullptr;  // the desktop pixels of `rect`
    RECT rect = {};
    // What the snapshot held before its latest move, until the next one.
    HBITMAP previous = nullptr;
    RECT previousRect = {};

private:
    void ReadStrip(HDC screen, int x, int y, int width, int height, int srcX, int srcY);
};
