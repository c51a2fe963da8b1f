#include "stage/stage_window.h"

#include <stdlib.h>

#include <vector>

#include "gfx/bitmap_ops.h"
#include "gfx/gdi_objects.h"
#include "gfx/palette.h"
#include "stage/cast_entry.h"
#include "stage/sprite.h"
#include "stage/stage.h"

namespace {

const char kStageClass[] = "GXsprite";
constexpr int kIconId = 100;
// A recapture reads the uncovered desktop until two reads in a row agree,
// this far apart, for at most this long.
constexpr DWORD kSettleStepMs = 4;
constexpr DWORD kSettleLimitMs = 40;

int Width(const RECT& r) {
    return r.right - r.left;
}

int Height(const RECT& r) {
    return r.bottom - r.top;
}

int SignedX(LPARAM lParam) {
    return static_cast<short>(LOWORD(lParam));
}

int SignedY(LPARAM lParam) {
    return static_cast<short>(HIWORD(lParam));
}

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

// A window timer waits at least 10 ms (and a tick of the system clock on
// Windows); a pool timer keeps to the step, and its thread only posts.
VOID CALLBACK PostSettleStep(PVOID window, BOOLEAN) {
    PostMessageA(static_cast<HWND>(window), kSettleStepMessage, 0, 0);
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

MemberPicture PictureOf(const CastEntry* entry) {
    Sprite* sprite = entry->sprite;
    return {entry, sprite->image, sprite->frameBase + sprite->frameOffset, sprite->IsShown(), sprite->destRect};
}

}  // namespace

bool MemberPicture::operator==(const MemberPicture& other) const {
    return entry == other.entry && image == other.image && frame == other.frame && shown == other.shown &&
           EqualRect(&destRect, &other.destRect);
}

BOOL RegisterStageClass(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    // No redraw on a resize: a window cut down keeps the picture it shows.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = StageWindowProc;
    windowClass.cbWndExtra = sizeof(LONG_PTR);
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconId));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    windowClass.lpszClassName = kStageClass;
    return RegisterClassA(&windowClass) != 0;
}

StageWindow* CreateStageWindow(Stage* stage, int x, int y, int width, int height) {
    // Never activated, also not when the foreground window closes: the
    // sprites stand on the user's desktop, not in their way.
    HWND window = CreateWindowExA(WS_EX_NOACTIVATE, kStageClass, "", WS_POPUP, x, y, width, height, stage->host.window,
                                  nullptr, stage->host.instance, nullptr);
    if (!window)
        return nullptr;
    StageWindow* stageWindow = reinterpret_cast<StageWindow*>(GetWindowLongPtrA(window, 0));
    if (!stageWindow) {
        DestroyWindow(window);
        return nullptr;
    }
    stageWindow->stage = stage;
    return stageWindow;
}

StageWindow::StageWindow(HWND hwnd) : hwnd(hwnd) {
    GetWindowRect(hwnd, &rect);
    shownRect = rect;
}

StageWindow::~StageWindow() {
    // The window outlives this object until its owner goes; from now on its
    // messages take the default path instead of reaching freed memory.
    SetWindowLongPtrA(hwnd, 0, 0);
    StopSettleSteps();
    free(members);
    DeleteObject(backBuffer);
}

void StageWindow::ClearMembers() {
    memberCount = 0;
}

void StageWindow::AddMember(CastEntry* entry) {
    if (memberCount == memberCapacity) {
        CastEntry** grown = static_cast<CastEntry**>(realloc(members, (memberCapacity + 1) * sizeof(CastEntry*)));
        if (!grown)
            return;
        members = grown;
        ++memberCapacity;
    }
    members[memberCount++] = entry;
}

BOOL StageWindow::PictureChanged() const {
    if (backgroundChanged || memberCount != int(painted.size()))
        return TRUE;
    for (int i = 0; i < memberCount; ++i) {
        if (!(PictureOf(members[i]) == painted[i]))
            return TRUE;
    }
    return FALSE;
}

void StageWindow::RememberPicture() {
    painted.clear();
    for (int i = 0; i < memberCount; ++i)
        painted.push_back(PictureOf(members[i]));
    backgroundChanged = FALSE;
}

BOOL StageWindow::HasMember(const CastEntry* entry) const {
    for (int i = 0; i < memberCount; ++i) {
        if (members[i] == entry)
            return TRUE;
    }
    return FALSE;
}

BOOL StageWindow::HasShownMember() const {
    for (int i = 0; i < memberCount; ++i) {
        if (members[i]->IsShown())
            return TRUE;
    }
    return FALSE;
}

RECT StageWindow::GetMemberRect(const CastEntry* entry) const {
    return RectFromPacked(entry->GetPosition(), entry->GetSize());
}

