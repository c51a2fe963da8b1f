// The card dialog in-process with the card's own resources: each test opens
// the card and drives it from a thread timer that runs inside the card's
// modal loop. Links go to a stand-in browser that records the address
// (record_url.sh, named by CARDLING_URL_BROWSER, writing to CARDLING_URL_LOG).
#include "card/card_dialog.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "gfx/fig_animation.h"
#include "gfx/gdi_objects.h"
#include "gfx/palette.h"
#include "tests/gfx/gdi_test_util.h"

namespace {

constexpr const char* kCardCaption = "Christmas Cardlings";
constexpr RECT kBand = {12, 283, 480, 343};

// --- The host window: counts the WM_CLOSE the card sends it. ---

int hostCloses = 0;

// Returns 0 without passing WM_CLOSE on, because DefWindowProcA would destroy the host; this way
// the host survives for the rest of the test and each close is only counted.
LRESULT CALLBACK TestHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        hostCloses += 1;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateTestHost() {
    // The class is registered once per process by this static initializer; later calls reuse it,
    // and a failed registration shows up as a null window from CreateWindowExA.
    static ATOM registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TestHostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "card_test_host";
        return RegisterClassA(&wc);
    }();
    (void)registered;
    return CreateWindowExA(0, "card_test_host", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

// --- Steps run inside the card's modal loop, each `afterMs` after the last. ---

struct Step {
    DWORD afterMs;
    std::function<void(HWND card)> run;
};

// Shared with RunSteps, which has no parameter for them; RunCard fills `steps`, and `nextStep` and
// `stepDue` track the script's progress.
std::vector<Step> steps;
size_t nextStep = 0;
DWORD stepDue = 0;
// True while a step runs, so a step that pumps messages can't start the next step inside itself.
bool inStep = false;

void CALLBACK RunSteps(HWND, UINT, UINT_PTR, DWORD) {
    // The card is found by its caption; until the dialog exists, the tick does nothing and the
    // step keeps waiting.
    HWND card = FindWindowA(nullptr, kCardCaption);
    // The unsigned difference stays correct when the tick count wraps. For example, with stepDue
    // 1000 and now 990 the difference is 2^32-10, so the step waits; at 1010 it is 10, so the step
    // runs.
    if (inStep || !card || nextStep >= steps.size() || GetTickCount() - stepDue > 0x80000000u) {
        return;
    }
    inStep = true;
    steps[nextStep].run(card);
    inStep = false;
    nextStep += 1;
    if (nextStep < steps.size()) {
        // Each step's delay counts from the end of the previous step, not from the card's opening.
        stepDue = GetTickCount() + steps[nextStep].afterMs;
    }
}

class CardDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh host and a cleared script for each test; `hostCloses` is zeroed here because the
        // card's close of an earlier test was counted into it.
        host = CreateTestHost();
        ASSERT_NE(host, nullptr);
        InitSharedPalette(GetModuleHandleA(nullptr), host);
        hostCloses = 0;
        steps.clear();
        nextStep = 0;
    }

    void TearDown() override {
        DeleteSharedPalette();
        DestroyWindow(host);
    }

