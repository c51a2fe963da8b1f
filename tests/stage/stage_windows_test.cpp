// Stage windows on the rig's screen: what they show of the desktop, the wipe
// of the places sprites leave, recapture, and where input goes.
#include "tests/stage/stage_fixture.h"

#include <string>

#include "gfx/palette.h"

namespace {

// The part of the screen every test here plays in.
const RECT kArena = {100, 100, 700, 500};
// Colours every display has, also the 8-bit one with its static colours.
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);

int ArenaWidth() {
    return kArena.right - kArena.left;
}

int ArenaHeight() {
    return kArena.bottom - kArena.top;
}

void FillBitmap(HBITMAP bitmap, COLORREF colour) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 4096, 4096};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

// The drawn part of a block sprite at `where`, in arena coordinates.
RECT InkOf(const RECT& where) {
    RECT ink = where;
    InflateRect(&ink, -kBlockMargin, -kBlockMargin);
    OffsetRect(&ink, -kArena.left, -kArena.top);
    return ink;
}

// Another program's window (the show test's backdrop program), which can be
// frozen: it then repaints nothing, as a program that hangs.
class OtherProgram {
public:
    explicit OtherProgram(const RECT& where) {
        char path[MAX_PATH];
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        *strrchr(path, '\\') = 0;
        char command[MAX_PATH + 64];
        snprintf(command, sizeof command, "\"%s\\show_backdrop.exe\" %ld %ld %ld %ld", path, where.left, where.top,
                 where.right - where.left, where.bottom - where.top);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return;
        for (int i = 0; i < 100 && !window; ++i) {
            Sleep(50);
            window = FindWindowA("ShowBackdrop", nullptr);
        }
        // Shown and painted.
        Sleep(300);
    }
    ~OtherProgram() {
        if (!process.hProcess)
            return;
        ResumeThread(process.hThread);
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 5000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    void Freeze() { SuspendThread(process.hThread); }

    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
};

class StageWindows : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        backdrop = new Backdrop({150, 150, 400, 350});
        GrabScreen(&baseline, kArena.left, kArena.top);
    }
    void TearDown() override {
        StageTest::TearDown();
        delete backdrop;
    }

    // Pixels of the arena that differ from the desktop, outside the ink of
    // the given sprites; and checks that the ink shows each sprite's colour.
    int Trails(const std::vector<BlockSprite*>& sprites) {
        Canvas shot(ArenaWidth(), ArenaHeight());
        GrabScreen(&shot, kArena.left, kArena.top);
        std::vector<RECT> inks;
        for (BlockSprite* sprite : sprites) {
            RECT ink = InkOf(sprite->screenRect);
            EXPECT_EQ(shot.At(ink.left, ink.top), sprite->colour);
            EXPECT_EQ(shot.At(ink.right - 1, ink.bottom - 1), sprite->colour);
            inks.push_back(ink);
        }
        return CountChanged(shot, baseline, inks);
    }

    Backdrop* backdrop = nullptr;
    Canvas baseline{ArenaWidth(), ArenaHeight()};
};

// The same on the stage the card chooses by itself (the layered one on this
// display, the snapshot one at 8 bits a pixel) and on the snapshot stage.
class BothStages : public StageWindows, public testing::WithParamInterface<BOOL> {
protected:
    void SetUp() override {
        snapshotWanted = GetParam();
        StageWindows::SetUp();
    }
};

// The layered stage, which shows the desktop through the key colour.
class LayeredStageWindows : public StageWindows {
protected:
    void SetUp() override {
        snapshotWanted = FALSE;
        StageWindows::SetUp();
    }
};

// Sends a mouse message to the stage window that the point (on the screen)
// is over, the topmost first, as the window system would; false when no
// stage window is there. The layered stage gives each sprite its own window.
bool SendMouse(Stage* stage, UINT message, WPARAM wParam, int x, int y) {
    POINT point = {x, y};
    for (int i = stage->windowCount - 1; i >= 0; --i) {
        const StageWindow* window = stage->windows[i];
        if (!IsWindowVisible(window->hwnd) || !PtInRect(&window->rect, point))
            continue;
        SendMessageA(window->hwnd, message, wParam, MAKELPARAM(x - window->rect.left, y - window->rect.top));
        return true;
    }
    return false;
}

