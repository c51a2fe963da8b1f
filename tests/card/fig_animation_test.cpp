// The animation player over FIG images made here, timed by a clock the tests
// move by hand.
#include "gfx/fig_animation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/gfx/fig_builder.h"
#include "tests/gfx/gdi_test_util.h"

namespace {

// Read by FakeClock, so the player's time moves only when a test assigns it; SetUp resets it
// before each test, and TickAt takes absolute times, not steps.
DWORD fakeNow = 0;
// Handed to the player through SetClock, so every delay below is measured against fakeNow and
// never against the real clock.
DWORD WINAPI FakeClock() {
    return fakeNow;
}

// A frame of one palette index, left in place, its pixels stored uncompressed:
// two images of the same frame sizes have the same layout.
FigTestFrame SolidFrame(int width, int height, int index, int delay) {
    FigTestFrame frame;
    frame.width = static_cast<int16_t>(width);
    frame.height = static_cast<int16_t>(height);
    frame.delay = static_cast<int16_t>(delay);
    frame.disposal = 1;
    // Every pixel holds the same index, so any pixel inside the frame shows its colour.
    frame.pixels.assign(static_cast<size_t>(width) * height, static_cast<uint8_t>(index));
    frame.zlibLevel = Z_NO_COMPRESSION;
    return frame;
}

// Frame i (from 1) is a solid rectangle of palette index i, or of `colourBase`
// + i: two images differing only in colourBase have the same layout.
std::vector<FigTestFrame> SolidFrames(int count, int delay, int colourBase = 0) {
    std::vector<FigTestFrame> frames;
    for (int i = 1; i <= count; ++i) {
        FigTestFrame frame = SolidFrame(4, 3, colourBase + i, delay);
        // Frames 1 to 10 sit at left 0, 2, ..., 18, and frame 11 starts again at 0; tops run 1, 2,
        // 3, 4, 0. A 4x3 frame therefore always fits the 30x10 canvas: at most 18 + 4 = 22 across
        // and 4 + 3 = 7 down.
        frame.left = static_cast<int16_t>(2 * (i - 1) % 20);
        frame.top = static_cast<int16_t>(i % 5);
        frames.push_back(frame);
    }
    return frames;
}

class FigAnimationTest : public ::testing::Test {
protected:
    void SetUp() override { fakeNow = 100000; }

    // The bytes are copied into `data` and the player is attached to that copy, so later tests can
    // overwrite them in place. The clock goes in before anything that may read the time.
    void Start(const std::vector<uint8_t>& fig) {
        data = fig;
        player.SetClock(FakeClock);
        RECT placement = {0, 0, 30, 10};
        // ASSERT_TRUE inside a helper returns only from Start; the calling test runs on after a
        // failed Attach.
        ASSERT_TRUE(player.Attach(nullptr, data.data(), static_cast<DWORD>(data.size()), &placement));
        // Going to play is what puts frame 1 on the canvas: PaintCopiesTheCanvasAtThePlacement
        // finds nothing drawn before it.
        player.SetState(FigAnimation::kPlaying);
    }

    // Moves the clock and ticks; returns the frame then on show.
    int TickAt(DWORD now) {
        fakeNow = now;
        player.Tick();
        return player.FrameNumber();
    }

    COLORREF CanvasAt(int x, int y) { return BitmapPixel(player.Canvas(), x, y); }

    // The colour frame `number` of SolidFrames left at its own place.
    COLORREF ShownColour(const std::vector<FigTestFrame>& frames, int number) {
        // Frame numbers count from 1, so `number - 1` indexes the vector. The pixel one step in
        // from the top-left corner lies inside the 4x3 frame.
        const FigTestFrame& frame = frames[number - 1];
        return CanvasAt(frame.left + 1, frame.top + 1);
    }