void StageWindow::SetGroupRect(const RECT& group) {
    shownRect = rect;
    rect = group;
    for (int i = 0; i < memberCount; ++i) {
        RECT dest = GetMemberRect(members[i]);
        OffsetRect(&dest, -group.left, -group.top);
        RECT source = {0, 0, Width(dest), Height(dest)};
        members[i]->SetDrawRects(&source, &dest);
    }
}

void StageWindow::CaptureBackground() {
    if (desktop.bitmap && EqualRect(&rect, &shownRect) && EqualRect(&rect, &desktop.rect))
        return;
    HDC screen = GetDC(nullptr);
    desktop.MoveTo(screen, rect);
    ReleaseDC(nullptr, screen);
    // Cut down to a part at the same corner, the background shows what it did.
    if (!ShrunkInPlace())
        backgroundChanged = TRUE;
}

BOOL StageWindow::ShrunkInPlace() const {
    return IsWindowVisible(hwnd) && rect.left == shownRect.left && rect.top == shownRect.top &&
           rect.right <= shownRect.right && rect.bottom <= shownRect.bottom;
}

void StageWindow::CopyBackgroundFrom(const StageWindow* other) {
    if (other != this && desktop.TakeFrom(other->desktop))
        backgroundChanged = TRUE;
}

void StageWindow::Hide() {
    if (parked) {
        StopSettleSteps();
        parked = FALSE;
    }
    if (!IsWindowVisible(hwnd))
        return;
    SetWindowPos(hwnd, nullptr, -1, -1, 1, 1, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
    rect = RECT{-1, -1, 0, 0};
    desktop.Forget();
}

void StageWindow::Present() {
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

void StageWindow::Shrink() {
    // What stays keeps its place on the screen and its picture: no paint.
    SetWindowPos(hwnd, nullptr, 0, 0, Width(rect), Height(rect),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    Wipe(shownRect);
}

void StageWindow::PaintSelf() {
    RECT pending = {};
    GetUpdateRect(hwnd, &pending, FALSE);
    if (IsRectEmpty(&pending))
        selfRefresh = TRUE;
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    selfRefresh = FALSE;
}

void StageWindow::MoveAndShow() {
    if (!IsWindowVisible(hwnd) && rect.left == shownRect.left && rect.top == shownRect.top)
        return;
    PlaceWithNewPicture(SWP_SHOWWINDOW);
    // Coming from off the screen, it uncovered nothing.
    BOOL shownOffScreen = shownRect.right <= 0 || shownRect.bottom <= 0 || shownRect.left >= stage->screenWidth ||
                          shownRect.top >= stage->screenHeight;
    if (shownOffScreen)
        return;
    RECT wipe;
    UnionRect(&wipe, &shownRect, &rect);
    Wipe(wipe);
}

void StageWindow::PlaceWithNewPicture(UINT showFlag) {
    // A window system may carry the old picture along with the move (X keeps
    // a window's content when it moves), which shows its desktop shifted
    // until the new picture arrives: compose that picture first, so that the
    // move, the paint and their handing to the screen follow each other at once.
    ComposePicture();
    SetWindowPos(hwnd, nullptr, rect.left, rect.top, Width(rect), Height(rect),
                 showFlag | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOZORDER | SWP_NOCOPYBITS);
    PaintSelf();
    composed = FALSE;
    HandPaintsToScreen();
}

void StageWindow::Wipe(const RECT& wipe) {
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

BOOL StageWindow::UncoveredShowsDesktop() const {
    if (!EqualRect(&desktop.previousRect, &shownRect))
        return FALSE;
    // Right after the move a busy X server may not have carried it out, nor
    // this thread's windows it uncovered repainted (they do as the thread
    // looks at its queue): a read that still shows the sprite is taken
    // again a little later, a few times, before the wipe is paid for.
    HDC screen = GetDC(nullptr);
    BOOL shows = desktop.PreviousShownAround(screen, rect);
    for (int retry = 0; !shows && retry < 3; ++retry) {
        Sleep(1);
        HandPaintsToScreen();
        shows = desktop.PreviousShownAround(screen, rect);
    }
    ReleaseDC(nullptr, screen);
    return shows;
}

void StageWindow::ShowDesktopLeftBehind(HWND host, const RECT& wipe) {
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

void StageWindow::Refresh() {
    Recapture();
}

void StageWindow::SetTopmost(BOOL flag) {
    if (!IsWindow(hwnd) || flag == topmost)
        return;
    topmost = flag;
    SetWindowPos(hwnd, flag ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void StageWindow::Recapture() {
    settleStart = GetTickCount();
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
    // The thread goes on with its work while the uncovered windows repaint;
    // a timer step later the desktop is read again.
    ReadUncoveredDesktop();
    if (!settleSteps)
        CreateTimerQueueTimer(&settleSteps, nullptr, PostSettleStep, hwnd, kSettleStepMs, kSettleStepMs,
                              WT_EXECUTEINTIMERTHREAD);
}

void StageWindow::ShowOnlyDesktop() {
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

void StageWindow::StopSettleSteps() {
    if (!settleSteps)
        return;
    DeleteTimerQueueTimer(nullptr, settleSteps, nullptr);
    settleSteps = nullptr;
}

void StageWindow::OnSettleStep() {
    // A step posted before the recapture ended finds nothing to do.
    if (!parked)
        return;
    if (!ReadUncoveredDesktop() && GetTickCount() - settleStart < kSettleLimitMs)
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

BOOL StageWindow::ReadUncoveredDesktop() {
    LetUncoveredWindowsRepaint(hwnd);
    HDC screen = GetDC(nullptr);
    desktop.MoveTo(screen, rect);
    GrabIntoBitmap(screen, desktop.bitmap, rect.left, rect.top);
    ReleaseDC(nullptr, screen);
    previousRead.swap(settleRead);
    ReadBitmapBits(desktop.bitmap, &settleRead);
    return settleRead == previousRead;
}

void StageWindow::OnPaint() {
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

void StageWindow::ComposePicture() {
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
        RECT whole = {0, 0, Width(rect), Height(rect)};
        DrawMembers(composition.get(), whole);
    }
    ReleaseDC(nullptr, screen);
    composed = TRUE;
}

void StageWindow::Paint(HDC hdc, const RECT& update) {
    RECT client;
    GetClientRect(hwnd, &client);
    if (!composed)
        ComposePicture();
    composed = FALSE;
    ++stage->counters.paints;
    MemoryDc picture(hdc, backBuffer);
    BitBlt(hdc, update.left, update.top, client.right - update.left, client.bottom - update.top, picture.get(),
           update.left, update.top, SRCCOPY);
    RememberPicture();
}

void StageWindow::DrawMembers(HDC dc, const RECT& update) {
    // Each sprite is clipped to its own rectangle; later members draw over earlier ones.
    HRGN clip = CreateRectRgn(0, 0, 1, 1);
    for (int i = 0; i < memberCount; ++i) {
        RECT r = GetMemberRect(members[i]);
        OffsetRect(&r, -rect.left, -rect.top);
        SetRectRgn(clip, r.left, r.top, r.right, r.bottom);
        SelectClipRgn(dc, clip);
        members[i]->Draw(dc, &update);
    }
    DeleteObject(clip);
}

CastEntry* StageWindow::HitTest(int x, int y) const {
    POINT point = {x, y};
    for (int i = memberCount - 1; i >= 0; --i) {
        RECT r = GetMemberRect(members[i]);
        OffsetRect(&r, -rect.left, -rect.top);
        if (PtInRect(&r, point))
            return members[i];
    }
    return nullptr;
}

void StageWindow::OnRightButtonDown(int x, int y) {
    if (CastEntry* hit = HitTest(x, y))
        stage->OnSpriteRightClick(hit->sprite);
}

void StageWindow::OnInput(UINT message, WPARAM wParam, LPARAM lParam) {
    if (Sprite* capture = stage->GetCaptureSprite()) {
        capture->OnMouse(hwnd, message, wParam, lParam);
        return;
    }
    if (CastEntry* hit = HitTest(SignedX(lParam), SignedY(lParam)))
        hit->OnMouse(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK StageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(new StageWindow(window)));
        return 0;
    }
    if (message == WM_WINDOWPOSCHANGING)
        return 0;
    // A click on a sprite leaves the focus with the user's program.
    if (message == WM_MOUSEACTIVATE)
        return MA_NOACTIVATE;
    StageWindow* self = reinterpret_cast<StageWindow*>(GetWindowLongPtrA(window, 0));
    // Without its object (not yet made, or its stage gone) the window still
    // never closes: it goes with the host window.
    if (!self || !self->stage)
        return message == WM_CLOSE ? 0 : DefWindowProcA(window, message, wParam, lParam);

    switch (message) {
    case WM_DESTROY:
        return 0;
    case WM_PAINT:
        self->OnPaint();
        return 0;
    case kSettleStepMessage:
        self->OnSettleStep();
        return 0;
    case WM_RBUTTONDOWN:
    case WM_CLOSE:
        // Closing a stage window is a right click at the point given, and
        // never destroys it.
        self->OnRightButtonDown(SignedX(lParam), SignedY(lParam));
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
        self->OnInput(message, wParam, lParam);
        return 0;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
        return AnswerPaletteMessage(window, message, wParam, FALSE);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
