// Messages a stranger can post to the host window: any process on the
// desktop can find it by its class and post it anything.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "app/application.h"
#include "tests/app/message_pump.h"

namespace {

TEST(HostWindowMessages, PostedUserMessagesFreeNothingAndLeaveTheCardRunning) {
    // Already registered when the other host window tests ran first.
    ATOM registered = RegisterHostClass(GetModuleHandleA(nullptr));
    // The host window deletes the Application when it is destroyed.
    Application* app = new Application(GetModuleHandleA(nullptr), "");
    HWND host = app->hostWindow;
    ASSERT_NE(host, nullptr);

    // Memory this process owns, as a stranger might guess its handle.
    const char kText[] = "still ours";
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof kText);
    ASSERT_NE(memory, nullptr);
    std::memcpy(GlobalLock(memory), kText, sizeof kText);
    GlobalUnlock(memory);
    const LPARAM values[] = {reinterpret_cast<LPARAM>(memory), 0, 1, 0x7FFF0000, -1};
    for (LPARAM value : values) {
        for (UINT message : {UINT{WM_USER}, UINT{WM_USER + 1}})
            ASSERT_TRUE(PostMessageA(host, message, 0, value));
    }
    PumpMessages(500, host);

    EXPECT_TRUE(IsWindow(host));
    EXPECT_EQ(GlobalSize(memory), sizeof kText);
    const char* text = static_cast<const char*>(GlobalLock(memory));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, kText);
    GlobalUnlock(memory);
    GlobalFree(memory);

    DestroyWindow(host);
    PumpMessages(200, host);
    if (registered)
        UnregisterClassA(MAKEINTATOM(registered), GetModuleHandleA(nullptr));
}

}  // namespace
