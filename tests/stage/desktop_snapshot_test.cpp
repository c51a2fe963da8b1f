#include "stage/desktop_snapshot.h"

#include <gtest/gtest.h>

#include "gfx/gdi_objects.h"
#include "tests/gfx/gdi_test_util.h"

namespace {

constexpr int kScreenWidth = 200;
constexpr int kScreenHeight = 120;

// Two pictures of the same desktop at different moments: every pixel tells
// which moment and which place it was read from.
COLORREF Before(int x, int y) {
    return RGB(x, y, 10);
}

COLORREF After(int x, int y) {
    return RGB(x, 2 * y, 200);
}

// A screen to read from, showing `colour`.
struct FakeScreen {
    explicit FakeScreen(COLORREF (*colour)(int, int))
        : bitmap(MakeBitmap(kScreenWidth, kScreenHeight, colour)), dc(nullptr, bitmap.get()) {}
    WorkBitmap bitmap;
    MemoryDc dc;  // goes first, letting the bitmap go
};

// What a snapshot of `now` must hold when it was taken at `before` from the
// first picture and then moved there with the second on the screen.
std::vector<COLORREF> Expected(const RECT& before, const RECT& now) {
    HBITMAP expected = MakeBitmap(now.right - now.left, now.bottom - now.top, [&](int x, int y) {
        POINT p = {now.left + x, now.top + y};
        return PtInRect(&before, p) ? Before(p.x, p.y) : After(p.x, p.y);
    });
    std::vector<COLORREF> pixels = ReadPixels(expected);
    DeleteObject(expected);
    return pixels;
}

struct MoveCase {
    const char* what;
    RECT before, now;
};

TEST(DesktopSnapshot, ShiftsWhatItHoldsReadsOnlyTheRestAndKeepsTheOldPicture) {
    const MoveCase cases[] = {
        {"moved right", {20, 30, 80, 90}, {28, 30, 88, 90}},
        {"moved left and up", {20, 30, 80, 90}, {12, 26, 72, 86}},
        {"grown on the left", {40, 30, 100, 90}, {32, 30, 100, 90}},
        {"grown on every side", {40, 30, 100, 90}, {30, 20, 110, 100}},
        {"shrunk on the left", {40, 30, 100, 90}, {48, 30, 100, 90}},
        {"moved away", {10, 10, 50, 50}, {100, 60, 140, 100}},
        {"not moved", {20, 30, 80, 90}, {20, 30, 80, 90}},
    };
    for (const MoveCase& c : cases) {
        DesktopSnapshot snapshot;
        {
            FakeScreen screen(Before);
            snapshot.MoveTo(screen.dc.get(), c.before);
        }
        FakeScreen screen(After);
        snapshot.MoveTo(screen.dc.get(), c.now);
        EXPECT_TRUE(EqualRect(&snapshot.rect, &c.now)) << c.what;
        EXPECT_EQ(ReadPixels(snapshot.bitmap), Expected(c.before, c.now)) << c.what;
        // A move keeps the picture of the old place until the next one.
        if (!EqualRect(&c.before, &c.now)) {
            EXPECT_TRUE(EqualRect(&snapshot.previousRect, &c.before)) << c.what;
            EXPECT_EQ(ReadPixels(snapshot.previous), Expected(c.before, c.before)) << c.what;
        }
    }
}

TEST(DesktopSnapshot, AForgottenSnapshotReadsItsNextPlaceWhole) {
    DesktopSnapshot snapshot;
    {
        FakeScreen screen(Before);
        snapshot.MoveTo(screen.dc.get(), RECT{20, 30, 80, 90});
    }
    snapshot.Forget();
    FakeScreen screen(After);
    snapshot.MoveTo(screen.dc.get(), RECT{20, 30, 80, 90});
    EXPECT_EQ(ReadPixels(snapshot.bitmap), Expected(RECT{}, RECT{20, 30, 80, 90}));
}

TEST(DesktopSnapshot, TakesWhatAnotherHoldsOfItsRectangle) {
    DesktopSnapshot mine, other;
    FakeScreen before(Before);
    FakeScreen after(After);
    mine.MoveTo(before.dc.get(), RECT{20, 30, 80, 90});
    other.MoveTo(after.dc.get(), RECT{60, 10, 120, 50});
    EXPECT_FALSE(mine.TakeFrom(mine));
    EXPECT_TRUE(mine.TakeFrom(other));
    // Where the other lies, its pixels; elsewhere what this one read.
    HBITMAP expected = MakeBitmap(60, 60, [](int x, int y) {
        POINT p = {20 + x, 30 + y};
        RECT theirs = {60, 10, 120, 50};
        return PtInRect(&theirs, p) ? After(p.x, p.y) : Before(p.x, p.y);
    });
    EXPECT_EQ(ReadPixels(mine.bitmap), ReadPixels(expected));
    DeleteObject(expected);

    DesktopSnapshot apart;
    apart.MoveTo(before.dc.get(), RECT{150, 80, 190, 110});
    EXPECT_FALSE(apart.TakeFrom(other));
}

TEST(DesktopSnapshot, TellsWhetherTheScreenStillShowsTheOldPlaceAroundTheNewOne) {
    DesktopSnapshot snapshot;
    FakeScreen before(Before);
    snapshot.MoveTo(before.dc.get(), RECT{20, 30, 80, 90});
    snapshot.MoveTo(before.dc.get(), RECT{28, 30, 88, 90});
    const RECT now = {28, 30, 88, 90};
    EXPECT_TRUE(snapshot.PreviousShownAround(before.dc.get(), now));

    struct Case {
        const char* what;
        POINT changed;
        bool shown;
    } cases[] = {
        {"a pixel in the strip left behind", {20, 60}, false},
        {"its last column", {27, 89}, false},
        {"under the new place", {28, 30}, true},
        {"outside the old place", {19, 60}, true},
    };
    for (const Case& c : cases) {
        FakeScreen screen(Before);
        SetPixel(screen.dc.get(), c.changed.x, c.changed.y, RGB(255, 255, 255));
        EXPECT_EQ(snapshot.PreviousShownAround(screen.dc.get(), now), c.shown) << c.what;
    }
}

}  // namespace
