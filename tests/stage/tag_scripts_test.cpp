// The greeting on the tag in the scripts its senders write: every character
// drawn with a glyph of its own (never the box a font draws for a character
// it lacks, never a question mark), the lines broken inside the box, Hebrew
// read right to left and Arabic joined, on Wine's real GDI and fonts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "stage/line_breaks.h"
#include "stage/message_layout.h"
#include "stage/message_scene.h"
#include "stage/text_runs.h"
#include "gfx/utf16.h"
#include "tests/stage/sprites_canvas.h"

namespace {

constexpr int kTagWidth = 174;
constexpr int kTagHeight = 151;
// The box off the canvas's origin, so ink outside it can be seen.
constexpr RECT kBox = {20, 20, 20 + kTagWidth, 20 + kTagHeight};
constexpr int kCanvasWidth = kBox.right + 20;
constexpr int kCanvasHeight = kBox.bottom + 20;

// The ink of `glyph` of `font` drawn black on white, cropped to its ink.
struct Template {
    std::vector<COLORREF> pixels;
    int width = 0;
    int height = 0;
};

Template GlyphTemplate(HFONT font, const wchar_t* text, UINT options) {
    Canvas canvas(120, 120);
    HGDIOBJ old = SelectObject(canvas.dc, font);
    SetBkMode(canvas.dc, TRANSPARENT);
    ExtTextOutW(canvas.dc, 10, 10, options, nullptr, text, 1, nullptr);
    SelectObject(canvas.dc, old);
    RECT ink = canvas.Ink();
    Template shape;
    shape.width = ink.right - ink.left;
    shape.height = ink.bottom - ink.top;
    for (int y = ink.top; y < ink.bottom; y++) {
        for (int x = ink.left; x < ink.right; x++) {
            shape.pixels.push_back(canvas.At(x, y));
        }
    }
    return shape;
}

// Places where `canvas` shows exactly the pixels of `shape`.
int CountMatches(const Canvas& canvas, const Template& shape) {
    if (shape.width == 0) {
        return 0;
    }
    int matches = 0;
    for (int top = 0; top + shape.height <= canvas.height; top++) {
        for (int left = 0; left + shape.width <= canvas.width; left++) {
            bool same = true;
            for (int y = 0; y < shape.height && same; y++) {
                for (int x = 0; x < shape.width && same; x++) {
                    same = canvas.At(left + x, top + y) == shape.pixels[size_t(y * shape.width + x)];
                }
            }
            matches += same;
        }
    }
    return matches;
}

// The fonts the layout uses for `text`: the holder's own and its fallbacks.
std::vector<HFONT> FontsOf(HDC dc, MessageFont* holder, const std::wstring& text, std::vector<TextRun>* runs) {
    TextRuns cut(dc, holder->font, &holder->fallbacks, text.c_str(), int(text.size()));
    *runs = cut.Runs();
    std::vector<HFONT> fonts = {holder->font};
    for (const TextRun& run : *runs) {
        bool known = false;
        for (HFONT font : fonts) {
            known |= font == run.font;
        }
        if (!known) {
            fonts.push_back(run.font);
        }
    }
    return fonts;
}

std::wstring Repeated(const std::wstring& piece, size_t units) {
    std::wstring text;
    while (text.size() < units) {
        text += piece;
    }
    text.resize(units);
    return text;
}

// Fits and draws `text` on the tag's box in `canvas`, as the card does.
bool DrawTag(MessageFont* holder, const std::wstring& text, Canvas* canvas) {
    FitMessageFont(holder, text.c_str(), kTagWidth, kTagHeight, 1);
    RECT box = kBox;
    return DrawWrappedText(holder, text.c_str(), RGB(0, 0, 0), canvas->dc, &box, TRUE) != FALSE;
}

// The font of a line the layout draws as one run, and its baseline in the
// box; a null font when the line takes more runs.
struct OneRun {
    HFONT font;
    int baseline;
};

OneRun OneRunOf(HDC dc, MessageFont* holder, const std::wstring& text) {
    TextRuns cut(dc, holder->font, &holder->fallbacks, text.c_str(), int(text.size()));
    HFONT font = cut.Runs().size() == 1 ? cut.Runs()[0].font : nullptr;
    return {font, kBox.top + cut.Ascent()};
}

// `text` on the box's first line in `font`, its characters as they stand:
// neither reordered nor joined.
bool LooksLike(const Canvas& drawn, const OneRun& run, const wchar_t* text) {
    Canvas expected(kCanvasWidth, kCanvasHeight);
    HGDIOBJ previous = SelectObject(expected.dc, run.font);
    SetBkMode(expected.dc, TRANSPARENT);
    SetTextAlign(expected.dc, TA_BASELINE);
    ExtTextOutW(expected.dc, kBox.left, run.baseline, ETO_IGNORELANGUAGE, nullptr, text, UINT(wcslen(text)), nullptr);
    SelectObject(expected.dc, previous);
    return drawn.SameAs(expected);
}

struct Greeting {
    const char* name;
    std::wstring text;
};

const Greeting kGreetings[] = {
    {"ASCII", L"Merry Christmas and a happy New Year!"},
    {"Windows-1252", L"Joyeux No\u00EBl \u00E0 tous, 20 \u20AC"},
    {"Cyrillic", L"\u0421 \u0420\u043E\u0436\u0434\u0435\u0441\u0442\u0432\u043E\u043C "
                 L"\u0438 \u041D\u043E\u0432\u044B\u043C \u0433\u043E\u0434\u043E\u043C!"},
    {"Greek", L"\u039A\u03B1\u03BB\u03AC \u03A7\u03C1\u03B9\u03C3\u03C4\u03BF\u03CD\u03B3\u03B5\u03BD\u03BD\u03B1!"},
    {"Polish", L"Weso\u0142ych \u015Awi\u0105t i szcz\u0119\u015Bliwego Nowego Roku"},
    {"Chinese", L"\u5723\u8BDE\u5FEB\u4E50\uFF0C\u65B0\u5E74\u5FEB\u4E50\uFF01"},
    // No spaces and longer than a line at any size that fits it.
    {"Japanese", L"\u30E1\u30EA\u30FC\u30AF\u30EA\u30B9\u30DE\u30B9\uFF01\u3088\u3044\u304A\u5E74\u3092"
                 L"\u304A\u8FCE\u3048\u304F\u3060\u3055\u3044\u3002\u4ECA\u5E74\u3082\u304A\u4E16\u8A71"
                 L"\u306B\u306A\u308A\u307E\u3057\u305F\u3002"},
    {"Hebrew", L"\u05D7\u05D2 \u05DE\u05D5\u05DC\u05D3 \u05E9\u05DE\u05D7 \u05D5\u05E9\u05E0\u05D4 "
               L"\u05D8\u05D5\u05D1\u05D4!"},
    {"Arabic", L"\u0639\u064A\u062F \u0645\u064A\u0644\u0627\u062F \u0645\u062C\u064A\u062F"},
    {"beyond the first plane", L"Smile \U0001F600 and \u2603 snow"},
    {"a word of characters beyond the first plane, cut", Repeated(L"\U0001F600", 60)},
    {"two lines", L"Joyeux No\u00EBl\r\n\u0421 \u0420\u043E\u0436\u0434\u0435\u0441\u0442\u0432\u043E\u043C"},
    {"mixed scripts",
     L"Noel \u05E9\u05DC\u05D5\u05DD 123, \u5723\u8BDE \u0420\u043E\u0436\u0434\u0435\u0441\u0442\u0432\u043E"},
    {"exactly 255 units", Repeated(L"No\u00EBl \u0420\u043E\u0436\u0434\u0435\u0441\u0442\u0432\u043E "
                                   L"\u5723\u8BDE\u5FEB\u4E50 \u05E9\u05DC\u05D5\u05DD ",
                                   255)},
};

TEST(TagScripts, EveryCharacterHasItsGlyphAndTheLinesStayInTheBox) {
    for (const Greeting& greeting : kGreetings) {
        SCOPED_TRACE(greeting.name);
        const std::wstring& text = greeting.text;
        MessageFont holder;
        Canvas canvas(kCanvasWidth, kCanvasHeight);
        EXPECT_TRUE(DrawTag(&holder, text, &canvas));

        RECT ink = canvas.Ink();
        ASSERT_FALSE(IsRectEmpty(&ink));
        RECT inside = {};
        IntersectRect(&inside, &ink, &kBox);
        EXPECT_TRUE(EqualRect(&inside, &ink))
            << "ink " << ink.left << "," << ink.top << " - " << ink.right << "," << ink.bottom << " leaves the box";

        // Every character is drawn with a font that has a glyph for it.
        std::vector<TextRun> runs;
        std::vector<HFONT> fonts = FontsOf(canvas.dc, &holder, text, &runs);
        for (const TextRun& run : runs) {
            if (IsHighSurrogate(text[size_t(run.start)])) {
                EXPECT_NE(run.glyph, 0) << "no glyph for the pair at " << run.start;
                continue;
            }
            std::vector<WORD> glyphs(size_t(run.length));
            HGDIOBJ old = SelectObject(canvas.dc, run.font);
            GetGlyphIndicesW(canvas.dc, text.c_str() + run.start, run.length, glyphs.data(),
                             GGI_MARK_NONEXISTING_GLYPHS);
            SelectObject(canvas.dc, old);
            for (int i = 0; i < run.length; i++) {
                wchar_t c = text[size_t(run.start + i)];
                EXPECT_TRUE(c < L' ' || glyphs[size_t(i)] != 0xFFFF) << "no glyph for U+" << std::hex << int(c);
            }
        }

        // And nothing on the tag looks like a missing glyph or a question
        // mark in any of those fonts.
        for (HFONT font : fonts) {
            const WORD missing = 0;
            EXPECT_EQ(CountMatches(canvas, GlyphTemplate(font, reinterpret_cast<LPCWSTR>(&missing), ETO_GLYPH_INDEX)),
                      0)
                << "a box where a glyph is missing";
            EXPECT_EQ(CountMatches(canvas, GlyphTemplate(font, L"?", 0)), 0) << "a question mark";
        }
    }
}

// Japanese is written without spaces: it breaks between characters at the
// largest size that holds it, where a Latin word that long would have to
// wait for the smallest size to be cut.
TEST(TagScripts, TextWithoutSpacesBreaksBetweenIdeographsAtEverySize) {
    const std::wstring japanese = kGreetings[6].text;
    MessageFont holder;
    FitMessageFont(&holder, japanese.c_str(), kTagWidth, kTagHeight, 1);
    EXPECT_FALSE(holder.smallestSize);
    MessageFont latin;
    FitMessageFont(&latin, std::wstring(japanese.size(), L'W').c_str(), kTagWidth, kTagHeight, 1);
    EXPECT_TRUE(latin.smallestSize);
}

// Places between characters where a line may break without a space.
TEST(TagScripts, BreaksBetweenIdeographs) {
    struct Case {
        const char* name;
        const wchar_t* text;
        size_t at;
        bool breaks;
    } cases[] = {
        {"between two ideographs", L"\u5723\u8BDE", 1, true},
        {"between kana", L"\u3088\u3044", 1, true},
        {"from Latin to an ideograph", L"a\u5723", 1, true},
        {"from an ideograph to Latin", L"\u5723a", 1, true},
        {"inside a Latin word", L"ab", 1, false},
        {"before a full stop", L"\u3059\u3002", 1, false},
        {"before a full-width exclamation mark", L"\u30B9\uFF01", 1, false},
        {"before the prolonged sound mark", L"\u30E1\u30FC", 1, false},
        {"before a small kana", L"\u30AF\u30C3", 1, false},
        {"after an opening bracket", L"\u300C\u5723", 1, false},
        {"after a closing bracket", L"\u300D\u5723", 1, true},
        {"between ideographs beyond the first plane", L"\U00020000\U00020001", 2, true},
        {"inside a surrogate pair", L"\U00020000\U00020001", 1, false},
        {"inside the last surrogate pair", L"\U00020000\U00020001", 3, false},
        {"at the start", L"\u5723\u8BDE", 0, false},
        {"at the end", L"\u5723\u8BDE", 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIdeographicBreak(c.text, wcslen(c.text), c.at), c.breaks) << c.name;
    }
}

// Two Hebrew words and an exclamation mark read right to left as one: the
// first word at the right, each word's letters from right to left, the mark
// at the left end; not word by word from the left, nor with the mark last.
// The expectations are the letters in the order they are seen, drawn as they
// stand.
TEST(TagScripts, HebrewReadsRightToLeft) {
    const std::wstring hebrew = L"\u05D0\u05D1 \u05D2\u05D3!";  // alef bet, gimel dalet!
    MessageFont holder;
    Canvas drawn(kCanvasWidth, kCanvasHeight);
    ASSERT_TRUE(DrawTag(&holder, hebrew, &drawn));
    OneRun run = OneRunOf(drawn.dc, &holder, hebrew);
    ASSERT_NE(run.font, nullptr);
    struct Order {
        const char* name;
        const wchar_t* seen;
        bool expected;
    } orders[] = {
        {"!dalet gimel, bet alef", L"!\u05D3\u05D2 \u05D1\u05D0", true},
        {"dalet gimel, bet alef!", L"\u05D3\u05D2 \u05D1\u05D0!", false},
        {"alef bet, gimel dalet!", L"\u05D0\u05D1 \u05D2\u05D3!", false},
        {"word by word: bet alef, dalet gimel!", L"\u05D1\u05D0 \u05D3\u05D2!", false},
    };
    for (const Order& order : orders) {
        EXPECT_EQ(LooksLike(drawn, run, order.seen), order.expected) << order.name;
    }
}

// The letters of an Arabic word take their joining forms: the word is not
// drawn as its letters standing alone, in either order.
TEST(TagScripts, ArabicLettersAreJoined) {
    const std::wstring arabic = L"\u0639\u064A\u062F";  // eid
    MessageFont holder;
    Canvas drawn(kCanvasWidth, kCanvasHeight);
    ASSERT_TRUE(DrawTag(&holder, arabic, &drawn));
    RECT ink = drawn.Ink();
    ASSERT_FALSE(IsRectEmpty(&ink));
    OneRun run = OneRunOf(drawn.dc, &holder, arabic);
    ASSERT_NE(run.font, nullptr);
    EXPECT_FALSE(LooksLike(drawn, run, arabic.c_str()));
    EXPECT_FALSE(LooksLike(drawn, run, L"\u062F\u064A\u0639"));
}

// The card's own greeting, Windows-1252 bytes, reads and draws the same
// whatever the system's code page: the rig runs this under 1252 and 1251.
TEST(TagOwnGreeting, ReadsAndDrawsAsShipped) {
    const char* wanted = getenv("CARDLING_EXPECT_ACP");
    if (wanted) {
        ASSERT_EQ(GetACP(), UINT(atoi(wanted))) << "the rig's locale did not take";
    }
    wchar_t text[kMaxMessageUnits + 1];
    ReadMessageResource(GetModuleHandleA(nullptr), text);
    EXPECT_STREQ(text, L"Joyeux No\u00EBl\r\n---------------------\r\n");

    MessageFont holder;
    Canvas drawn(kCanvasWidth, kCanvasHeight);
    EXPECT_TRUE(DrawTag(&holder, text, &drawn));

    Canvas expected(kCanvasWidth, kCanvasHeight);
    HGDIOBJ old = SelectObject(expected.dc, holder.font);
    SetBkMode(expected.dc, TRANSPARENT);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(expected.dc, &metrics);
    const wchar_t* lines[] = {L"Joyeux No\u00EBl", L"---------------------"};
    for (int row = 0; row < 2; row++) {
        TextOutW(expected.dc, kBox.left, kBox.top + row * metrics.tmHeight, lines[row], int(wcslen(lines[row])));
    }
    SelectObject(expected.dc, old);
    EXPECT_TRUE(drawn.SameAs(expected));
}

}  // namespace
