// The stage's cost per tick during the show: everything one tick causes (the
// host window's timer handling with its foreground check, scene step,
// grouping, background capture and presentation, every paint and recapture
// step it leads to, and the thread's looks at its empty queue after it, where
// Wine hands the new pixels to the X server and handles what the server sends
// back for them: `FinishTick`), summed per tick, while
// another window is activated and moved now and then, away from the sprites
// and across them;
// for the stage the card chooses, for the snapshot stage, and for the floor:
// the same windows' moves and new pictures, taken from the first run,
// replayed on plain popups moved and painted with one blit each. Besides:
// the time a window spends off its place per recapture; the windows painted
// on ticks where nothing changed; and the sheet decodes that fell on a tick
// that also changed a sprite's picture (a decode there would show as a stall).
// Runs the real Application and greeting scene on the screen; the ticks are
// driven here, and the screen finishes each one before the next is timed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/application.h"
#include "stage/cast_entry.h"
#include "stage/sprite.h"
#include "stage/stage.h"
#include "stage/stage_window.h"

namespace {

// Past the tag's first pictures with the message (from tick 269 on).
constexpr int kTicks = 300;
// Time given to the rest of the desktop between two ticks, at least and at most.
constexpr DWORD kGapMs = 15;
constexpr DWORD kGapLimitMs = 200;

// Another program's window, moved to these places at these ticks; the first
// place activates it. The box stands at the bottom centre of the screen.
struct ForeignMove {
    int tick;
    int x, y;  // from the screen's bottom centre
};
constexpr ForeignMove kForeignMoves[] = {{40, -480, -700},  {80, 200, -700},  {120, 300, -600},
                                         {160, -40, -260},  {170, 40, -240},  {200, 300, -600},
                                         {240, -100, -200}, {250, 300, -500}, {280, 300, -700}};
constexpr int kForeignWidth = 160;
constexpr int kForeignHeight = 100;

struct SpritePicture {
    HBITMAP image;
    int frame;
    BOOL shown;
    RECT place;
    bool operator!=(const SpritePicture& other) const {
        return image != other.image || frame != other.frame || shown != other.shown || !EqualRect(&place, &other.place);
    }
};

SpritePicture PictureOf(Sprite* sprite) {
    return {sprite->image, sprite->frameBase + sprite->frameOffset, sprite->IsShown(), sprite->screenRect};
}

HWND CreateForeignWindow(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = "BenchForeign";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "BenchForeign", "Other program", WS_OVERLAPPED | WS_CAPTION, 0, 0, kForeignWidth,
                           kForeignHeight, nullptr, nullptr, instance, nullptr);
}

// A screen read waits until the window system has done what was asked of it.
void LetTheScreenFinish() {
    HDC screen = GetDC(nullptr);
    GetPixel(screen, 0, 0);
    ReleaseDC(nullptr, screen);
}

bool Holds(const std::vector<HBITMAP>& sheets, HBITMAP sheet) {
    return std::find(sheets.begin(), sheets.end(), sheet) != sheets.end();
}

std::vector<HBITMAP> SheetsOf(Sprite* sprite) {
    std::vector<HBITMAP> sheets;
    for (int i = 0; i < sprite->images.capacity; ++i) {
        if (sprite->images.entries[i].bitmap)
            sheets.push_back(sprite->images.entries[i].bitmap);
    }
    return sheets;
}

double MillisecondsBetween(const LARGE_INTEGER& start, const LARGE_INTEGER& end) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

// Dispatches what is waiting; the time spent on the program's own windows
// adds to the tick that caused it (a paint the window system asked for, a
// recapture's steps). With `handOver` the look that finds the queue empty
// adds to the tick too: UpdateLayeredWindow hands its picture to the X
// server within the call, a plain paint only there, so without it a plain
// paint would be timed without its way to the screen and a layered one with it.
void DispatchPending(HWND foreign, std::vector<double>* tickMs, bool handOver = false) {
    for (;;) {
        MSG msg;
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        BOOL got = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        if (!got) {
            QueryPerformanceCounter(&end);
            if (handOver && !tickMs->empty())
                tickMs->back() += MillisecondsBetween(start, end);
            return;
        }
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        QueryPerformanceCounter(&end);
        if (!msg.hwnd || msg.hwnd == foreign || tickMs->empty())
            continue;
        tickMs->back() += MillisecondsBetween(start, end);
    }
}