    // Opens the card and runs `script` in it; a card still open a few
    // seconds after the last step is closed by the test.
    int RunCard(std::vector<Step> script) {
        steps = std::move(script);
        nextStep = 0;
        // A last step, due 5 s after the script's own end, fails the test and cancels a card that
        // is still open, so a broken close can't hang the modal loop.
        steps.push_back({5000, [](HWND card) {
                             ADD_FAILURE() << "the card did not close";
                             PostMessageA(card, WM_COMMAND, IDCANCEL, 0);
                         }});
        stepDue = GetTickCount() + steps[0].afterMs;
        // A thread timer with a callback fires in whatever message loop runs on this thread,
        // including the card's modal loop.
        UINT_PTR timer = SetTimer(nullptr, 0, 20, RunSteps);
        // The stage's tick must stop while the card is open.
        SetTimer(host, 1, 100, nullptr);
        int result = ShowCardDialog(GetModuleHandleA(nullptr), host, "vic1", "xgirl");
        // KillTimer fails when the timer no longer exists, so true here means the card itself
        // killed timer 1.
        hostTickStopped = !KillTimer(host, 1);
        KillTimer(nullptr, timer);
        // The card posts its WM_CLOSE to the host as it ends.
        MSG msg;
        // The WM_CLOSE the card posted is only queued; dispatching it here lets TestHostProc count
        // it before the test checks `hostCloses`.
        while (PeekMessageA(&msg, host, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
        return result;
    }

    HWND host = nullptr;
    bool hostTickStopped = false;
};

LPARAM At(int x, int y) {
    return MAKELPARAM(x, y);
}

// --- Pixels ---

std::vector<COLORREF> WindowPixels(HWND window, const RECT& area) {
    // Copies the on-screen area into a compatible bitmap, because ReadPixels reads from a bitmap
    // and not from a window DC.
    int width = area.right - area.left;
    int height = area.bottom - area.top;
    HDC dc = GetDC(window);
    WorkBitmap copy(CreateCompatibleBitmap(dc, width, height));
    {
        MemoryDc memory(dc, copy.get());
        BitBlt(memory.get(), 0, 0, width, height, dc, area.left, area.top, SRCCOPY);
    }
    ReleaseDC(window, dc);
    return ReadPixels(copy.get());
}

DWORD fakeNow = 0;
// A clock the tests set by hand, so the player's frame times don't depend on real time.
DWORD WINAPI FakeClock() {
    return fakeNow;
}

// The canvas of FIG 1201 after each of its frames, as the player composes it.
std::vector<std::vector<COLORREF>> ExpectedBandFrames() {
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(1201), "FIG");
    const void* data = LockResource(LoadResource(nullptr, found));
    // The player runs off-screen with the fake clock; its canvas is read before each tick, so
    // entry 0 is the first frame.
    FigAnimation player;
    player.SetClock(FakeClock);
    RECT placement = kBand;
    player.Attach(nullptr, data, SizeofResource(nullptr, found), &placement);
    std::vector<std::vector<COLORREF>> frames;
    player.SetState(FigAnimation::kPlaying);
    while (frames.size() < 14) {
        frames.push_back(ReadPixels(player.Canvas()));
        // Each tick comes 3000 ms of fake time after the last; the canvases are collected until
        // there are 14.
        fakeNow += 3000;
        player.Tick();
    }
    return frames;
}

// Number (from 1) of the frame whose canvas the band shows, or 0.
int FrameShown(const std::vector<COLORREF>& band, const std::vector<std::vector<COLORREF>>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) {
        // The band must match a canvas pixel for pixel; a partly drawn or shifted band counts as
        // no frame.
        if (frames[i] == band) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

TEST_F(CardDialog, OpensCentredAtThePicturesSizeAndPlaysTheAnimationInTheBand) {
    std::vector<std::vector<COLORREF>> expected = ExpectedBandFrames();
    RECT client = {};
    RECT window = {};
    int firstFrame = -1;
    int laterFrame = -1;
    int result = RunCard({
        {300,
         [&](HWND card) {
             GetClientRect(card, &client);
             GetWindowRect(card, &window);
             firstFrame = FrameShown(WindowPixels(card, kBand), expected);
         }},
        {1700,
         [&](HWND card) {
             laterFrame = FrameShown(WindowPixels(card, kBand), expected);
         }},
        {0,
         [](HWND card) {
             PostMessageA(card, WM_COMMAND, IDCANCEL, 0);
         }},
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(hostTickStopped);
    EXPECT_EQ(client.right, 493);
    EXPECT_EQ(client.bottom, 359);
    int width = window.right - window.left;
    int height = window.bottom - window.top;
    // Centring uses integer halves of the spare width and height, e.g. a 1024-wide screen and a
    // 499-wide window give (1024-499)/2 = 262.
    EXPECT_EQ(window.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    EXPECT_EQ(window.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    EXPECT_EQ(firstFrame, 1);
    // Frame 7 is on show from 1.55 s to 2.55 s.
    EXPECT_GE(laterFrame, 7) << "the band shows no frame of the animation, or no later one";
    EXPECT_EQ(hostCloses, 1);
}

TEST_F(CardDialog, ShowsTheHandEverywhereButOverTheSendSpotAndTheEditArea) {
    struct Case {
        POINT point;
        int cursor;
    };
    const Case cases[] = {
        {{10, 10}, 100},  {{200, 300}, 100}, {{400, 30}, 102}, {{372, 10}, 102}, {{456, 50}, 100},
        {{300, 30}, 103}, {{238, 10}, 103},  {{346, 30}, 100}, {{50, 250}, 100}, {{430, 260}, 100},
    };
    std::vector<std::string> wrong;
    int result = RunCard({
        {100,
         [&](HWND card) {
             for (const Case& test : cases) {
                 SendMessageA(card, WM_MOUSEMOVE, 0, At(test.point.x, test.point.y));
                 HCURSOR expected = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(test.cursor));
                 // A cursor that fails to load counts as wrong, so a missing resource can't pass
                 // by equalling a null current cursor.
                 if (GetCursor() != expected || !expected) {
                     wrong.push_back(std::to_string(test.point.x) + "," + std::to_string(test.point.y));
                 }
             }
             PostMessageA(card, WM_COMMAND, IDCANCEL, 0);
         }},
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(wrong.empty()) << "wrong cursor at " << ::testing::PrintToString(wrong);
}

// --- Links ---

std::string EnvironmentText(const char* name) {
    char value[MAX_PATH] = {};
    // The buffer stays zeroed when the variable is unset, so the result is then an empty string.
    GetEnvironmentVariableA(name, value, sizeof value);
    return value;
}

// The log file's path for this process (the log variable holds a Unix path).
std::string UrlLogDosPath() {
    // Putting "Z:" in front turns the absolute Unix path into a drive path, e.g. "/tmp/urls.log"
    // becomes "Z:/tmp/urls.log".
    return "Z:" + EnvironmentText("CARDLING_URL_LOG");
}

std::vector<std::string> RecordedUrls() {
    std::vector<std::string> urls;
    HANDLE file = CreateFileA(UrlLogDosPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return urls;
    }
    char buffer[8192];
    DWORD read = 0;
    // Reads at most 8192 bytes in one call; that is enough for the few addresses a test records.
    ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    std::string line;
    for (DWORD i = 0; i < read; ++i) {
        if (buffer[i] == '\n') {
            urls.push_back(line);
            line.clear();
        } else {
            line += buffer[i];
        }
    }
    return urls;
}

// Points the shell's browser at the stand-in for the test's lifetime.
class BrowserStandIn {
public:
    BrowserStandIn() {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        DWORD size = sizeof previous;
        // Keeps the old setting (up to 512 bytes) so the destructor can put it back.
        hadPrevious = RegQueryValueExA(key, "Browsers", nullptr, nullptr, reinterpret_cast<BYTE*>(previous), &size) ==
                      ERROR_SUCCESS;
        std::string browser = EnvironmentText("CARDLING_URL_BROWSER");
        RegSetValueExA(key, "Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(browser.c_str()),
                       static_cast<DWORD>(browser.size() + 1));
        // Starts the log empty, so only this test's clicks are recorded.
        DeleteFileA(UrlLogDosPath().c_str());
    }
    ~BrowserStandIn() {
        // Restores the old setting, or removes the value if there was none, and then deletes the
        // log.
        if (hadPrevious) {
            RegSetValueExA(key, "Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(previous),
                           static_cast<DWORD>(strlen(previous) + 1));
        } else {
            RegDeleteValueA(key, "Browsers");
        }
        RegCloseKey(key);
        DeleteFileA(UrlLogDosPath().c_str());
    }

    // The addresses recorded, once `count` of them have arrived (or after 10 s).
    std::vector<std::string> WaitFor(size_t count) {
        std::vector<std::string> urls;
        // Polls for at most 200 × 50 ms, which is 10 s. It returns what arrived even when there
        // are fewer than `count` lines, so the caller's comparison shows the shortfall.
        for (int i = 0; i < 200 && (urls = RecordedUrls()).size() < count; ++i) {
            Sleep(50);
        }
        return urls;
    }

private:
    HKEY key = nullptr;
    char previous[512] = {};
    bool hadPrevious = false;
};

TEST_F(CardDialog, EachSpotOpensItsAddressAndTheCardStaysOpen) {
    ASSERT_FALSE(EnvironmentText("CARDLING_URL_BROWSER").empty());
    BrowserStandIn browser;
    struct Case {
        POINT point;
        const char* url;
    };
    const Case cases[] = {
        {{100, 100}, "http://cardling.example.com/index.asp?type=vic1&area=1"},
        {{200, 300}, "http://cardling.example.com/index.asp?type=vic1&area=ym1"},
        {{400, 30}, "http://cardling.example.com/index.asp?type=vic1&ck=xgirl&area=send"},
        {{50, 250}, "http://maker.example.com/"},
        {{430, 260}, "http://maker.example.com/documents/privacy/cardlings"},
    };
    std::vector<std::string> expected;
    std::vector<Step> script;
    for (const Case& test : cases) {
        expected.push_back(test.url);
        // Each step waits for the total number of addresses expected so far, not just one, so step
        // three waits for line three.
        size_t clicks = expected.size();
        // `test` and `clicks` are copied into the step, because the loop variable is gone when the
        // step runs; `browser` outlives RunCard.
        script.push_back({100, [&browser, test, clicks](HWND card) {
                              SendMessageA(card, WM_LBUTTONDOWN, MK_LBUTTON, At(test.point.x, test.point.y));
                              SendMessageA(card, WM_LBUTTONUP, 0, At(test.point.x, test.point.y));
                              // One at a time, so the log keeps the order.
                              browser.WaitFor(clicks);
                          }});
    }
    bool stillOpen = false;
    script.push_back({100, [&](HWND card) {
                          // Checked after all clicks: following a link must not close the card.
                          stillOpen = IsWindowVisible(card) != FALSE;
                          PostMessageA(card, WM_COMMAND, IDCANCEL, 0);
                      }});
    EXPECT_EQ(RunCard(script), 1);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(browser.WaitFor(expected.size()), expected);
    EXPECT_EQ(hostCloses, 1);
}

// --- Closing ---

TEST_F(CardDialog, EscTheCloseBoxACommandAndThe120thIdleTickCloseTheCard) {
    struct Case {
        const char* name;
        std::function<void(HWND)> close;
    };
    const Case cases[] = {
        {"Esc",
         [](HWND card) {
             PostMessageA(card, WM_KEYDOWN, VK_ESCAPE, 0);
         }},
        {"close box",
         [](HWND card) {
             PostMessageA(card, WM_SYSCOMMAND, SC_CLOSE, 0);
         }},
        {"command",
         [](HWND card) {
             PostMessageA(card, WM_COMMAND, 4242, 0);
         }},
        {"idle",
         [](HWND card) {
             // Ticks 1 to 119 are sent first, so the card must still be open here; the tick after
             // them is the 120th.
             for (int tick = 1; tick < 120; ++tick) {
                 SendMessageA(card, WM_TIMER, kCardIdleTimer, 0);
             }
             EXPECT_TRUE(IsWindowVisible(card)) << "closed before the 120th tick";
             SendMessageA(card, WM_TIMER, kCardIdleTimer, 0);
         }},
    };
    for (const Case& test : cases) {
        hostCloses = 0;
        // The same fixture host serves each case, so `hostCloses` is zeroed before every case.
        EXPECT_EQ(RunCard({{100, test.close}}), 1) << test.name;
        EXPECT_EQ(hostCloses, 1) << test.name;
        EXPECT_EQ(FindWindowA(nullptr, kCardCaption), nullptr) << test.name;
    }
}

TEST_F(CardDialog, AClickRestartsTheIdleSecondButKeepsTheCount) {
    BrowserStandIn browser;
    bool openAfter119 = false;
    int result = RunCard({
        {100,
         [&](HWND card) {
             for (int tick = 0; tick < 100; ++tick) {
                 SendMessageA(card, WM_TIMER, kCardIdleTimer, 0);
             }
             // The click lands on the maker's spot, so it also opens that page; 100 ticks before
             // it and 19 after it make 119 in total.
             SendMessageA(card, WM_LBUTTONDOWN, MK_LBUTTON, At(50, 250));
             for (int tick = 0; tick < 19; ++tick) {
                 SendMessageA(card, WM_TIMER, kCardIdleTimer, 0);
             }
             // Still open after 119 ticks, and closed by the next one, shows that the click did
             // not reset the count to zero.
             openAfter119 = IsWindowVisible(card) != FALSE;
             SendMessageA(card, WM_TIMER, kCardIdleTimer, 0);
         }},
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(openAfter119);
    EXPECT_EQ(hostCloses, 1);
    // The click opened the maker's page; wait for it, or it lands in the
    // next test's record.
    EXPECT_EQ(browser.WaitFor(1), std::vector<std::string>{"http://maker.example.com/"});
}

// --- The personalised copy: its message dialog opens from the edit area
// and from Ctrl+M, and cancelling it leaves the card open. ---

constexpr const char* kMessageCaption = "Enter your message";

struct KeyStroke {
    WORD key;
    bool up;
};

// Sends key strokes through the keyboard's input queue in one go, as a quick
// typist or a tool does: the card handles them after all of them happened,
// Ctrl included, so it must judge each key by the state that came with it.
void SendStrokes(HWND card, std::initializer_list<KeyStroke> strokes) {
    SetForegroundWindow(card);
    std::vector<INPUT> inputs;
    for (const KeyStroke& stroke : strokes) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = stroke.key;
        input.ki.dwFlags = stroke.up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

TEST_F(CardDialog, TheEditAreaAndCtrlMOpenMessageEntryAndNoPage) {
    BrowserStandIn browser;
    std::vector<std::string> opened;
    auto cancelMessage = [&](const char* how) {
        // `how` points to a string literal, so copying the pointer is enough. A step that finds no
        // message dialog records nothing, and the missing name then shows in the comparison.
        return Step{300, [&opened, how](HWND) {
                        HWND message = FindWindowA(nullptr, kMessageCaption);
                        if (message) {
                            opened.push_back(how);
                            PostMessageA(message, WM_COMMAND, IDCANCEL, 0);
                        }
                    }};
    };
    bool stillOpen = false;
    int result = RunCard({
        {100,
         [](HWND card) {
             // Posted rather than sent: the step returns first, so the message dialog's own loop
             // runs outside the step, where `inStep` doesn't block the cancelling step.
             PostMessageA(card, WM_LBUTTONDOWN, MK_LBUTTON, At(300, 30));
         }},
        cancelMessage("edit area"),
        {100,
         [](HWND card) {
             // The strokes are all queued before the card reads any of them, so Ctrl's state must
             // come with each key rather than from the keyboard's state at handling time.
             SendStrokes(card, {{VK_CONTROL, false}, {'M', false}, {'M', true}, {VK_CONTROL, true}});
         }},
        cancelMessage("Ctrl+M"),
        {100,
         [](HWND card) {
             SendStrokes(card, {{'M', false}, {'M', true}});
         }},
        cancelMessage("M without Ctrl"),
        {100,
         [](HWND card) {
             SendStrokes(
                 card, {{VK_CONTROL, false}, {'N', false}, {'N', true}, {'M', false}, {'M', true}, {VK_CONTROL, true}});
         }},
        cancelMessage("Ctrl+N Ctrl+M"),
        {100,
         [&](HWND card) {
             stillOpen = IsWindowVisible(card) != FALSE;
             PostMessageA(card, WM_COMMAND, IDCANCEL, 0);
         }},
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(stillOpen);
    // "M without Ctrl" must be missing: a bare M opens no message dialog.
    EXPECT_EQ(opened, (std::vector<std::string>{"edit area", "Ctrl+M", "Ctrl+N Ctrl+M"}));
    // Gives any page the clicks or keys might have started time to reach the log before checking
    // that none did.
    Sleep(500);
    EXPECT_EQ(RecordedUrls(), std::vector<std::string>{});
}

TEST_F(CardDialog, ASecondCardWhileOneIsOpenIsRefused) {
    int inner = -1;
    int result = RunCard({
        {100,
         [&](HWND) {
             // Runs inside the open card's modal loop; refusing the second card returns 0 and
             // leaves the first one open.
             inner = ShowCardDialog(GetModuleHandleA(nullptr), host, "vic1", "xgirl");
         }},
        {100,
         [](HWND card) {
             PostMessageA(card, WM_COMMAND, IDCANCEL, 0);
         }},
    });
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(result, 1);
}

}  // namespace