int ScreenBits() {
    HDC screen = GetDC(nullptr);
    int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return bits;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Stages, BothStages, testing::Values(FALSE, TRUE),
                         [](const auto& info) { return std::string(info.param ? "Snapshot" : "Chosen"); });

TEST_P(BothStages, SpriteStandsOnTheDesktopAndLeavesNoTrail) {
    BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
    BlockSprite* sprite = AddBlock(scene, {120, 200, 240, 350}, kRed);
    Recast();

    TickAndSettle();
    EXPECT_EQ(Trails({sprite}), 0) << "first show";
    TickAndSettle();
    EXPECT_EQ(Trails({sprite}), 0) << "standing";

    const POINT moves[] = {{8, 0}, {8, 0}, {-8, 3}, {40, -30}, {250, 80}, {-300, -150}};
    for (const POINT& move : moves) {
        OffsetRect(&sprite->screenRect, move.x, move.y);
        TickAndSettle();
        EXPECT_EQ(Trails({sprite}), 0) << "after a move by " << move.x << ", " << move.y;
    }

    sprite->Hide();
    TickAndSettle();
    EXPECT_EQ(Trails({}), 0) << "hidden";
}

TEST_P(BothStages, TwoSpritesCrossingLeaveNoTrail) {
    BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
    BlockSprite* left = AddBlock(scene, {110, 300, 210, 400}, kRed);
    BlockSprite* right = AddBlock(scene, {560, 300, 660, 400}, kGreen);
    Recast();
    TickAndSettle();

    for (int step = 0; step < 10; ++step) {
        OffsetRect(&left->screenRect, 40, -8);
        OffsetRect(&right->screenRect, -40, -8);
        TickAndSettle();
        // Where they overlap the later cast entry is drawn on top: leave it out.
        RECT overlap;
        std::vector<BlockSprite*> visible = {left, right};
        if (IntersectRect(&overlap, &left->screenRect, &right->screenRect))
            visible = {right};
        Canvas shot(ArenaWidth(), ArenaHeight());
        GrabScreen(&shot, kArena.left, kArena.top);
        std::vector<RECT> inks = {InkOf(left->screenRect), InkOf(right->screenRect)};
        EXPECT_EQ(CountChanged(shot, baseline, inks), 0) << "step " << step;
        RECT rightInk = InkOf(right->screenRect);
        EXPECT_EQ(shot.At(rightInk.left, rightInk.top), kGreen) << "step " << step;
    }
    left->Hide();
    right->Hide();
    TickAndSettle();
    EXPECT_EQ(Trails({}), 0);
}

TEST_F(StageWindows, UnchangedWindowReusesItsBackgroundUntilSomethingElseInvalidatesIt) {
    BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
    BlockSprite* sprite = AddBlock(scene, {200, 200, 300, 300}, kRed);
    Recast();
    TickAndSettle();
    TickAndSettle();
    ASSERT_EQ(Trails({sprite}), 0);
    ASSERT_EQ(stage->windowCount >= 1, true);
    SnapshotStageWindow* window = SnapshotWindow(stage->windows[0]);

    // Mark the background: nothing changed, so nothing is painted and the
    // mark stays unseen; a new frame is painted from the background alone.
    FillBitmap(window->desktop.bitmap, kGreen);
    TickAndSettle();
    Canvas shot(ArenaWidth(), ArenaHeight());
    GrabScreen(&shot, kArena.left, kArena.top);
    EXPECT_NE(shot.At(200 - kArena.left + 1, 200 - kArena.top + 1), kGreen);
    ++sprite->frameOffset;
    TickAndSettle();
    GrabScreen(&shot, kArena.left, kArena.top);
    EXPECT_EQ(shot.At(200 - kArena.left + 1, 200 - kArena.top + 1), kGreen);

    // Invalidated from outside, the window recaptures the desktop first.
    InvalidateRect(window->hwnd, nullptr, FALSE);
    TickAndSettle();
    EXPECT_EQ(Trails({sprite}), 0);
}