    // Declared before `player`, so it is destroyed after the player and outlives every read the
    // player makes of it.
    std::vector<uint8_t> data;
    FigAnimation player;
};

TEST_F(FigAnimationTest, ShowsFrameOneAtOnceAndTheNextOnTheFirstTickAfterItsDelay) {
    std::vector<FigTestFrame> frames = SolidFrames(3, 100);
    Start(BuildFig(frames, 30, 10));
    EXPECT_EQ(player.FrameNumber(), 1);
    EXPECT_EQ(ShownColour(frames, 1), TestPaletteColour(1));
    // 50 ms ticks from the start: the first at or after 1000 ms shows frame 2.
    DWORD start = fakeNow;
    for (DWORD t = 50; t < 1000; t += 50) {
        ASSERT_EQ(TickAt(start + t), 1) << t;
    }
    EXPECT_EQ(TickAt(start + 1000), 2);
    EXPECT_EQ(ShownColour(frames, 2), TestPaletteColour(2));
}

TEST_F(FigAnimationTest, DelayZeroMakesTheNextTickAdvanceAgain) {
    std::vector<FigTestFrame> frames = SolidFrames(3, 10);
    // Frame 1's delay of 10 (100 ms) moves to frame 2; frame 2's zero delay lets a tick at that
    // same moment move on to frame 3.
    frames[1].delay = 0;
    Start(BuildFig(frames, 30, 10));
    EXPECT_EQ(TickAt(fakeNow + 100), 2);
    EXPECT_EQ(TickAt(fakeNow), 3);
}

TEST_F(FigAnimationTest, LoopCountTwoPlaysThreePassesThenHoldsTheLastFrame) {
    std::vector<FigTestFrame> frames = SolidFrames(3, 10);
    Start(BuildFig(frames, 30, 10, 2));
    std::vector<int> shown = {player.FrameNumber()};
    for (int i = 0; i < 11; ++i) {
        // Each tick is 100 ms later, which is one full delay of 10. The nine ticks of three passes
        // run 1, 2, 3 three times, and the last two ticks stay on frame 3.
        shown.push_back(TickAt(fakeNow + 100));
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2, 3, 3, 3, 3}));
    EXPECT_EQ(ShownColour(frames, 3), TestPaletteColour(3));
}

// The player reads the caller's bytes for every decode, so swapping them for
// an image of the same layout in other colours shows which frames it decoded.
TEST_F(FigAnimationTest, EndlessLoopServesTheSecondPassFromTheCache) {
    std::vector<FigTestFrame> frames = SolidFrames(14, 10);
    // 300 units make 3000 ms, so the second pass starts only on the tick at +3000 and not on the
    // one at +2999.
    frames[13].delay = 300;
    Start(BuildFig(frames, 30, 10));
    for (int number = 2; number <= 14; ++number) {
        ASSERT_EQ(TickAt(fakeNow + 100), number);
    }
    // A colourBase of 100 changes only pixel values, so the image has the same size and layout and
    // can be copied over the bytes the player reads.
    std::vector<uint8_t> recoloured = BuildFig(SolidFrames(14, 10, 100), 30, 10);
    ASSERT_EQ(recoloured.size(), data.size());
    memcpy(data.data(), recoloured.data(), data.size());

    EXPECT_EQ(TickAt(fakeNow + 2999), 14);
    for (int number = 1; number <= 14; ++number) {
        ASSERT_EQ(TickAt(fakeNow + 3000), number);
        // The original colours still show after the bytes were replaced, so no frame of the second
        // pass was decoded again.
        EXPECT_EQ(ShownColour(frames, number), TestPaletteColour(number)) << number;
    }
    EXPECT_EQ(player.CachedFrameCount(), 14);
}

TEST_F(FigAnimationTest, MoreFramesThanTheCacheAreDecodedOnEveryPassInOrder) {
    std::vector<FigTestFrame> frames = SolidFrames(25, 10);
    Start(BuildFig(frames, 30, 10));
    for (int number = 2; number <= 25; ++number) {
        ASSERT_EQ(TickAt(fakeNow + 100), number);
        ASSERT_LE(player.CachedFrameCount(), FigAnimation::kCacheSize);
    }
    std::vector<uint8_t> recoloured = BuildFig(SolidFrames(25, 10, 100), 30, 10);
    ASSERT_EQ(recoloured.size(), data.size());
    memcpy(data.data(), recoloured.data(), data.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (int number = 1; number <= 25; ++number) {
            ASSERT_EQ(TickAt(fakeNow + 100), number);
            // With 25 frames, every frame, frame 1 included, shows the recoloured index 100 +
            // number, so each was decoded from the replaced bytes on both passes.
            EXPECT_EQ(ShownColour(frames, number), TestPaletteColour(100 + number)) << number;
            ASSERT_LE(player.CachedFrameCount(), FigAnimation::kCacheSize);
        }
    }
    // After the passes the cache is full, never beyond its size.
    EXPECT_EQ(player.CachedFrameCount(), FigAnimation::kCacheSize);
}

