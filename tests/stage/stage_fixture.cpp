/*
 * Builds the stage test fixture. SetUp makes a real Application, with the snapshot stage when
 * snapshotWanted asks for it, stops its timer and music, and gives performer 0 a block scene
 * before rebuilding the cast. Tests then call Stage::Tick themselves, and Settle pumps messages
 * until no stage window is still settling. Backdrop shows a striped popup of the test's own, and
 * GrabScreen and CountChanged read the screen into a Canvas and compare it with a baseline.
 */
#include "tests/stage/stage_fixture.h"

#include "tests/gfx/gdi_test_util.h"

namespace {

const char kBackdropClass[] = "StageTestBackdrop";

LRESULT CALLBACK BackdropProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT)
        return DefWindowProcA(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    // The stripes run diagonally in bands 4 pixels wide: (x + y) / 4 is 0 for x + y = 0..3 and 1
    // for 4..7, so the parity flips every fourth diagonal.
    std::vector<DWORD> pixels(client.right * client.bottom);
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x)
            pixels[y * client.right + x] = ((x + y) / 4) % 2 ? 0x145AC8 : 0xFAF01E;
    }
    BITMAPINFO info = TopDown32BitInfo(client.right, client.bottom);
    // One call writes the whole client area. Returning after EndPaint leaves the window validated,
    // and every other message goes to the default procedure.
    SetDIBitsToDevice(hdc, 0, 0, client.right, client.bottom, 0, 0, 0, client.bottom, pixels.data(), &info,
                      DIB_RGB_COLORS);
    EndPaint(window, &paint);
    return 0;
}

void DispatchQueued() {
    MSG msg;
    // Passing a null window drains every message queued for this thread without waiting. A WM_QUIT
    // is taken off the queue and never acted on, so the pump keeps going.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

Backdrop::Backdrop(const RECT& where) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = BackdropProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kBackdropClass;
    // The return value is not checked. A second Backdrop in the same process finds the class
    // already registered, and the window is still made.
    RegisterClassA(&windowClass);
    hwnd =
        CreateWindowExA(0, kBackdropClass, "", WS_POPUP | WS_VISIBLE, where.left, where.top, where.right - where.left,
                        where.bottom - where.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // UpdateWindow paints the stripes at once. The pump then gives the screen time to show them
    // before a test grabs its baseline.
    UpdateWindow(hwnd);
    PumpMessages();
}

Backdrop::~Backdrop() {
    DestroyWindow(hwnd);
    // The pump lets the desktop under the closed window repaint before anything reads the screen
    // again.
    PumpMessages();
}

void PumpMessages() {
    // There are three rounds of draining and a 30 ms sleep, about 90 ms in all. Paints that the
    // dispatched messages cause in other windows get a later round to run.
    for (int round = 0; round < 3; ++round) {
        DispatchQueued();
        Sleep(30);
    }
}

void GrabScreen(Canvas* into, int left, int top) {
    HDC screen = GetDC(nullptr);
    BitBlt(into->dc, 0, 0, into->width, into->height, screen, left, top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    // GdiFlush completes any batched GDI work, so the canvas pixels are final before they are
    // read.
    GdiFlush();
}

// Both canvases must be the same size. Only the low 24 bits are compared, so the top byte never
// counts. PtInRect leaves out each rectangle's right and bottom edge, as RECT does.
int CountChanged(const Canvas& shot, const Canvas& baseline, const std::vector<RECT>& except) {
    GdiFlush();
    int changed = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            POINT point = {x, y};
            bool skipped = false;
            for (const RECT& r : except)
                skipped = skipped || PtInRect(&r, point);
            int i = y * shot.width + x;
            if (!skipped && (shot.pixels[i] & 0xFFFFFF) != (baseline.pixels[i] & 0xFFFFFF))
                ++changed;
        }
    }
    return changed;
}

void StageTest::SetUp() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    RegisterHostClass(instance);
    // Setting the variable to null removes it. It is present only while this Application is built
    // and is removed right after, so later Applications choose their stage by themselves.
    SetEnvironmentVariableA("CARDLING_STAGE", snapshotWanted ? "snapshot" : nullptr);
    app = new Application(instance, "");
    SetEnvironmentVariableA("CARDLING_STAGE", nullptr);
    ASSERT_NE(app->hostWindow, nullptr);
    // The test drives the ticks itself.
    KillTimer(app->hostWindow, 1);
    app->StopMusic();
    stage = app->stage;
    // The greeting's scene is replaced by a block scene first, so Recast builds the cast from
    // blocks only.
    UseBlockScene(0);
    Recast();
}

void StageTest::TearDown() {
    // As at the end of the program: the host window's destruction deletes
    // the Application with its stage and takes the stage windows along.
    DestroyWindow(app->hostWindow);
    // Pumping lets the destroy messages of the host window and the stage windows run before the
    // next test.
    PumpMessages();
}

BlockScene* StageTest::UseBlockScene(int index) {
    // New performers are added until the index exists. For example, index 1 with one performer
    // adds exactly one.
    while (stage->performerCount <= index)
        stage->AddPerformer();
    Performer* performer = stage->performers[index];
    // The scene being replaced is deleted here. The new one gets the performer as its user data
    // and PerformerCallback as its callback.
    delete performer->scene;
    auto* scene = new BlockScene(app->instance, app->hostWindow, performer);
    scene->SetCallback(PerformerCallback);
    performer->scene = scene;
    return scene;
}

BlockSprite* StageTest::AddBlock(BlockScene* scene, const RECT& where, COLORREF colour) {
    auto* sprite = new BlockSprite(scene, where, colour);
    scene->AddSprite(sprite);
    return sprite;
}

void StageTest::Recast() {
    // Every cast entry is deleted and the array is released with free. The cast is then rebuilt
    // with one AddCastOf per performer, in index order.
    for (int i = 0; i < stage->castCount; ++i)
        delete stage->cast[i];
    free(stage->cast);
    stage->cast = nullptr;
    stage->castCount = 0;
    for (int i = 0; i < stage->performerCount; ++i)
        stage->AddCastOf(i);
}

void StageTest::TickAndSettle() {
    stage->Tick();
    Settle();
}

void StageTest::Settle() {
    PumpMessages();
    DWORD start = GetTickCount();
    BOOL waited = FALSE;
    // The loop waits at most 3000 ms, waking on any input or every 10 ms. The unsigned tick
    // difference stays right across a GetTickCount wrap.
    while (AnyWindowParked() && GetTickCount() - start < 3000) {
        waited = TRUE;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        DispatchQueued();
    }
    // The last pump runs only if some window was still settling, so the screen can show what its
    // recapture painted.
    if (waited)
        PumpMessages();
}

BOOL StageTest::AnyWindowParked() const {
    for (int i = 0; i < stage->windowCount; ++i) {
        if (stage->windows[i]->Settling())
            return TRUE;
    }
    return FALSE;
}
