// Fitting and word wrap of the greeting with the real fonts of the system.
// Under Wine "Arial" resolves to Liberation Sans, which has Arial's metrics;
// the figures below are those metrics at 96 dots per inch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/message_layout.h"
#include "tests/stage/sprites_canvas.h"

namespace {

constexpr int kTagWidth = 174;
constexpr int kTagHeight = 151;

int LogPixelsY() {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

HFONT ArialAt(int points) {
    LOGFONTA logFont = {};
    logFont.lfHeight = -MulDiv(points, LogPixelsY(), 72);
    strcpy(logFont.lfFaceName, "Arial");
    return CreateFontIndirectA(&logFont);
}

int PointsOf(HFONT font) {
    LOGFONTA logFont = {};
    GetObjectA(font, sizeof(logFont), &logFont);
    for (int points : kMessagePointSizes) {
        if (logFont.lfHeight == -MulDiv(points, LogPixelsY(), 72)) {
            return points;
        }
    }
    return 0;
}

SIZE Measure(HFONT font, const wchar_t* text) {
    Canvas canvas(1, 1);
    HGDIOBJ old = SelectObject(canvas.dc, font);
    SIZE size = {};
    GetTextExtentPoint32W(canvas.dc, text, int(wcslen(text)), &size);
    SelectObject(canvas.dc, old);
    return size;
}

// The holder with a font of the given size, as FitMessageFont leaves it.
void UseSize(MessageFont* holder, int points) {
    if (holder->font) {
        DeleteObject(holder->font);
    }
    holder->font = ArialAt(points);
    holder->smallestSize = points == kMessagePointSizes[4];
}

std::wstring Lines(int count) {
    std::wstring text;
    for (int i = 0; i < count; i++) {
        text += i ? L"\r\nab" : L"ab";
    }
    return text;
}

// Preconditions of the rig, not behaviour of the layout: the fitting cases
// below count on the rig's fonts measuring exactly this.
TEST(RigPrecondition, ArialOrItsMetricTwinIsSelected) {
    MessageFont holder;
    FitMessageFont(&holder, L"Joyeux Noel", kTagWidth, kTagHeight, 1);
    Canvas canvas(1, 1);
    HGDIOBJ old = SelectObject(canvas.dc, holder.font);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(canvas.dc, sizeof(face), face);
    SelectObject(canvas.dc, old);
    EXPECT_TRUE(std::string(face) == "Arial" || std::string(face) == "Liberation Sans") << face;

    ASSERT_EQ(LogPixelsY(), 96);
    HFONT big = ArialAt(36);
    SIZE size = Measure(big, L"Joyeux Noel");
    DeleteObject(big);
    EXPECT_EQ(size.cx, 266);
    EXPECT_EQ(size.cy, 53);
}

TEST(RigPrecondition, LineHeightsOfTheFiveSizes) {
    const int heights[] = {53, 36, 23, 17, 12};
    for (int i = 0; i < 5; i++) {
        HFONT font = ArialAt(kMessagePointSizes[i]);
        EXPECT_EQ(Measure(font, L"ab").cy, heights[i]) << kMessagePointSizes[i] << " pt";
        DeleteObject(font);
    }
}

struct FitCase {
    const char* name;
    std::wstring text;
    int points;
    BOOL smallest;
};

TEST(FitMessageFont, PicksTheLargestSizeThatHoldsTheWholeText) {
    const std::wstring longWord(30, L'W');
    const FitCase cases[] = {
        {"short line", L"Hi", 36, FALSE},
        // Neither of its lines fits 174 pixels at 24 points.
        {"the card's own message", L"Joyeux No\u00EBl\r\n---------------------", 16, FALSE},
        {"two lines", Lines(2), 36, FALSE},
        {"three lines", Lines(3), 24, FALSE},
        {"four lines", Lines(4), 24, FALSE},
        {"five lines", Lines(5), 16, FALSE},
        {"six lines", Lines(6), 16, FALSE},
        {"seven lines", Lines(7), 12, FALSE},
        {"eight lines", Lines(8), 12, FALSE},
        {"nine lines", Lines(9), 8, TRUE},
        {"a word too wide at every size", longWord, 8, TRUE},
        {"soft breaks onto two lines", L"Merry Christmas", 24, FALSE},
        {"empty", L"", 8, TRUE},
        {"255 characters", std::wstring(255, L'x'), 8, TRUE},
    };
    for (const FitCase& c : cases) {
        MessageFont holder;
        FitMessageFont(&holder, c.text.c_str(), kTagWidth, kTagHeight, 1);
        ASSERT_NE(holder.font, nullptr) << c.name;
        EXPECT_EQ(PointsOf(holder.font), c.points) << c.name;
        EXPECT_EQ(holder.smallestSize, c.smallest) << c.name;
    }
}

// The right end of the ink on each line slot of `canvas`, from `top` down in
// steps of `lineHeight`; 0 for a slot without ink.
std::vector<int> LineEnds(const Canvas& canvas, int top, int lineHeight) {
    std::vector<int> ends;
    for (int slot = top; slot + lineHeight <= canvas.height; slot += lineHeight) {
        int end = 0;
        for (int y = slot; y < slot + lineHeight; y++) {
            for (int x = canvas.width - 1; x > end; x--) {
                if (canvas.At(x, y) != RGB(255, 255, 255)) {
                    end = x;
                }
            }
        }
        ends.push_back(end);
    }
    while (!ends.empty() && ends.back() == 0) {
        ends.pop_back();
    }
    return ends;
}

// On a tag enlarged twice the message is set at twice the points, so it
// picks the same size of the table and breaks into the same lines: every
// line as long as before, twice over, within font rounding.
TEST(FitMessageFont, TheSameLinesAtTwiceTheScale) {
    const wchar_t* texts[] = {
        L"Hi",
        L"Joyeux No\u00EBl\r\n---------------------",
        L"Merry Christmas to you",
        L"Merry Christmas and a happy new year to you and all of yours, from all of us",
        L"aaaa aaaa aaaa     bbbb cc ddddddd eeeeeeee ff",
        L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
    };
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(text);
        std::vector<int> lines[2];
        LONG heights[2];
        for (int scale : {1, 2}) {
            MessageFont holder;
            FitMessageFont(&holder, text, kTagWidth * scale, kTagHeight * scale, scale);
            LOGFONTA logFont = {};
            GetObjectA(holder.font, sizeof(logFont), &logFont);
            heights[scale - 1] = logFont.lfHeight;
            RECT box = {0, 0, kTagWidth * scale, kTagHeight * scale};
            Canvas canvas(box.right, box.bottom);
            DrawWrappedText(&holder, text, RGB(0, 0, 0), canvas.dc, &box, TRUE);
            HGDIOBJ old = SelectObject(canvas.dc, holder.font);
            TEXTMETRICA metrics;
            GetTextMetricsA(canvas.dc, &metrics);
            SelectObject(canvas.dc, old);
            lines[scale - 1] = LineEnds(canvas, 0, metrics.tmHeight);
        }
        bool sameSize = false;
        for (int points : kMessagePointSizes) {
            sameSize |= heights[0] == -MulDiv(points, 96, 72) && heights[1] == -MulDiv(points, 192, 72);
        }
        EXPECT_TRUE(sameSize) << "heights " << heights[0] << " and " << heights[1];
        ASSERT_EQ(lines[1].size(), lines[0].size());
        for (size_t i = 0; i < lines[0].size(); i++) {
            EXPECT_NEAR(lines[1][i], 2 * lines[0][i], 4 + lines[0][i] / 20) << "line " << i;
        }
    }
}

TEST(FitMessageFont, RefittingReplacesTheFont) {
    MessageFont holder;
    FitMessageFont(&holder, L"Hi", kTagWidth, kTagHeight, 1);
    HFONT first = holder.font;
    FitMessageFont(&holder, Lines(9).c_str(), kTagWidth, kTagHeight, 1);
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_EQ(PointsOf(holder.font), 8);
}

struct MeasureCase {
    const char* name;
    const wchar_t* text;
    int points;
    int boxHeightInLines;
    BOOL fits;
};

TEST(DrawWrappedText, WhatFitsABox) {
    const MeasureCase cases[] = {
        {"one line in one line", L"ab", 16, 1, TRUE},
        {"a CR LF needs a second line", L"ab\r\ncd", 16, 1, FALSE},
        {"a lone LF is no break", L"ab\ncd", 16, 1, TRUE},
        {"a lone CR is a break", L"ab\rcd", 16, 1, FALSE},
        {"a trailing CR LF takes no room", L"ab\r\n", 16, 1, TRUE},
        {"an empty line takes a line", L"ab\r\n\r\ncd", 16, 2, FALSE},
        {"an empty line in three lines", L"ab\r\n\r\ncd", 16, 3, TRUE},
        {"a too wide word above the smallest size", L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 12, 9, FALSE},
        {"a too wide word at the smallest size is cut", L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 8, 2, TRUE},
        {"the cut word needs its second line", L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 8, 1, FALSE},
        {"empty text", L"", 36, 3, FALSE},
    };
    for (const MeasureCase& c : cases) {
        MessageFont holder;
        UseSize(&holder, c.points);
        int lineHeight = Measure(holder.font, L"ab").cy;
        RECT box = {0, 0, kTagWidth, lineHeight * c.boxHeightInLines};
        Canvas canvas(kTagWidth, kTagHeight);
        EXPECT_EQ(DrawWrappedText(&holder, c.text, RGB(0, 0, 0), canvas.dc, &box, FALSE), c.fits) << c.name;
        RECT ink = canvas.Ink();
        EXPECT_TRUE(IsRectEmpty(&ink)) << c.name << ": drew while measuring";
    }
    EXPECT_FALSE(DrawWrappedText(nullptr, nullptr, RGB(0, 0, 0), nullptr, nullptr, FALSE));
}

struct Line {
    int row;  // in line heights from the box's top
    const wchar_t* text;
};

struct DrawCase {
    const char* name;
    const wchar_t* text;
    int points;
    int boxHeight;
    BOOL result;
    std::vector<Line> lines;
};

// Draws the expected lines one by one at the box's left edge.
void DrawReference(Canvas* canvas, HFONT font, const RECT& box, const std::vector<Line>& lines) {
    HGDIOBJ old = SelectObject(canvas->dc, font);
    SetBkMode(canvas->dc, TRANSPARENT);
    SetTextColor(canvas->dc, RGB(0, 0, 0));
    int lineHeight = Measure(font, L"ab").cy;
    for (const Line& line : lines) {
        TextOutW(canvas->dc, box.left, box.top + line.row * lineHeight, line.text, int(wcslen(line.text)));
    }
    SelectObject(canvas->dc, old);
}

TEST(DrawWrappedText, DrawsTheLinesWhereTheyBelong) {
    const DrawCase cases[] = {
        {"one line at the top-left corner", L"Hi", 36, kTagHeight, TRUE, {{0, L"Hi"}}},
        {"too wide for one line at 36 points", L"Joyeux Noel", 36, kTagHeight, TRUE, {{0, L"Joyeux"}, {1, L"Noel"}}},
        {"hard breaks", L"Joyeux\r\nNoel", 24, kTagHeight, TRUE, {{0, L"Joyeux"}, {1, L"Noel"}}},
        {"an empty line between two words",
         L"Joyeux\r\n\r\nNoel",
         24,
         kTagHeight,
         TRUE,
         {{0, L"Joyeux"}, {2, L"Noel"}}},
        {"soft break at the rightmost space that fits",
         L"Merry Christmas to you",
         16,
         kTagHeight,
         TRUE,
         {{0, L"Merry Christmas"}, {1, L"to you"}}},
        {"a run of spaces at a break is skipped",
         L"aaaa aaaa aaaa     bbbb",
         16,
         kTagHeight,
         TRUE,
         {{0, L"aaaa aaaa aaaa"}, {1, L"bbbb"}}},
        {"a tab is a space", L"aaaa aaaa aaaa\t\tbbbb", 16, kTagHeight, TRUE, {{0, L"aaaa aaaa aaaa"}, {1, L"bbbb"}}},
        {"a too wide word is cut at the smallest size",
         L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
         8,
         kTagHeight,
         TRUE,
         {{0, L"WWWWWWWWWWWWWWWWW"}, {1, L"WWWWWWWWWWWWW"}}},
        {"lines below the box are dropped", L"1\r\n2\r\n3\r\n4", 24, 36 * 2 + 10, FALSE, {{0, L"1"}, {1, L"2"}}},
        {"a soft-broken line is drawn even when the rest does not fit",
         L"Merry Christmas to you",
         16,
         30,
         FALSE,
         {{0, L"Merry Christmas"}}},
    };
    for (const DrawCase& c : cases) {
        MessageFont holder;
        UseSize(&holder, c.points);
        // Off the DC's origin, to see that lines follow the box.
        RECT box = {7, 5, 7 + kTagWidth, 5 + c.boxHeight};
        Canvas drawn(200, 200);
        Canvas expected(200, 200);
        EXPECT_EQ(DrawWrappedText(&holder, c.text, RGB(0, 0, 0), drawn.dc, &box, TRUE), c.result) << c.name;
        DrawReference(&expected, holder.font, box, c.lines);
        EXPECT_TRUE(drawn.SameAs(expected)) << c.name;
        RECT ink = drawn.Ink();
        EXPECT_FALSE(IsRectEmpty(&ink)) << c.name;
    }
}

TEST(DrawWrappedText, LeavesTheDcAsItWas) {
    MessageFont holder;
    UseSize(&holder, 12);
    Canvas canvas(200, 200);
    HFONT other = ArialAt(30);
    SelectObject(canvas.dc, other);
    SetBkMode(canvas.dc, OPAQUE);
    SetTextColor(canvas.dc, RGB(1, 2, 3));
    RECT box = {0, 0, kTagWidth, kTagHeight};
    DrawWrappedText(&holder, L"Hi", RGB(0, 0, 0), canvas.dc, &box, TRUE);
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_FONT), other);
    EXPECT_EQ(GetBkMode(canvas.dc), OPAQUE);
    EXPECT_EQ(GetTextColor(canvas.dc), RGB(1, 2, 3));
    SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(other);
}

}  // namespace