TEST_F(FigAnimationTest, PauseKeepsTheRemainingDelay) {
    Start(BuildFig(SolidFrames(3, 100), 30, 10));
    DWORD start = fakeNow;
    // Paused 600 ms into frame 1's 1000 ms delay, so 400 ms remain.
    fakeNow = start + 600;
    player.SetState(FigAnimation::kPaused);
    EXPECT_EQ(TickAt(start + 5000), 1);
    // Setting the state it already has changes no timing.
    fakeNow = start + 7000;
    player.SetState(FigAnimation::kPaused);
    fakeNow = start + 9000;
    player.SetState(FigAnimation::kPlaying);
    player.SetState(FigAnimation::kPlaying);
    EXPECT_EQ(TickAt(start + 9399), 1);
    // Play resumed at +9000 with 400 ms left, so frame 2 is due at +9400.
    EXPECT_EQ(TickAt(start + 9400), 2);
}

TEST_F(FigAnimationTest, RewindShowsFrameOneAndHoldsIt) {
    std::vector<FigTestFrame> frames = SolidFrames(3, 100);
    Start(BuildFig(frames, 30, 10));
    DWORD start = fakeNow;
    EXPECT_EQ(TickAt(start + 1000), 2);
    fakeNow = start + 1200;
    // Rewound 200 ms into frame 2's delay; frame 1 shows at once and the tick at +9000 keeps it.
    player.SetState(FigAnimation::kRewound);
    EXPECT_EQ(player.FrameNumber(), 1);
    EXPECT_EQ(TickAt(start + 9000), 1);
    // Play goes on with frame 1's full delay, counted from the rewind.
    fakeNow = start + 10000;
    player.SetState(FigAnimation::kPlaying);
    EXPECT_EQ(TickAt(start + 10999), 1);
    EXPECT_EQ(TickAt(start + 11000), 2);
}

TEST_F(FigAnimationTest, TransparentPixelsLeaveTheCanvasUnchanged) {
    // Frame 1 covers the whole 8x4 canvas with index 10. Frame 2, placed at (2, 1), has key index
    // 1 and shows index 20 elsewhere.
    std::vector<FigTestFrame> frames = {SolidFrame(8, 4, 10, 10), SolidFrame(4, 2, 0, 0)};
    frames[1].left = 2;
    frames[1].top = 1;
    frames[1].transparentIndex = 1;
    frames[1].pixels = {1, 20, 1, 20, 20, 1, 20, 1};
    Start(BuildFig(frames, 8, 4));
    ASSERT_EQ(TickAt(fakeNow + 100), 2);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool inFrame = x >= 2 && x < 6 && y >= 1 && y < 3;
            // The canvas point maps to the frame pixel (y - 1) * 4 + (x - 2); for (3, 2) that is
            // pixels[5] = 1, the key, so colour 10 stays.
            bool opaque = inFrame && frames[1].pixels[(y - 1) * 4 + (x - 2)] != 1;
            EXPECT_EQ(CanvasAt(x, y), TestPaletteColour(opaque ? 20 : 10)) << x << "," << y;
        }
    }
}

