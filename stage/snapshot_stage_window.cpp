#include "stage/snapshot_stage_window.h"

#include <mmsystem.h>

#include "gfx/bitmap_ops.h"
#include "gfx/gdi_objects.h"
#include "gfx/palette.h"
#include "stage/stage.h"

namespace {

// A recapture reads the uncovered desktop until two reads in a row agree,
// this far apart, for at most this long.
constexpr DWORD kSettleStepMs = 4;
constexpr double kSettleLimitMs = 40;

int Width(const RECT& r) {
    return r.right - r.left;
}

int Height(const RECT& r) {
    return r.bottom - r.top;
}

// Windows keeps time in ticks of its clock, 15.6 ms unless a program asks
// for finer ones: a 1 ms sleep or a 4 ms pool timer would then last a whole
// tick, and a recapture's wait several times what it should. The clock runs
// at 1 ms only for the length of such a wait (it costs the whole system
// power while it does). Wine's timers keep to the millisecond regardless.
class FineClock {
public:
    FineClock() { timeBeginPeriod(1); }
    ~FineClock() { timeEndPeriod(1); }
    FineClock(const FineClock&) = delete;
    FineClock& operator=(const FineClock&) = delete;
};

BOOL CALLBACK UpdateOtherWindowsProc(HWND window, LPARAM recapturing) {
    // Another thread's window would be sent its paint and waited for, and a
    // program that hangs would hang the card: those repaint by themselves
    // while the recapture waits.
    if (window != reinterpret_cast<HWND>(recapturing) &&
        GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
        UpdateWindow(window);
    return TRUE;
}

// Window systems that compose the screen apart from the program (Wine over
// X, a compositing desktop) take what a window painted to the screen only
// when its thread next looks at its queue; Wine waits for that even longer
// while the program is busy. Looking without taking a message hands every
// painted window to the screen now.
void HandPaintsToScreen() {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
}

// Wine hands drawing to X on one connection and window moves on another,
// and a busy X server may carry out a later move first. A read from the
// screen returns only once everything drawn before it is on the screen.
void WaitUntilDrawn(HDC screen) {
    GetPixel(screen, 0, 0);
}

// Under Wine, asking where the pointer is goes to X over the connection
// that moves the thread's windows, and X answers only once it has carried
// out every move before (Wine asks X when the pointer has lain still for a
// moment, and answers from its own records while it moves).
void WaitUntilMoved() {
    POINT pointer;
    GetCursorPos(&pointer);
}

// A window timer waits at least 10 ms (and a tick of the system clock on
// Windows); a pool timer keeps to the step, and its thread only posts.
VOID CALLBACK PostSettleStep(PVOID window, BOOLEAN) {
    PostMessageA(static_cast<HWND>(window), kStageStepMessage, 0, 0);
}

// Makes the thread's other top-level windows repaint now and shows the result.
void LetUncoveredWindowsRepaint(HWND self) {
    EnumWindows(UpdateOtherWindowsProc, reinterpret_cast<LPARAM>(self));
    HandPaintsToScreen();
}

double MillisecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

SnapshotStageWindow::SnapshotStageWindow(HWND hwnd) : StageWindow(hwnd) {}

SnapshotStageWindow::~SnapshotStageWindow() {
    StopSettleSteps();
    DeleteObject(backBuffer);
}

BOOL SnapshotStageWindow::PictureChanged() const {
    return backgroundChanged || MembersChanged();
}

void SnapshotStageWindow::CaptureBackground() {
    if (desktop.bitmap && EqualRect(&rect, &shownRect) && EqualRect(&rect, &desktop.rect))
        return;
    HDC screen = GetDC(nullptr);
    desktop.MoveTo(screen, rect);
    ReleaseDC(nullptr, screen);
    // Cut down to a part at the same corner, the background shows what it did.
    if (!ShrunkInPlace())
        backgroundChanged = TRUE;
}

BOOL SnapshotStageWindow::OffScreen(const RECT& place) const {
    return place.right <= 0 || place.bottom <= 0 || place.left >= stage->screenWidth ||
           place.top >= stage->screenHeight;
}

BOOL SnapshotStageWindow::ShrunkInPlace() const {
    return IsWindowVisible(hwnd) && rect.left == shownRect.left && rect.top == shownRect.top &&
           rect.right <= shownRect.right && rect.bottom <= shownRect.bottom;
}

void SnapshotStageWindow::CopyBackgroundFrom(const StageWindow* other) {
    // Every window of a stage is of the stage's kind.
    const auto* neighbour = static_cast<const SnapshotStageWindow*>(other);
    if (neighbour != this && desktop.TakeFrom(neighbour->desktop))
        backgroundChanged = TRUE;
}

void SnapshotStageWindow::Hide() {
    if (parked) {
        StopSettleSteps();
        parked = FALSE;
    }
    if (ParkHidden())
        desktop.Forget();
}

void SnapshotStageWindow::Present() {
    // A window off its place for a recapture shows its new place and picture
    // when the recapture ends.
    if (parked)
        return;
    if (!EqualRect(&rect, &shownRect) && ShrunkInPlace() && !PictureChanged())
        Shrink();
    else if (!EqualRect(&rect, &shownRect))
        MoveAndShow();
    else if (PictureChanged())
        PaintSelf();
}

void SnapshotStageWindow::Shrink() {
    // What stays keeps its place on the screen and its picture: no paint.
    SetWindowPos(hwnd, nullptr, 0, 0, Width(rect), Height(rect),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    Wipe(shownRect);
}

void SnapshotStageWindow::PaintSelf() {
    RECT pending = {};
    GetUpdateRect(hwnd, &pending, FALSE);
    if (IsRectEmpty(&pending))
        selfRefresh = TRUE;
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    selfRefresh = FALSE;
}

void SnapshotStageWindow::MoveAndShow() {
    if (StaysHidden())
        return;
    PlaceWithNewPicture(SWP_SHOWWINDOW);
    // Coming from off the screen, it uncovered nothing.
    if (OffScreen(shownRect))
        return;
    RECT wipe;
    UnionRect(&wipe, &shownRect, &rect);
    Wipe(wipe);
}

void SnapshotStageWindow::PlaceWithNewPicture(UINT showFlag) {
    // A window system may carry the old picture along with the move (X keeps
    // a window's content when it moves), which shows its desktop shifted
    // until the new picture arrives: compose that picture first, and draw it
    // straight into the window rather than through a paint message (each
    // call to the window system between the move and the picture's handing
    // to the screen is a chance for a busy system to show that).
    ComposePicture();
    // Something asked the window to repaint: the desktop behind it was
    // disturbed, and that paint takes it again.
    RECT pending = {};
    GetUpdateRect(hwnd, &pending, FALSE);
    RECT before;
    GetWindowRect(hwnd, &before);
    BOOL reveals =
        !IsWindowVisible(hwnd) || OffScreen(before) || Width(rect) > Width(before) || Height(rect) > Height(before);
    SetWindowPos(hwnd, nullptr, rect.left, rect.top, Width(rect), Height(rect),
                 showFlag | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER | SWP_NOCOPYBITS);
    // Wine hands a window's moves to X on one connection and its pictures on
    // another, and a busy X server may draw the picture first, at the old
    // size or on no screen at all: the part the window grew by, or all of a
    // window coming into view, would show what lay there until the window
    // repaints on X's word.
    if (reveals)
        WaitUntilMoved();
    if (IsRectEmpty(&pending)) {
        HDC dc = GetDC(hwnd);
        Paint(dc, ClientRect());
        ReleaseDC(hwnd, dc);
    } else {
        PaintSelf();
    }
    composed = FALSE;
    HandPaintsToScreen();
}

void SnapshotStageWindow::Wipe(const RECT& wipe) {
    // Where the window left, X shows the desktop again at once, and Wine
    // this process's windows; another program's window shows the sprite's
    // old picture until that program repaints (under a window manager, Wine
    // may not even know yet that a window lies there), and so may a window
    // system that repaints nothing a window moved with no redraw uncovers.
    // Only where the screen doesn't show the desktop that lay there does the
    // host window, shown below this one and moved away again, leave that
    // desktop and have everything under it repaint.
    if (UncoveredShowsDesktop())
        return;
    HWND host = stage->host.window;
    int wipeWidth = Width(wipe);
    int wipeHeight = Height(wipe);
    SetWindowPos(host, hwnd, wipe.left, wipe.top, wipeWidth, wipeHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ShowDesktopLeftBehind(host, wipe);
    MoveWindow(host, -1 - wipeWidth, -1 - wipeHeight, wipeWidth, wipeHeight, TRUE);
}

BOOL SnapshotStageWindow::UncoveredShowsDesktop() const {
    if (!EqualRect(&desktop.previousRect, &shownRect))
        return FALSE;
    // Right after the move a busy X server may not have carried it out, nor
    // this thread's windows it uncovered repainted (they do as the thread
    // looks at its queue): a read that still shows the sprite is taken
    // again a little later, a few times, before the wipe is paid for.
    HDC screen = GetDC(nullptr);
    BOOL shows = desktop.PreviousShownAround(screen, rect);
    if (!shows) {
        FineClock fine;
        for (int retry = 0; !shows && retry < 3; ++retry) {
            Sleep(1);
            HandPaintsToScreen();
            shows = desktop.PreviousShownAround(screen, rect);
        }
    }
    ReleaseDC(nullptr, screen);
    return shows;
}

void SnapshotStageWindow::ShowDesktopLeftBehind(HWND host, const RECT& wipe) {
    // X leaves the old picture on the screen where a window uncovers another
    // program's window until that program repaints, which under load can
    // take a recorded frame or more. Drawn into the host window (which shows
    // only where this window left), the desktop that lay there is what stays.
    if (!EqualRect(&desktop.previousRect, &shownRect))
        return;
    HDC hostDc = GetDC(host);
    {
        MemoryDc behind(hostDc, desktop.previous);
        BitBlt(hostDc, shownRect.left - wipe.left, shownRect.top - wipe.top, Width(shownRect), Height(shownRect),
               behind.get(), 0, 0, SRCCOPY);
    }
    ReleaseDC(host, hostDc);
    HandPaintsToScreen();
    // Drawn after the host window left, this would miss its place.
    HDC screen = GetDC(nullptr);
    WaitUntilDrawn(screen);
    ReleaseDC(nullptr, screen);
}

void SnapshotStageWindow::Refresh() {
    Recapture();
}

void SnapshotStageWindow::Recapture() {
    settleRead.clear();
    if (!parked) {
        parked = TRUE;
        QueryPerformanceCounter(&parkedAt);
        RECT windowRect;
        GetWindowRect(hwnd, &windowRect);
        int width = Width(windowRect);
        int height = Height(windowRect);
        // X leaves the window's last picture on another program's window it
        // uncovers until that program repaints: let that be the desktop.
        if (EqualRect(&desktop.rect, &windowRect))
            ShowOnlyDesktop();
        MoveWindow(hwnd, -1 - width, -1 - height, width, height, FALSE);
    }
    QueryPerformanceCounter(&settleStart);
    // The thread goes on with its work while the uncovered windows repaint;
    // a timer step later the desktop is read again.
    ReadUncoveredDesktop();
    if (!settleSteps) {
        // Steps 4 ms apart need the fine clock (see FineClock) while they run.
        timeBeginPeriod(1);
        if (!CreateTimerQueueTimer(&settleSteps, nullptr, PostSettleStep, hwnd, kSettleStepMs, kSettleStepMs,
                                   WT_EXECUTEINTIMERTHREAD)) {
            settleSteps = nullptr;
            timeEndPeriod(1);
        }
    }
}

void SnapshotStageWindow::ShowOnlyDesktop() {
    // Straight onto the screen, within the part of the window that shows:
    // what a window paints itself reaches the screen only when its thread
    // next waits with nothing to do, which a leaving window can't wait for.
    HDC windowDc = GetDC(hwnd);
    HRGN shown = CreateRectRgn(0, 0, 0, 0);
    BOOL haveShown = GetRandomRgn(windowDc, shown, SYSRGN) == 1;
    ReleaseDC(hwnd, windowDc);
    if (haveShown) {
        HDC screen = GetDC(nullptr);
        SelectClipRgn(screen, shown);
        {
            MemoryDc behind(screen, desktop.bitmap);
            BitBlt(screen, desktop.rect.left, desktop.rect.top, Width(desktop.rect), Height(desktop.rect), behind.get(),
                   0, 0, SRCCOPY);
        }
        SelectClipRgn(screen, nullptr);
        // Drawn after the window left, this would stay on the desktop and be
        // read back as it.
        WaitUntilDrawn(screen);
        ReleaseDC(nullptr, screen);
    }
    DeleteObject(shown);
}

void SnapshotStageWindow::StopSettleSteps() {
    if (!settleSteps)
        return;
    DeleteTimerQueueTimer(nullptr, settleSteps, nullptr);
    settleSteps = nullptr;
    timeEndPeriod(1);
}

void SnapshotStageWindow::OnStep() {
    // A step posted before the recapture ended finds nothing to do.
    if (!parked)
        return;
    if (!ReadUncoveredDesktop() && MillisecondsSince(settleStart) < kSettleLimitMs)
        return;
    StopSettleSteps();
    parked = FALSE;
    settleRead.clear();
    backgroundChanged = TRUE;
    // Back at its place with the new picture at once, as after a move.
    PlaceWithNewPicture(0);
    stage->counters.offScreenMs += MillisecondsSince(parkedAt);
    ++stage->counters.recaptures;
}

BOOL SnapshotStageWindow::ReadUncoveredDesktop() {
    LetUncoveredWindowsRepaint(hwnd);
    HDC screen = GetDC(nullptr);
    desktop.MoveTo(screen, rect);
    GrabIntoBitmap(screen, desktop.bitmap, rect.left, rect.top);
    ReleaseDC(nullptr, screen);
    previousRead.swap(settleRead);
    ReadBitmapBits(desktop.bitmap, &settleRead);
    return settleRead == previousRead;
}

void SnapshotStageWindow::OnPaint() {
    // A paint the program did not ask for means something disturbed the
    // desktop behind the window: take it again before drawing. Off its
    // place, the window shows nothing; it paints when it is back.
    if (!selfRefresh) {
        // Valid first: the recapture has the thread's other windows paint,
        // and one of them recapturing too would paint this one again.
        ValidateRect(hwnd, nullptr);
        Recapture();
    }
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(hwnd, &paint);
    if (!parked)
        Paint(hdc, paint.rcPaint);
    EndPaint(hwnd, &paint);
}

void SnapshotStageWindow::ComposePicture() {
    // Once for the whole picture: the blits below leave the palette alone.
    RealizeSharedPaletteInHost();
    HDC screen = GetDC(nullptr);
    int width = GetBitmapWidth(desktop.bitmap);
    int height = GetBitmapHeight(desktop.bitmap);
    if (GetBitmapWidth(backBuffer) != width || GetBitmapHeight(backBuffer) != height) {
        DeleteObject(backBuffer);
        backBuffer = CreateCompatibleBitmap(screen, width, height);
    }
    {
        MemoryDc composition(screen, backBuffer);
        MemoryDc behind(screen, desktop.bitmap);
        BitBlt(composition.get(), 0, 0, width, height, behind.get(), 0, 0, SRCCOPY);
        DrawMembers(composition.get(), FrameBlend::kKeyed);
    }
    ReleaseDC(nullptr, screen);
    composed = TRUE;
}

void SnapshotStageWindow::Paint(HDC hdc, const RECT& update) {
    if (!composed)
        ComposePicture();
    composed = FALSE;
    ++stage->counters.paints;
    RECT client = ClientRect();
    MemoryDc picture(hdc, backBuffer);
    BitBlt(hdc, update.left, update.top, client.right - update.left, client.bottom - update.top, picture.get(),
           update.left, update.top, SRCCOPY);
    RememberPicture();
    backgroundChanged = FALSE;
}

RECT SnapshotStageWindow::ClientRect() const {
    RECT client;
    GetClientRect(hwnd, &client);
    return client;
}
