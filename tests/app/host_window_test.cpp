// The host window, in-process: a real Application with the card's resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <tuple>
#include <vector>

#include "app/application.h"
#include "stage/performer.h"
#include "stage/scene.h"
#include "stage/sprite.h"
#include "stage/stage.h"
#include "tests/app/message_pump.h"

namespace {

std::tuple<int, int, int, int> PoseOf(const Sprite* sprite) {
    return {sprite->state, sprite->frameBase, sprite->frameOffset, sprite->counter};
}

class HostWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NE(RegisterHostClass(GetModuleHandleA(nullptr)), 0); }

    void SetUp() override {
        // The host window deletes the Application when it is destroyed.
        app = new Application(GetModuleHandleA(nullptr), "");
        ASSERT_NE(app->hostWindow, nullptr);
        host = app->hostWindow;
    }
    void TearDown() override {
        if (IsWindow(host)) {
            DestroyWindow(host);
            PumpMessages(200, host);
        }
    }

    Application* app = nullptr;
    HWND host = nullptr;
};

TEST_F(HostWindow, IsHiddenWithItsClassTitleAndApplication) {
    EXPECT_EQ(FindWindowA("trail", "Cardling"), host);
    EXPECT_FALSE(IsWindowVisible(host));
    EXPECT_EQ(GetWindowLongPtrA(host, 0), reinterpret_cast<LONG_PTR>(app));
    EXPECT_EQ(GetClassWord(host, 0), static_cast<WORD>(reinterpret_cast<UINT_PTR>(host)));
    EXPECT_NE(app->stage, nullptr);
}

// The default window procedure announces every system command it is about to
// carry out to the thread's CBT hook; a command the host window swallows never
// gets that far.
std::vector<WPARAM> defaultSysCommands;

LRESULT CALLBACK RecordSysCommands(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_SYSCOMMAND)
        defaultSysCommands.push_back(wParam & 0xFFF0);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class SysCommandHook {
public:
    SysCommandHook() {
        defaultSysCommands.clear();
        hook = SetWindowsHookExA(WH_CBT, RecordSysCommands, nullptr, GetCurrentThreadId());
    }
    ~SysCommandHook() { UnhookWindowsHookEx(hook); }
    HHOOK hook;
};

TEST_F(HostWindow, KeepsTheScreenSaverCommandFromTheDefaultHandling) {
    SysCommandHook hook;
    ASSERT_NE(hook.hook, nullptr);

    // The hook does see the default handling, on a window that leaves the
    // command to it.
    HWND plain = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    SendMessageA(plain, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    DestroyWindow(plain);
    ASSERT_EQ(defaultSysCommands, std::vector<WPARAM>{SC_SCREENSAVE});

    defaultSysCommands.clear();
    EXPECT_EQ(SendMessageA(host, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_TRUE(defaultSysCommands.empty());
    EXPECT_TRUE(IsWindow(host));

    // Other commands take the default path: SC_CLOSE closes the card.
    SendMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(defaultSysCommands, std::vector<WPARAM>{SC_CLOSE});
    WPARAM quitCode = 99;
    PumpMessages(5000, host, &quitCode);
    EXPECT_FALSE(IsWindow(host));
    EXPECT_EQ(quitCode, 0u);
}

TEST_F(HostWindow, AnyTimerIdTicksTheStage) {
    Sprite* box = app->stage->performers[0]->GetSprite(0);
    ASSERT_NE(box, nullptr);
    auto before = PoseOf(box);
    for (int i = 0; i < 40; i++)
        SendMessageA(host, WM_TIMER, 7, 0);
    EXPECT_NE(PoseOf(box), before);
}

TEST_F(HostWindow, TimerOneFiresEveryHundredMilliseconds) {
    // Two seconds, with room for a busy machine that delays a few ticks.
    int ticks = PumpMessages(2000, host);
    EXPECT_GE(ticks, 12);
    EXPECT_LE(ticks, 22);
}

TEST_F(HostWindow, CloseDestroysTheWindowAndQuitsWithCodeZero) {
    PostMessageA(host, WM_CLOSE, 0, 0);
    WPARAM quitCode = 99;
    PumpMessages(5000, host, &quitCode);
    EXPECT_EQ(quitCode, 0u);
    EXPECT_FALSE(IsWindow(host));
}

}  // namespace