// Disposal 2 clears the old frame's place to the new frame's key colour;
// disposal 3 brings back what lay under the old frame.
TEST_F(FigAnimationTest, DisposalActsOnThePreviousFramesArea) {
    struct Case {
        int disposal;
        COLORREF expected;
    };
    for (Case test : {Case{1, TestPaletteColour(30)}, Case{2, TestPaletteColour(1)}, Case{3, TestPaletteColour(10)}}) {
        // Frame 2 covers (0, 0) to (1, 1), and frame 3 sits at (4, 0) with key index 1. Pixel (1,
        // 1) lies only under frame 2. It keeps colour 30 for disposal 1, takes the key colour for
        // disposal 2, and returns to frame 1's colour 10 for disposal 3.
        std::vector<FigTestFrame> frames = {SolidFrame(8, 4, 10, 10), SolidFrame(2, 2, 30, 10),
                                            SolidFrame(2, 2, 40, 10)};
        frames[1].disposal = static_cast<int16_t>(test.disposal);
        frames[2].left = 4;
        frames[2].transparentIndex = 1;
        FigAnimation fresh;
        std::vector<uint8_t> fig = BuildFig(frames, 8, 4);
        fresh.SetClock(FakeClock);
        RECT placement = {0, 0, 8, 4};
        ASSERT_TRUE(fresh.Attach(nullptr, fig.data(), static_cast<DWORD>(fig.size()), &placement));
        fresh.SetState(FigAnimation::kPlaying);
        // fakeNow is not reset between cases, so each step adds to it; 100 ms covers each frame's
        // delay of 10.
        fakeNow += 100;
        fresh.Tick();
        fakeNow += 100;
        fresh.Tick();
        ASSERT_EQ(fresh.FrameNumber(), 3);
        EXPECT_EQ(BitmapPixel(fresh.Canvas(), 1, 1), test.expected) << test.disposal;
        EXPECT_EQ(BitmapPixel(fresh.Canvas(), 5, 1), TestPaletteColour(40)) << test.disposal;
    }
}

TEST_F(FigAnimationTest, PaintCopiesTheCanvasAtThePlacement) {
    std::vector<FigTestFrame> frames = SolidFrames(2, 10);
    // Start is not used because it would start playing before the first Paint.
    data = BuildFig(frames, 30, 10);
    player.SetClock(FakeClock);
    RECT placement = {5, 7, 35, 17};
    ASSERT_TRUE(player.Attach(nullptr, data.data(), static_cast<DWORD>(data.size()), &placement));

    WorkBitmap target(MakeBitmap(40, 20, [](int, int) { return RGB(255, 255, 255); }));
    MemoryDc memory(nullptr, target.get());
    HDC dc = memory.get();
    RECT all = {0, 0, 40, 20};
    player.Paint(dc, &all);
    EXPECT_EQ(GetPixel(dc, 5 + frames[0].left + 1, 7 + frames[0].top + 1), RGB(255, 255, 255))
        << "nothing is painted before the first frame";
    player.SetState(FigAnimation::kPlaying);
    player.Paint(dc, &all);
    EXPECT_EQ(GetPixel(dc, 5 + frames[0].left + 1, 7 + frames[0].top + 1), TestPaletteColour(1));
    // (4, 6) lies just above and left of the placement's corner at (5, 7), so it stays white.
    EXPECT_EQ(GetPixel(dc, 4, 6), RGB(255, 255, 255));
}

TEST(FigAnimationData, RefusesDataThatIsNotAFigImage) {
    std::vector<uint8_t> fig = BuildFig(SolidFrames(1, 10), 4, 4);
    // Changing one of the image's first bytes makes Attach refuse it. Later SetState and Tick
    // calls still leave FrameNumber at 0.
    fig[3] = '2';
    FigAnimation player;
    RECT placement = {0, 0, 4, 4};
    EXPECT_FALSE(player.Attach(nullptr, fig.data(), static_cast<DWORD>(fig.size()), &placement));
    player.SetState(FigAnimation::kPlaying);
    player.Tick();
    EXPECT_EQ(player.FrameNumber(), 0);
}

TEST(FigAnimationData, AnImageWithoutFramesShowsNothing) {
    std::vector<uint8_t> fig = BuildFig({}, 4, 4);
    FigAnimation player;
    RECT placement = {0, 0, 4, 4};
    ASSERT_TRUE(player.Attach(nullptr, fig.data(), static_cast<DWORD>(fig.size()), &placement));
    player.SetState(FigAnimation::kPlaying);
    player.Tick();
    // An image with no frames still attaches; nothing is cached and the canvas keeps its black at
    // (1, 1).
    EXPECT_EQ(player.CachedFrameCount(), 0);
    EXPECT_EQ(BitmapPixel(player.Canvas(), 1, 1), RGB(0, 0, 0));
}

}  // namespace
