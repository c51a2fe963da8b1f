// Other windows changing over and under the stage windows. The window system
// need not tell the program when another program's window moves, opens or
// closes near a stage window (Wine 8 reports only the creation of other
// programs' windows to a WinEvent hook, and composes everything in X), yet
// the stage window's picture of the desktop behind it is then stale. Once a
// tick the watch looks at the other top-level windows' places and at the
// pixels just outside each stage window, and has the stage windows that such
// a change meets recapture the desktop.
#pragma once

#include <windows.h>

#include <vector>

class Stage;
class StageWindow;

struct WindowPlace {
    HWND window;
    RECT rect;
    bool operator==(const WindowPlace& other) const;
};

// Reads the one-pixel ring just outside a rectangle from the screen, as its
// four sides, into a bitmap kept from read to read: making a bitmap and a DC
// costs as much as reading a side.
class RingReader {
public:
    RingReader() = default;
    ~RingReader();
    RingReader(const RingReader&) = delete;
    RingReader& operator=(const RingReader&) = delete;

    // The ring's pixels: the row above, the row below, then the column on
    // either side, row by row. Empty if the bitmap can't be made.
    std::vector<DWORD> Read(HDC screen, const RECT& rect);

private:
    BOOL Fit(HDC screen, int width, int height);
    void Free();

    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ initial = nullptr;
    const DWORD* bits = nullptr;
    int width = 0;
    int height = 0;
};

class DesktopWatch {
public:
    // Before the tick moves anything: recaptures the stage windows that
    // another window's move, opening or closing has met since the last look,
    // or whose surrounding pixels changed since they were last read.
    void Look(Stage* stage);
    // After the tick: the pixels around the stage windows that took a new
    // place; those that kept theirs are read again at the next look.
    void Remember(Stage* stage);

private:
    struct Ring {
        HWND window;
        RECT rect;  // the stage window's rectangle; the ring lies just outside it
        std::vector<DWORD> pixels;
    };

    // The ring read around the window where it stands now; null if none.
    Ring* RingOf(const StageWindow* window);

    std::vector<WindowPlace> places;
    BOOL looked = FALSE;
    std::vector<Ring> rings;
    // Where the stage windows stood at the last look: their own moves and
    // hides since then change the pixels around the others.
    std::vector<RECT> stagePlaces;
    RingReader reader;
};
