// The stage's cost per tick during the show: the host window's whole timer
// handling (foreground check, scene step, grouping, background capture,
// presentation and the paints it causes) and each step a recapture takes
// after it, each timed as a handling of its own, while another window is activated
// and moved now and then, away from the sprites and across them; the time a
// window spends off its place per recapture; the windows painted on ticks
// where nothing changed; and the sheet decodes that fell on a tick that also
// changed a sprite's picture (a decode there would show as a stall).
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

// Dispatches what is waiting. A timer message of the program's or a
// recapture's follow-up step is timed as a handling of its own; any other
// message of the program's (a paint the window system asked for) adds its
// time to the handling before it.
void DispatchPending(HWND foreign, std::vector<double>* handlingMs) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        QueryPerformanceCounter(&end);
        if (!msg.hwnd || msg.hwnd == foreign)
            continue;
        double ms = MillisecondsBetween(start, end);
        if (msg.message == WM_TIMER || msg.message == kStageStepMessage || handlingMs->empty())
            handlingMs->push_back(ms);
        else
            handlingMs->back() += ms;
    }
}

bool AnyWindowParked(const Stage* stage) {
    for (int i = 0; i < stage->windowCount; ++i) {
        if (stage->windows[i]->Settling())
            return true;
    }
    return false;
}

// Lets the rest of the desktop run between two ticks, for at least the gap
// and until every recapture has finished.
void RunGap(const Stage* stage, HWND foreign, std::vector<double>* handlerMs) {
    DWORD start = GetTickCount();
    for (;;) {
        DispatchPending(foreign, handlerMs);
        DWORD elapsed = GetTickCount() - start;
        if ((elapsed >= kGapMs && !AnyWindowParked(stage)) || elapsed >= kGapLimitMs)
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

}  // namespace

int main() {
    int exitCode = 0;
    if (RestartedWithoutWindowManagement(&exitCode))
        return exitCode;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    RegisterHostClass(instance);
    Application* app = new Application(instance, "");
    KillTimer(app->hostWindow, 1);
    app->StopMusic();
    Stage* stage = app->stage;
    HWND foreign = CreateForeignWindow(instance);
    int centreX = stage->screenWidth / 2;

    std::vector<double> tickMs;
    int decodes = 0;
    int decodesOnPictureTicks = 0;
    int quietTicks = 0;
    int paintsOnQuietTicks = 0;
    int paints = 0;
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
            DispatchPending(foreign, &tickMs);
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
        tickMs.push_back(MillisecondsBetween(start, end));
        DispatchPending(foreign, &tickMs);
        LetTheScreenFinish();
        RunGap(stage, foreign, &tickMs);

        bool pictureChanged = false;
        int decoded = 0;
        for (int i = 0; i < stage->castCount; ++i) {
            Sprite* sprite = stage->cast[i]->sprite;
            pictureChanged = pictureChanged || PictureOf(sprite) != pictures[i];
            for (HBITMAP sheet : SheetsOf(sprite))
                decoded += Holds(sheets[i], sheet) ? 0 : 1;
        }
        decodes += decoded;
        if (pictureChanged)
            decodesOnPictureTicks += decoded;
        int painted = stage->counters.paints - paintsBefore;
        paints += painted;
        if (!pictureChanged && !foreignMoved && tick > 0) {
            ++quietTicks;
            paintsOnQuietTicks += painted;
        }
    }

    // The watch on other windows alone, on a still desktop: its share of
    // every tick (one look at the other windows and one read of the ring
    // around each stage window; windows that stay read nothing after it).
    std::vector<double> watchMs;
    for (int round = 0; round < 50; ++round) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        if (stage->watch) {
            stage->watch->Look(stage);
            stage->watch->Remember(stage);
        }
        QueryPerformanceCounter(&end);
        watchMs.push_back(MillisecondsBetween(start, end));
    }

    std::printf("stage_ticks: %d ticks\n", kTicks);
    std::printf("stage_timer_handlings: %d handlings\n", static_cast<int>(tickMs.size()));
    std::printf("stage_tick_median: %.3f ms\n", Percentile(tickMs, 0.5));
    std::printf("stage_tick_p99: %.3f ms\n", Percentile(tickMs, 0.99));
    std::printf("stage_tick_max: %.3f ms\n", Percentile(tickMs, 1.0));
    std::printf("stage_windows_painted_per_tick: %.2f windows\n", double(paints) / kTicks);
    std::printf("stage_windows_painted_on_quiet_ticks: %d windows in %d ticks\n", paintsOnQuietTicks, quietTicks);
    int recaptures = stage->counters.recaptures;
    std::printf("stage_recaptures: %d recaptures\n", recaptures);
    std::printf("stage_watch_median: %.3f ms\n", Percentile(watchMs, 0.5));
    std::printf("stage_recapture_offscreen: %.3f ms\n", recaptures ? stage->counters.offScreenMs / recaptures : 0.0);
    std::printf("stage_sheet_decodes_during_show: %d decodes\n", decodes);
    std::printf("stage_sheet_decodes_on_picture_ticks: %d decodes\n", decodesOnPictureTicks);
    DestroyWindow(foreign);
    DestroyWindow(app->hostWindow);
    return 0;
}