// A tick has reached the screen once Wine has handed over its pixels and
// handled the events the X server sent back for them: a colour-keyed window
// whose shape grew is exposed there, row by row, and sends those parts
// again. The screen read between makes the server answer first.
void FinishTick(HWND foreign, std::vector<double>* tickMs) {
    DispatchPending(foreign, tickMs, true);
    LetTheScreenFinish();
    DispatchPending(foreign, tickMs, true);
    LetTheScreenFinish();
}

bool AnyWindowSettling(const Stage* stage) {
    for (int i = 0; i < stage->windowCount; ++i) {
        if (stage->windows[i]->Settling())
            return true;
    }
    return false;
}

// Lets the rest of the desktop run between two ticks, for at least the gap
// and until every recapture has finished.
void RunGap(const Stage* stage, HWND foreign, std::vector<double>* tickMs) {
    DWORD start = GetTickCount();
    for (;;) {
        DispatchPending(foreign, tickMs);
        DWORD elapsed = GetTickCount() - start;
        if ((elapsed >= kGapMs && !AnyWindowSettling(stage)) || elapsed >= kGapLimitMs)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

// Wine without a window manager waits two seconds for one whenever a window
// it lets a manager handle (the host window is one) is shown or hidden, which
// would time Wine rather than the stage. Its X11 driver reads the setting that
// turns managing off when a process starts: set it, then run again.
bool RestartedWithoutWindowManagement(int* exitCode) {
    if (!GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))
        return false;
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    char value[8] = {};
    DWORD size = sizeof value - 1;
    bool unmanaged =
        RegQueryValueExA(key, "Managed", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
        value[0] == 'N';
    if (!unmanaged)
        RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(key);
    if (unmanaged)
        return false;
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(path, nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    *exitCode = static_cast<int>(code);
    return true;
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(fraction * (values.size() - 1) + 0.5);
    return values[index];
}

// One stage window's place and picture after a tick.
struct WindowFrame {
    BOOL shown;
    RECT rect;
    std::vector<MemberPicture> picture;
};
using TickFrames = std::vector<WindowFrame>;

// What one run of the show measured.
struct ShowRun {
    std::vector<double> tickMs;
    std::vector<TickFrames> frames;  // after each tick
    int paints = 0;
    int quietTicks = 0;
    int paintsOnQuietTicks = 0;
    int decodes = 0;
    int decodesOnPictureTicks = 0;
    int recaptures = 0;
    double offScreenMs = 0;
    std::vector<double> watchMs;
};

TickFrames FramesOf(const Stage* stage) {
    TickFrames frames;
    for (int i = 0; i < stage->windowCount; ++i) {
        const StageWindow* window = stage->windows[i];
        frames.push_back({IsWindowVisible(window->hwnd), window->rect, window->painted});
    }
    return frames;
}

// The show on the snapshot stage or on the one the card chooses.
ShowRun PlayShow(HINSTANCE instance, BOOL snapshot) {
    SetEnvironmentVariableA("CARDLING_STAGE", snapshot ? "snapshot" : nullptr);
    Application* app = new Application(instance, "");
    SetEnvironmentVariableA("CARDLING_STAGE", nullptr);
    KillTimer(app->hostWindow, 1);
    app->StopMusic();
    Stage* stage = app->stage;
    HWND foreign = CreateForeignWindow(instance);
    int centreX = stage->screenWidth / 2;

    ShowRun run;
    for (int tick = 0; tick < kTicks; ++tick) {
        int paintsBefore = stage->counters.paints;
        bool foreignMoved = false;
        for (const ForeignMove& move : kForeignMoves) {
            if (move.tick != tick)
                continue;
            SetWindowPos(foreign, HWND_TOP, centreX + move.x, stage->screenHeight + move.y, 0, 0,
                         SWP_NOSIZE | SWP_SHOWWINDOW);
            if (&move == kForeignMoves)
                SetForegroundWindow(foreign);
            foreignMoved = true;
            DispatchPending(foreign, &run.tickMs);
            LetTheScreenFinish();
        }
        std::vector<SpritePicture> pictures;
        std::vector<std::vector<HBITMAP>> sheets;
        for (int i = 0; i < stage->castCount; ++i) {
            pictures.push_back(PictureOf(stage->cast[i]->sprite));
            sheets.push_back(SheetsOf(stage->cast[i]->sprite));
        }

        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        SendMessageA(app->hostWindow, WM_TIMER, 1, 0);
        QueryPerformanceCounter(&end);
        run.tickMs.push_back(MillisecondsBetween(start, end));
        FinishTick(foreign, &run.tickMs);
        RunGap(stage, foreign, &run.tickMs);
        run.frames.push_back(FramesOf(stage));

        bool pictureChanged = false;
        int decoded = 0;
        for (int i = 0; i < stage->castCount; ++i) {
            Sprite* sprite = stage->cast[i]->sprite;
            pictureChanged = pictureChanged || PictureOf(sprite) != pictures[i];
            for (HBITMAP sheet : SheetsOf(sprite))
                decoded += Holds(sheets[i], sheet) ? 0 : 1;
        }
        run.decodes += decoded;
        if (pictureChanged)
            run.decodesOnPictureTicks += decoded;
        int painted = stage->counters.paints - paintsBefore;
        run.paints += painted;
        if (!pictureChanged && !foreignMoved && tick > 0) {
            ++run.quietTicks;
            run.paintsOnQuietTicks += painted;
        }
    }
    run.recaptures = stage->counters.recaptures;
    run.offScreenMs = stage->counters.offScreenMs;

    // The watch on other windows alone, on a still desktop: its share of
    // every tick (one look at the other windows and one read of the ring
    // around each stage window; windows that stay read nothing after it).
    for (int round = 0; stage->watch && round < 50; ++round) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        stage->watch->Look(stage);
        stage->watch->Remember(stage);
        QueryPerformanceCounter(&end);
        run.watchMs.push_back(MillisecondsBetween(start, end));
    }
    DestroyWindow(foreign);
    DestroyWindow(app->hostWindow);
    std::vector<double> afterShow;
    DispatchPending(nullptr, &afterShow);
    return run;
}

// The least any stage must do for the show: plain popups, one per stage
// window, moved and painted with one blit each where the stage's window
// moved or changed its picture.
const char kFloorClass[] = "BenchFloor";

LRESULT CALLBACK FloorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT)
        return DefWindowProcA(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(window, &paint);
    HBITMAP picture = reinterpret_cast<HBITMAP>(GetWindowLongPtrA(window, GWLP_USERDATA));
    HDC source = CreateCompatibleDC(hdc);
    HGDIOBJ initial = SelectObject(source, picture);
    RECT client;
    GetClientRect(window, &client);
    BitBlt(hdc, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
    SelectObject(source, initial);
    DeleteDC(source);
    EndPaint(window, &paint);
    return 0;
}

std::vector<double> ReplayOnPlainWindows(HINSTANCE instance, const std::vector<TickFrames>& frames) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = FloorWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kFloorClass;
    RegisterClassA(&windowClass);
    HDC screen = GetDC(nullptr);
    // Big enough for any group; painted with a picture of the sprites' size.
    HBITMAP picture = CreateCompatibleBitmap(screen, 640, 480);
    ReleaseDC(nullptr, screen);
    std::vector<HWND> windows;
    TickFrames before;
    std::vector<double> tickMs;
    for (const TickFrames& tick : frames) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        for (size_t i = 0; i < tick.size(); ++i) {
            while (windows.size() <= i) {
                HWND made = CreateWindowExA(WS_EX_NOACTIVATE, kFloorClass, "", WS_POPUP, -2, -2, 1, 1, nullptr, nullptr,
                                            instance, nullptr);
                SetWindowLongPtrA(made, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(picture));
                windows.push_back(made);
                before.push_back({FALSE, {}, {}});
            }
            const WindowFrame& now = tick[i];
            const WindowFrame& was = before[i];
            HWND window = windows[i];
            if (!now.shown) {
                if (was.shown)
                    ShowWindow(window, SW_HIDE);
                continue;
            }
            bool moved = !was.shown || !EqualRect(&now.rect, &was.rect);
            if (moved)
                SetWindowPos(window, nullptr, now.rect.left, now.rect.top, now.rect.right - now.rect.left,
                             now.rect.bottom - now.rect.top,
                             SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOREDRAW);
            if (moved || now.picture != was.picture) {
                InvalidateRect(window, nullptr, FALSE);
                UpdateWindow(window);
            }
        }
        QueryPerformanceCounter(&end);
        tickMs.push_back(MillisecondsBetween(start, end));
        FinishTick(nullptr, &tickMs);
        before = tick;
        DWORD gapStart = GetTickCount();
        while (GetTickCount() - gapStart < kGapMs) {
            DispatchPending(nullptr, &tickMs);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        }
    }
    for (HWND window : windows)
        DestroyWindow(window);
    DeleteObject(picture);
    return tickMs;
}

