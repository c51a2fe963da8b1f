// Whole-factor enlargement: every source pixel must become one solid
// factor x factor block of its own colour, on the true-colour and on the
// 8-bit palette display.
#include "gfx/bitmap_scale.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "gfx/bitmap_ops.h"
#include "gfx/display_scale.h"
#include "tests/gfx/gdi_test_util.h"

namespace {

// Colours that stay apart on the 8-bit display too (all among its static
// colours), laid out so that no pixel has the colour of a neighbour.
COLORREF Pattern(int x, int y) {
    static const COLORREF colours[] = {RGB(0, 0, 0),   RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),
                                       RGB(0, 0, 255), RGB(255, 255, 0),   RGB(0, 255, 255), RGB(255, 0, 255)};
    return colours[(x * 3 + y * 5) % 8];
}

// Every pixel of `scaled` (at `left`, `top` of a picture `scaledWidth` wide)
// against the source pixel it enlarges; the first mismatch, or "".
std::string FirstWrongPixel(const std::vector<COLORREF>& source, int width, int height,
                            const std::vector<COLORREF>& scaled, int scaledWidth, int left, int top, int factor) {
    for (int y = 0; y < height * factor; ++y) {
        for (int x = 0; x < width * factor; ++x) {
            COLORREF want = source[size_t(y / factor) * width + x / factor];
            COLORREF got = scaled[size_t(top + y) * scaledWidth + left + x];
            if (got != want) {
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return "";
}

TEST(ScaleBitmap, EachPixelBecomesOneSolidBlockOfItsColour) {
    struct Case {
        int width, height, factor;
    };
    // Odd sizes, a single pixel, and the card picture's size.
    const Case cases[] = {{1, 1, 1}, {7, 5, 1}, {1, 1, 2}, {7, 5, 2}, {13, 3, 3}, {5, 9, 4}, {493, 359, 2}};
    for (const Case& test : cases) {
        HBITMAP source = MakeBitmap(test.width, test.height, Pattern);
        std::vector<COLORREF> before = ReadPixels(source);
        HBITMAP scaled = ScaleBitmap(source, test.factor);
        EXPECT_EQ(GetBitmapWidth(scaled), test.width * test.factor);
        EXPECT_EQ(GetBitmapHeight(scaled), test.height * test.factor);
        EXPECT_EQ(FirstWrongPixel(before, test.width, test.height, ReadPixels(scaled), test.width * test.factor, 0, 0,
                                  test.factor),
                  "")
            << test.width << "x" << test.height << " at " << test.factor;
        EXPECT_EQ(ReadPixels(source), before);
        DeleteObject(scaled);
        DeleteObject(source);
    }
}

TEST(ScaleBitmap, ANullSourceGivesNoBitmap) {
    EXPECT_EQ(ScaleBitmap(nullptr, 2), nullptr);
}

TEST(DrawBitmapPartScaled, DrawsOnlyThePartEnlargedAtItsPlace) {
    for (int factor : {1, 2, 3}) {
        HBITMAP source = MakeBitmap(9, 7, Pattern);
        // The part (2, 1, 5, 4) of the source, drawn at (3, 2) of the target.
        HBITMAP part = MakeBitmap(5, 4, [](int x, int y) { return Pattern(x + 2, y + 1); });
        int targetWidth = 5 * factor + 6;
        int targetHeight = 4 * factor + 5;
        HBITMAP target = MakeBitmap(targetWidth, targetHeight, [](int, int) { return RGB(128, 128, 128); });
        std::vector<COLORREF> before = ReadPixels(target);
        {
            MemoryDc dc(nullptr, target);
            DrawBitmapPartScaled(dc.get(), source, 3, 2, 5, 4, 2, 1, factor);
        }
        std::vector<COLORREF> pixels = ReadPixels(target);
        EXPECT_EQ(FirstWrongPixel(ReadPixels(part), 5, 4, pixels, targetWidth, 3, 2, factor), "") << factor;
        for (int y = 0; y < targetHeight; ++y) {
            for (int x = 0; x < targetWidth; ++x) {
                bool drawn = x >= 3 && x < 3 + 5 * factor && y >= 2 && y < 2 + 4 * factor;
                size_t at = size_t(y) * targetWidth + x;
                if (!drawn && pixels[at] != before[at]) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " around the part changed at factor " << factor;
                    return;
                }
            }
        }
        DeleteObject(target);
        DeleteObject(part);
        DeleteObject(source);
    }
}

TEST(ScaleForDpi, WholeStepsOf96DpiWithHalvesRoundedUp) {
    struct Case {
        int dpi, scale;
    };
    const Case cases[] = {{0, 1},   {72, 1},  {96, 1},  {120, 1}, {143, 1}, {144, 2},
                          {192, 2}, {239, 2}, {240, 3}, {288, 3}, {384, 4}};
    for (const Case& test : cases) {
        EXPECT_EQ(ScaleForDpi(test.dpi), test.scale) << test.dpi;
    }
}

TEST(ScaleToFit, TheLargestFactorAtWhichTheContentFits) {
    struct Case {
        int scale;
        SIZE content, room;
        int fitted;
    };
    const Case cases[] = {
        {3, {260, 210}, {1920, 1080}, 3},  // room to spare
        {3, {260, 210}, {780, 630}, 3},    // exactly the content at 3
        {3, {260, 210}, {1920, 629}, 2},   // one row short
        {3, {260, 210}, {779, 1080}, 2},   // one column short
        {3, {260, 210}, {519, 1080}, 1},   // too narrow for 2 as well
        {2, {260, 210}, {100, 100}, 1},    // nothing fits: the picture's own size
        {1, {260, 210}, {4000, 4000}, 1},  // never above the display's factor
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ScaleToFit(test.scale, test.content, test.room), test.fitted)
            << test.scale << " in " << test.room.cx << " x " << test.room.cy;
    }
}

}  // namespace