TEST_F(StageWindows, RefreshRecapturesTheDesktopBehind) {
    BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
    BlockSprite* sprite = AddBlock(scene, {200, 200, 300, 300}, kRed);
    Recast();
    TickAndSettle();
    SnapshotStageWindow* window = SnapshotWindow(stage->windows[0]);
    // What the window shows of the desktop is wrong now, on the screen too.
    FillBitmap(window->desktop.bitmap, kGreen);
    TickAndSettle();

    stage->RefreshWindowsMeeting(window->rect, RECT{});
    Settle();

    EXPECT_EQ(Trails({sprite}), 0);
}

// Foreground tracking: two sprites far apart, each window's background
// marked stale; a window shows the mark until it recaptures.
class ForegroundTracking : public StageWindows {
protected:
    void SetUp() override {
        StageWindows::SetUp();
        BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
        closeBy = AddBlock(scene, {420, 200, 500, 280}, kRed);
        farAway = AddBlock(scene, {600, 400, 680, 480}, kRed);
        Recast();
        TickAndSettle();
        TickAndSettle();
    }
    void MarkBothStale() {
        for (BlockSprite* sprite : {closeBy, farAway}) {
            FillBitmap(WindowOf(sprite)->desktop.bitmap, kGreen);
            ++sprite->frameOffset;
        }
        TickAndSettle();
        ASSERT_TRUE(ShowsMark(closeBy));
        ASSERT_TRUE(ShowsMark(farAway));
    }
    SnapshotStageWindow* WindowOf(BlockSprite* sprite) {
        for (int i = 0; i < stage->windowCount; ++i) {
            if (stage->windows[i]->hwnd == sprite->window)
                return SnapshotWindow(stage->windows[i]);
        }
        return nullptr;
    }
    bool ShowsMark(BlockSprite* sprite) {
        Canvas shot(ArenaWidth(), ArenaHeight());
        GrabScreen(&shot, kArena.left, kArena.top);
        return shot.At(sprite->screenRect.left - kArena.left + 1, sprite->screenRect.top - kArena.top + 1) == kGreen;
    }
    void TrackAndSettle() {
        stage->TrackForeground();
        Settle();
    }

    BlockSprite* closeBy = nullptr;
    BlockSprite* farAway = nullptr;
};