void PrintTicks(const char* stageName, const std::vector<double>& tickMs) {
    std::printf("%s_tick_median: %.3f ms\n", stageName, Percentile(tickMs, 0.5));
    std::printf("%s_tick_p99: %.3f ms\n", stageName, Percentile(tickMs, 0.99));
}

}  // namespace

int main() {
    int exitCode = 0;
    if (RestartedWithoutWindowManagement(&exitCode))
        return exitCode;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    RegisterHostClass(instance);
    ShowRun chosen = PlayShow(instance, FALSE);
    ShowRun snapshot = PlayShow(instance, TRUE);
    std::vector<double> floorMs = ReplayOnPlainWindows(instance, chosen.frames);

    std::printf("stage_ticks: %d ticks\n", kTicks);
    PrintTicks("stage", chosen.tickMs);
    std::printf("stage_tick_max: %.3f ms\n", Percentile(chosen.tickMs, 1.0));
    PrintTicks("stage_snapshot", snapshot.tickMs);
    std::printf("stage_snapshot_tick_max: %.3f ms\n", Percentile(snapshot.tickMs, 1.0));
    PrintTicks("stage_floor", floorMs);
    std::printf("stage_windows_painted_per_tick: %.2f windows\n", double(chosen.paints) / kTicks);
    std::printf("stage_quiet_ticks: %d ticks\n", chosen.quietTicks);
    std::printf("stage_windows_painted_on_quiet_ticks: %d windows\n", chosen.paintsOnQuietTicks);
    std::printf("stage_snapshot_quiet_ticks: %d ticks\n", snapshot.quietTicks);
    std::printf("stage_snapshot_windows_painted_on_quiet_ticks: %d windows\n", snapshot.paintsOnQuietTicks);
    // What the snapshot stage alone does: watch the desktop and recapture it.
    std::printf("stage_recaptures: %d recaptures\n", snapshot.recaptures);
    if (!snapshot.watchMs.empty())
        std::printf("stage_watch_median: %.3f ms\n", Percentile(snapshot.watchMs, 0.5));
    std::printf("stage_recapture_offscreen: %.3f ms\n",
                snapshot.recaptures ? snapshot.offScreenMs / snapshot.recaptures : 0.0);
    std::printf("stage_sheet_decodes_during_show: %d decodes\n", chosen.decodes);
    std::printf("stage_sheet_decodes_on_picture_ticks: %d decodes\n", chosen.decodesOnPictureTicks);
    return 0;
}