TEST_F(ForegroundTracking, TheFirstLookRecapturesWhatTheForegroundWindowMeets) {
    SetForegroundWindow(backdrop->hwnd);
    SetWindowPos(backdrop->hwnd, nullptr, 380, 180, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessages();
    MarkBothStale();
    TrackAndSettle();
    EXPECT_FALSE(ShowsMark(closeBy));
    EXPECT_TRUE(ShowsMark(farAway));
}

TEST_F(ForegroundTracking, AForeignWindowMovingRecapturesWhereItWasAndIs) {
    SetForegroundWindow(backdrop->hwnd);
    TrackAndSettle();
    MarkBothStale();
    // Away from both: nothing recaptures.
    SetWindowPos(backdrop->hwnd, nullptr, 150, 300, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    TrackAndSettle();
    EXPECT_TRUE(ShowsMark(closeBy));
    EXPECT_TRUE(ShowsMark(farAway));
    // Next to the closeBy sprite's window, then away again: it recaptures each time.
    SetWindowPos(backdrop->hwnd, nullptr, 380, 180, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    TrackAndSettle();
    EXPECT_FALSE(ShowsMark(closeBy));
    EXPECT_TRUE(ShowsMark(farAway));
    MarkBothStale();
    SetWindowPos(backdrop->hwnd, nullptr, 150, 300, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    TrackAndSettle();
    EXPECT_FALSE(ShowsMark(closeBy));
    EXPECT_TRUE(ShowsMark(farAway));
}

TEST_F(ForegroundTracking, TheProgramsOwnWindowsMovingAreIgnored) {
    HWND own = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 150, 300, 60, 60, app->hostWindow, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(own);
    TrackAndSettle();
    MarkBothStale();
    SetWindowPos(own, nullptr, 440, 230, 60, 60, SWP_NOZORDER | SWP_NOACTIVATE);
    TrackAndSettle();
    EXPECT_TRUE(ShowsMark(closeBy));
    DestroyWindow(own);
}

TEST_F(ForegroundTracking, TheForegroundPassingToTheProgramsOwnWindowRecapturesOnlyWhereTheOldOneWas) {
    SetWindowPos(backdrop->hwnd, nullptr, 150, 300, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    SetForegroundWindow(backdrop->hwnd);
    TrackAndSettle();
    MarkBothStale();
    // Over the closeBy sprite, but the stage paints its own windows: nothing
    // there needs the desktop read again.
    HWND own = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 440, 230, 60, 60, app->hostWindow, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(own);
    TrackAndSettle();
    EXPECT_TRUE(ShowsMark(closeBy));
    EXPECT_TRUE(ShowsMark(farAway));
    DestroyWindow(own);
}

namespace {

int paintsSeen = 0;

LRESULT CALLBACK CountPaints(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && reinterpret_cast<const CWPSTRUCT*>(lParam)->message == WM_PAINT)
        ++paintsSeen;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

TEST_F(ForegroundTracking, WindowsDisturbedTogetherRecaptureOnceEach) {
    // Something uncovered both at once: each paint recaptures, and a
    // recapture has the thread's other windows paint first.
    MarkBothStale();
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, CountPaints, nullptr, GetCurrentThreadId());
    paintsSeen = 0;
    InvalidateRect(closeBy->window, nullptr, FALSE);
    InvalidateRect(farAway->window, nullptr, FALSE);
    UpdateWindow(closeBy->window);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(paintsSeen, 2);
    Settle();
    EXPECT_FALSE(ShowsMark(closeBy));
    EXPECT_FALSE(ShowsMark(farAway));
}

// The watch on other windows and on the pixels around the stage windows:
// the same two sprites, with the foreground on a window of its own far away
// (the foreground window's moves are the foreground tracking's).
class DesktopWatching : public ForegroundTracking {
protected:
    void SetUp() override {
        ForegroundTracking::SetUp();
        elsewhere = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 110, 440, 20, 20, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
        SetForegroundWindow(elsewhere);
        TrackAndSettle();
        TickAndSettle();
    }
    void TearDown() override {
        DestroyWindow(elsewhere);
        ForegroundTracking::TearDown();
    }
    void LookAndSettle() {
        stage->watch->Look(stage);
        Settle();
    }

    HWND elsewhere = nullptr;
};

TEST_F(DesktopWatching, AWindowMovingInTheBackgroundRecapturesWhatItMet) {
    MarkBothStale();
    SetWindowPos(backdrop->hwnd, nullptr, 380, 180, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessages();
    LookAndSettle();
    EXPECT_FALSE(ShowsMark(closeBy));
    EXPECT_TRUE(ShowsMark(farAway));
}

TEST_F(DesktopWatching, PixelsChangingJustOutsideAWindowRecaptureIt) {
    // What a program the window system doesn't list (an X program under
    // Wine) shows only in pixels: here drawn straight onto the screen.
    MarkBothStale();
    HDC screen = GetDC(nullptr);
    RECT strip = {590, 420, 600, 460};
    HBRUSH brush = CreateSolidBrush(kGreen);
    FillRect(screen, &strip, brush);
    DeleteObject(brush);
    ReleaseDC(nullptr, screen);
    LookAndSettle();
    EXPECT_TRUE(ShowsMark(closeBy));
    EXPECT_FALSE(ShowsMark(farAway));
    RedrawWindow(nullptr, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    Settle();
}

// A block drawn to the edges of its rectangle: its window shows in the
// pixels around a window beside it.
class EdgeToEdgeSprite : public BlockSprite {
public:
    using BlockSprite::BlockSprite;
    void Draw(HDC hdc, const RECT*, FrameBlend) override {
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(hdc, &destRect, brush);
        DeleteObject(brush);
    }
};

TEST_F(DesktopWatching, TheStagesOwnWindowMovingNextToAnotherIsIgnored) {
    BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
    auto* beside = new EdgeToEdgeSprite(scene, RECT{150, 420, 190, 480}, kRed);
    scene->AddSprite(beside);
    Recast();
    TickAndSettle();
    MarkBothStale();
    // Right beside the farAway sprite's window, over the pixels around it.
    beside->screenRect = {560, 400, 600, 480};
    TickAndSettle();
    LookAndSettle();
    EXPECT_TRUE(ShowsMark(farAway));
}

TEST_P(BothStages, RightClickWhereSpritesOverlapFinishesTheLaterCastEntrysScene) {
    BlockScene* first = static_cast<BlockScene*>(stage->performers[0]->scene);
    BlockScene* second = UseBlockScene(1);
    AddBlock(first, {200, 200, 300, 300}, kRed);
    AddBlock(second, {250, 250, 350, 350}, kGreen);
    Recast();
    TickAndSettle();
    ASSERT_TRUE(IsWindowVisible(stage->windows[0]->hwnd));

    ASSERT_TRUE(SendMouse(stage, WM_RBUTTONDOWN, MK_RBUTTON, 260, 260));
    EXPECT_EQ(first->finishCount, 0);
    EXPECT_EQ(second->finishCount, 1);

    ASSERT_TRUE(SendMouse(stage, WM_RBUTTONDOWN, MK_RBUTTON, 210, 210));
    EXPECT_EQ(first->finishCount, 1);

    // Finished scenes hide their sprites: the next tick takes the windows away.
    TickAndSettle();
    for (int i = 0; i < stage->windowCount; ++i)
        EXPECT_FALSE(IsWindowVisible(stage->windows[i]->hwnd));
    EXPECT_EQ(Trails({}), 0);
}

TEST_F(StageWindows, CloseIsARightClickAtTheTopLeftAndKeepsTheWindow) {
    BlockScene* first = static_cast<BlockScene*>(stage->performers[0]->scene);
    BlockScene* second = UseBlockScene(1);
    // Diagonal neighbours: the group's top-left pixel belongs to neither.
    AddBlock(first, {300, 200, 400, 300}, kRed);
    AddBlock(second, {200, 290, 310, 390}, kGreen);
    Recast();
    TickAndSettle();
    HWND hwnd = stage->windows[0]->hwnd;

    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(first->finishCount + second->finishCount, 0);
    EXPECT_TRUE(IsWindow(hwnd));

    SendMessageA(hwnd, WM_CLOSE, 0, MAKELPARAM(150, 20));
    EXPECT_EQ(first->finishCount, 1);
    EXPECT_TRUE(IsWindow(hwnd));
}

TEST_P(BothStages, InputGoesToTheSpriteUnderThePointerOrToTheCaptureSprite) {
    BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
    BlockSprite* under = AddBlock(scene, {200, 200, 300, 300}, kRed);
    BlockSprite* over = AddBlock(scene, {250, 250, 350, 350}, kGreen);
    Recast();
    TickAndSettle();

    ASSERT_TRUE(SendMouse(stage, WM_LBUTTONDOWN, MK_LBUTTON, 260, 260));
    ASSERT_TRUE(SendMouse(stage, WM_LBUTTONUP, 0, 220, 220));
    // Over neither sprite: inside the snapshot stage's shared window, outside
    // every window of the layered stage.
    SendMouse(stage, WM_MOUSEMOVE, 0, 340, 210);
    EXPECT_EQ(over->messages, std::vector<UINT>{WM_LBUTTONDOWN});
    EXPECT_EQ(under->messages, std::vector<UINT>{WM_LBUTTONUP});

    // With a capture sprite, whatever window the input reaches hands it on.
    scene->captureSprite = under;
    ASSERT_TRUE(SendMouse(stage, WM_MOUSEMOVE, 0, 340, 340));
    ASSERT_TRUE(SendMouse(stage, WM_LBUTTONDBLCLK, 0, 340, 340));
    SendMessageA(stage->windows[stage->windowCount - 1]->hwnd, WM_KEYDOWN, 'M', 0);
    EXPECT_EQ(under->messages, (std::vector<UINT>{WM_LBUTTONUP, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, WM_KEYDOWN}));
    EXPECT_EQ(over->messages.size(), 1u);
}

TEST_F(StageWindows, WindowTakesPixelsUnderAnotherStageWindowFromItsBackground) {
    BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
    AddBlock(scene, {200, 200, 300, 300}, kRed);
    Recast();
    TickAndSettle();
    StageWindow* shown = stage->windows[0];
    SnapshotStageWindow* other = SnapshotWindow(stage->GetWindowAt(1));
    ASSERT_NE(other, nullptr);

    // The other window is given a place half over the shown one's.
    other->SetGroupRect({250, 180, 350, 280});
    other->CaptureBackground();
    other->CopyBackgroundFrom(shown);

    // Its background holds the desktop there, not the red of the sprite.
    Canvas desktop(100, 100);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, other->desktop.bitmap);
    BitBlt(desktop.dc, 0, 0, 100, 100, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    GdiFlush();
    for (int y = 0; y < 100; y += 7) {
        for (int x = 0; x < 100; x += 7)
            ASSERT_EQ(desktop.At(x, y), baseline.At(250 - kArena.left + x, 180 - kArena.top + y)) << x << ", " << y;
    }
}

using StagePerformers = StageTest;

TEST_F(StagePerformers, ToggleTopmostTwiceLeavesWindowsNotTopmost) {
    StageWindow* early = stage->GetWindowAt(0);
    PerformerCallback(stage->performers[0], 3, nullptr);
    EXPECT_TRUE(GetWindowLongA(early->hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // A window made after the toggle waits for the next one.
    StageWindow* late = stage->GetWindowAt(1);
    EXPECT_FALSE(GetWindowLongA(late->hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);

    PerformerCallback(stage->performers[0], 3, nullptr);
    EXPECT_FALSE(GetWindowLongA(early->hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongA(late->hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(stage->topmost);
}

TEST_F(StagePerformers, CallbackIgnoresUnknownEventsAndSprites) {
    BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
    BlockSprite stranger(scene, {10, 10, 20, 20}, kRed);
    EXPECT_EQ(PerformerCallback(stage->performers[0], 1, &stranger), 0);
    EXPECT_EQ(PerformerCallback(stage->performers[0], 0, nullptr), 0);
    EXPECT_EQ(PerformerCallback(stage->performers[0], 4, &stranger), 0);
    stage->OnSpriteRightClick(&stranger);
    EXPECT_EQ(scene->finishCount, 0);
}

TEST_F(StagePerformers, PlayMusicEventStartsTheDefaultTune) {
    ASSERT_EQ(app->musicFile[0], '\0');
    PerformerCallback(stage->performers[0], 2, nullptr);
    EXPECT_NE(app->musicFile[0], '\0');
    app->StopMusic();
}

TEST_F(StagePerformers, StageMadeByTheApplicationCastsTheGreetingSprites) {
    // A fresh stage of its own, as the Application makes it.
    Stage fresh(app->stage->host);
    ASSERT_EQ(fresh.performerCount, 1);
    ASSERT_EQ(fresh.castCount, 2);
    EXPECT_EQ(fresh.cast[0]->sprite, fresh.performers[0]->GetSprite(0));
    EXPECT_EQ(fresh.cast[1]->sprite, fresh.performers[0]->GetSprite(1));
    EXPECT_EQ(fresh.cast[0]->performer, fresh.performers[0]);

    fresh.RemovePerformer(0);
    EXPECT_EQ(fresh.performerCount, 0);
    EXPECT_EQ(fresh.performers, nullptr);
    EXPECT_EQ(fresh.GetCaptureSprite(), nullptr);
}

TEST_F(StageWindows, NoWipeWhereTheScreenShowsTheDesktopAgainAtOnce) {
    // The bare desktop and the backdrop (a window of this process, which Wine
    // repaints from its own picture at once) show again as the sprite leaves:
    // the host window is never needed, and no trail stays.
    RECT host, hostBefore;
    GetWindowRect(app->hostWindow, &hostBefore);
    BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
    BlockSprite* sprite = AddBlock(scene, {300, 200, 400, 300}, kRed);
    sprite->previousRect = sprite->screenRect;
    Recast();
    TickAndSettle();
    const POINT moves[] = {{300, 50}, {-30, 0}, {-300, -50}};
    for (POINT move : moves) {
        OffsetRect(&sprite->screenRect, move.x, move.y);
        TickAndSettle();
        EXPECT_EQ(Trails({sprite}), 0) << "after a move by " << move.x << ", " << move.y;
    }
    GetWindowRect(app->hostWindow, &host);
    EXPECT_TRUE(EqualRect(&host, &hostBefore));
}

TEST_F(StageWindows, ARecaptureOverAHungProgramGoesOnAndLeavesTheDesktopThere) {
    OtherProgram other({450, 150, 650, 350});
    ASSERT_NE(other.window, nullptr);
    BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
    // Over a corner of its window, away from its rings.
    BlockSprite* sprite = AddBlock(scene, {455, 155, 505, 205}, kRed);
    sprite->previousRect = sprite->screenRect;
    Recast();
    TickAndSettle();
    ASSERT_EQ(stage->windowCount, 1);
    other.Freeze();
    // A step aside: the frozen program is asked to repaint what the sprite
    // left, and never does.
    OffsetRect(&sprite->screenRect, 20, 0);
    TickAndSettle();
    // The window leaves its place to read the desktop again: the frozen
    // program can't repaint what it uncovers, and the window's last picture,
    // which X leaves there, is the desktop, not the sprite.
    stage->windows[0]->Refresh();
    Canvas shot(ArenaWidth(), ArenaHeight());
    GrabScreen(&shot, kArena.left, kArena.top);
    RECT ink = InkOf(sprite->screenRect);
    EXPECT_NE(shot.At((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2), kRed);
    // Nor does the recapture wait for the frozen program.
    TickAndSettle();
    EXPECT_FALSE(stage->windows[0]->Settling());
}

TEST_F(StageWindows, HiddenWindowGivenAGroupAtItsOwnCornerStaysHidden) {
    BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
    BlockSprite* sprite = AddBlock(scene, {-2, -2, 40, 40}, kRed);
    sprite->previousRect = sprite->screenRect;
    Recast();

    TickAndSettle();

    ASSERT_EQ(stage->windowCount, 1);
    EXPECT_FALSE(IsWindowVisible(stage->windows[0]->hwnd));
}

TEST_F(StagePerformers, StageWindowsOutlivingTheirStageTakeTheDefaultPath) {
    // The windows belong to the host window and stay until it goes; the
    // stage that made them may be deleted first.
    Stage* fresh = new Stage(app->stage->host);
    HWND hwnd = fresh->GetWindowAt(0)->hwnd;
    delete fresh;

    SendMessageA(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(0, 0));
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, 0);
    SendMessageA(hwnd, WM_QUERYNEWPALETTE, 0, 0);
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(GetWindowLongPtrA(hwnd, 0), 0);
}

TEST(StageChoice, LayeredAboveEightBitsAPixelSnapshotAtEightOrWhenAsked) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    RegisterHostClass(instance);
    for (BOOL asked : {FALSE, TRUE}) {
        SetEnvironmentVariableA("CARDLING_STAGE", asked ? "snapshot" : nullptr);
        Application* app = new Application(instance, "");
        SetEnvironmentVariableA("CARDLING_STAGE", nullptr);
        StageKind expected = asked || ScreenBits() <= 8 ? StageKind::kSnapshot : StageKind::kLayered;
        EXPECT_EQ(app->stage->kind, expected) << (asked ? "asked for the snapshot stage" : "by itself");
        EXPECT_EQ(app->stage->watch != nullptr, expected == StageKind::kSnapshot);
        DestroyWindow(app->hostWindow);
        PumpMessages();
    }
}

TEST_F(LayeredStageWindows, TheDesktopShowsThroughTheKeyColourAndNoKeyPixelReachesTheScreen) {
    if (ScreenBits() <= 8)
        GTEST_SKIP() << "an 8-bit display gets the snapshot stage";
    ASSERT_EQ(stage->kind, StageKind::kLayered);
    BlockScene* scene = static_cast<BlockScene*>(stage->performers[0]->scene);
    BlockSprite* sprite = AddBlock(scene, {120, 200, 240, 350}, kRed);
    Recast();
    const POINT moves[] = {{0, 0}, {8, 0}, {40, -30}, {250, 80}, {-300, -150}};
    for (const POINT& move : moves) {
        OffsetRect(&sprite->screenRect, move.x, move.y);
        TickAndSettle();
        ASSERT_TRUE(IsWindowVisible(stage->windows[0]->hwnd));
        EXPECT_TRUE(GetWindowLongA(stage->windows[0]->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
        Canvas shot(ArenaWidth(), ArenaHeight());
        GrabScreen(&shot, kArena.left, kArena.top);
        int keyPixels = 0;
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x)
                keyPixels += shot.At(x, y) == kKeyColour;
        }
        EXPECT_EQ(keyPixels, 0) << "after a move by " << move.x << ", " << move.y;
        // The margin around the ink is key colour in the window's picture:
        // the screen shows the desktop (the striped window and the root) there.
        EXPECT_EQ(Trails({sprite}), 0) << "after a move by " << move.x << ", " << move.y;
    }
}
