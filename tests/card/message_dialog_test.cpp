#include "card/message_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gfx/fallback_fonts.h"
#include "gfx/utf16.h"
#include "tests/card/save_flow_driver.h"

namespace {

constexpr const char* kCaption = "Enter your message";

// What the dialog handed back: nothing when cancelled.
struct Typed {
    bool confirmed = false;
    std::u16string text;
};

// Opens the message dialog, lets `script` act on it as the user, and returns
// what the dialog handed back.
Typed RunMessageDialog(HWND owner, const std::function<void(HWND dialog)>& script) {
    Typed typed;
    typed.confirmed =
        RunDriven([owner, &typed] { return ShowMessageDialog(GetModuleHandleA(nullptr), owner, &typed.text); },
                  [script] {
                      HWND dialog = WaitForWindow(kCaption);
                      if (!dialog)
                          return;
                      script(dialog);
                      // A script that left the dialog open must not hang the test.
                      if (!WaitUntilGone(dialog))
                          PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                  });
    return typed;
}

void PressOk(HWND dialog) {
    ClickCenter(GetDlgItem(dialog, IDOK));
}

// `text` as the field holds it: each line break as CR LF.
std::u16string AsInField(const std::u16string& text) {
    std::u16string held;
    for (char16_t unit : text)
        held += unit == u'\n' ? std::u16string(u"\r\n") : std::u16string(1, unit);
    return held;
}

TEST(MessageDialog, LinesComeBackSeparatedByCrLf) {
    Typed typed = RunMessageDialog(nullptr, [](HWND dialog) {
        TypeText("Merry Christmas\nfrom all of us");
        PressOk(dialog);
    });
    ASSERT_TRUE(typed.confirmed);
    EXPECT_EQ(typed.text, u"Merry Christmas\r\nfrom all of us");
}

// Characters arrive as a keyboard layout or an input method delivers them,
// one UTF-16 unit at a time, whatever the system's ANSI code page holds.
TEST(MessageDialog, TakesTextInAnyScript) {
    const std::u16string greeting =
        u"Joyeux No\u00EBl, 5 \u20AC\n"
        u"\u0421 \u0420\u043E\u0436\u0434\u0435\u0441\u0442\u0432\u043E\u043C!\n"  // Russian
        u"\u039A\u03B1\u03BB\u03AC \u03A7\u03C1\u03B9\u03C3\u03C4\u03BF\u03CD\u03B3\u03B5\u03BD\u03BD\u03B1\n"  // Greek
        u"Weso\u0142ych \u015Awi\u0105t\n"                     // Polish
        u"\u30E1\u30EA\u30FC\u30AF\u30EA\u30B9\u30DE\u30B9\n"  // Japanese
        u"\u5723\u8BDE\u5FEB\u4E50\n"                          // Chinese
        u"\u05D7\u05D2 \u05E9\u05DE\u05D7\n"                   // Hebrew
        u"\U0001F384\U0001F381";                               // outside the Basic Multilingual Plane
    Typed typed = RunMessageDialog(nullptr, [&greeting](HWND dialog) {
        TypeText(greeting);
        PressOk(dialog);
    });
    ASSERT_TRUE(typed.confirmed);
    EXPECT_EQ(typed.text, AsInField(greeting));
}

// How many characters of the field's text the font the field shows it in
// has no glyph for: as GDI answers, and for a character beyond the first
// plane as Uniscribe does (line breaks have no glyph in any font).
int CharactersShownAsBoxes(HWND field) {
    wchar_t text[300] = {};
    int length = GetWindowTextW(field, text, 300);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(field, WM_GETFONT, 0, 0));
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, font);
    WORD glyphs[300] = {};
    GetGlyphIndicesW(hdc, text, length, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(hdc, old);
    int missing = 0;
    for (int i = 0; i < length; i++) {
        if (StartsSurrogatePair(text, size_t(length), size_t(i))) {
            missing += SupplementaryGlyph(hdc, font, text + i) == 0;
            i++;
        } else {
            missing += glyphs[i] == 0xFFFF && text[i] >= L' ';
        }
    }
    DeleteDC(hdc);
    return missing;
}

// The field's text, once it is `text` (typed input arrives after the keys
// are sent), or as it is after five seconds.
std::u16string FieldTextOnce(HWND field, const std::u16string& text) {
    const std::u16string expected = AsInField(text);
    wchar_t shown[300] = {};
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; Sleep(10)) {
        GetWindowTextW(field, shown, 300);
        if (expected == reinterpret_cast<const char16_t*>(shown))
            break;
    }
    return reinterpret_cast<const char16_t*>(shown);
}

// The dialog's own font has no CJK glyphs under Wine, which draws a box
// for each. The field shows what is typed in a font that has them all,
// and goes back to the dialog's font for text that font shows.
TEST(MessageDialog, FieldShowsEveryTypedCharacter) {
    struct Case {
        const char* name;
        std::u16string text;
        bool typed;    // else pasted
        bool ownFont;  // the dialog's font shows it
    };
    const Case cases[] = {
        {"Japanese, typed", u"\u30E1\u30EA\u30FC\u30AF\u30EA\u30B9\u30DE\u30B9\u3001\u3088\u3044\u304A\u5E74\u3092",
         true, false},
        {"Latin, typed", u"Merry Christmas\nand a happy new year", true, true},
        {"Chinese, pasted", u"\u5723\u8BDE\u5FEB\u4E50\uFF0C\u65B0\u5E74\u5FEB\u4E50\uFF01", false, false},
        {"Latin and Japanese, pasted", u"Joyeux No\u00EBl\n\u30E1\u30EA\u30FC\u30AF\u30EA\u30B9\u30DE\u30B9", false,
         false},
        {"Latin and a face, typed", u"Frohe Weihnachten \U0001F600", true, false},
        {"Latin, pasted", u"Joyeux No\u00EBl, 5 \u20AC", false, true},
    };
    HFONT ownFont = nullptr;
    struct Seen {
        std::u16string text;
        int boxes;
        HFONT font;
    };
    std::vector<Seen> seen;
    RunMessageDialog(nullptr, [&](HWND dialog) {
        HWND field = GetDlgItem(dialog, kMessageEditId);
        ownFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
        for (const Case& c : cases) {
            // Typed, or replacing all as a paste does (SetWindowText
            // tells a multiline field's parent nothing).
            SendMessageW(field, EM_SETSEL, 0, -1);
            if (c.typed) {
                TypeText(c.text);
            } else {
                SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(AsInField(c.text).c_str()));
            }
            std::u16string shown = FieldTextOnce(field, c.text);
            seen.push_back(
                {shown, CharactersShownAsBoxes(field), reinterpret_cast<HFONT>(SendMessageW(field, WM_GETFONT, 0, 0))});
        }
        ClickCenter(GetDlgItem(dialog, IDCANCEL));
    });
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); i++) {
        EXPECT_EQ(seen[i].text, AsInField(cases[i].text)) << cases[i].name;
        EXPECT_EQ(seen[i].boxes, 0) << cases[i].name;
        EXPECT_EQ(seen[i].font == ownFont, cases[i].ownFont) << cases[i].name;
    }
}

// The limit counts UTF-16 units as the field does: a line break is two, a
// character outside the Basic Multilingual Plane two, and one that does not
// fit whole is not kept in half. Long beginnings are put in the field, as a
// user who typed them leaves it, and the rest is typed.
TEST(MessageDialog, FieldStopsAt255Units) {
    const std::u16string a253(253, u'a'), a254(254, u'a');
    struct Case {
        std::u16string there;
        std::u16string typed;
        std::u16string kept;
    };
    const Case cases[] = {
        {u"", std::u16string(255, u'a'), std::u16string(255, u'a')},
        {u"", std::u16string(300, u'a'), std::u16string(255, u'a')},
        {a254, u"\U0001F381", a254},
        {a253, u"\U0001F381b", a253 + u"\U0001F381"},
        {a254, u"\nb", a254},
        {a253, u"\nb", a253 + u"\r\n"},
    };
    for (const Case& c : cases) {
        Typed typed = RunMessageDialog(nullptr, [&c](HWND dialog) {
            HWND field = GetDlgItem(dialog, kMessageEditId);
            SetWindowTextW(field, reinterpret_cast<const wchar_t*>(c.there.c_str()));
            SendMessageW(field, EM_SETSEL, c.there.size(), c.there.size());
            TypeText(c.typed);
            PressOk(dialog);
        });
        ASSERT_TRUE(typed.confirmed) << c.there.size() + c.typed.size();
        EXPECT_EQ(typed.text, c.kept) << c.there.size() + c.typed.size();
    }
}

TEST(MessageDialog, OkOnEmptyFieldGivesEmptyText) {
    Typed typed = RunMessageDialog(nullptr, [](HWND dialog) { PressOk(dialog); });
    EXPECT_TRUE(typed.confirmed);
    EXPECT_EQ(typed.text, u"");
}

TEST(MessageDialog, CancelEscapeAndCloseBoxGiveNothing) {
    const std::pair<const char*, std::function<void(HWND)>> cases[] = {
        {"Cancel button",
         [](HWND dialog) {
             ClickCenter(GetDlgItem(dialog, IDCANCEL));
         }},
        {"Esc",
         [](HWND) {
             PressKey(VK_ESCAPE);
         }},
        {"close box",
         [](HWND dialog) {
             PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
         }},
    };
    for (const auto& [name, close] : cases) {
        bool closedByUser = false;
        Typed typed = RunMessageDialog(nullptr, [&](HWND dialog) {
            TypeText("not wanted");
            close(dialog);
            closedByUser = WaitUntilGone(dialog);
        });
        EXPECT_TRUE(closedByUser) << name;
        EXPECT_FALSE(typed.confirmed) << name;
    }
}

RECT WindowRect(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    return rect;
}

POINT Centre(const RECT& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The card window's size, placed off-centre so that centring on the screen
// would be visibly wrong.
HWND CreateOwner(int x, int y) {
    return CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, x, y, 493, 359, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

TEST(MessageDialog, OpensCentredOverItsOwnerOrTheScreen) {
    HWND owner = CreateOwner(40, 30);
    ASSERT_NE(owner, nullptr);
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const std::pair<HWND, RECT> cases[] = {{owner, WindowRect(owner)}, {nullptr, screen}};
    for (const auto& [ownerWindow, area] : cases) {
        RECT dialogRect = {};
        RunMessageDialog(ownerWindow, [&dialogRect](HWND dialog) {
            dialogRect = WindowRect(dialog);
            ClickCenter(GetDlgItem(dialog, IDCANCEL));
        });
        POINT want = Centre(area);
        POINT got = Centre(dialogRect);
        // Each half is truncated on its own, so the centres may differ by one.
        EXPECT_LE(abs(got.x - want.x), 1) << (ownerWindow ? "owner" : "screen");
        EXPECT_LE(abs(got.y - want.y), 1) << (ownerWindow ? "owner" : "screen");
    }
    DestroyWindow(owner);
}

TEST(MessageDialog, CenterOverOwnerKeepsTheSize) {
    HWND owner = CreateOwner(300, 200);
    HWND window = CreateWindowExA(0, "STATIC", "owned", WS_POPUP, 0, 0, 101, 51, owner, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    CenterOverOwner(window);
    RECT rect = WindowRect(window);
    // Owner (300, 200, 793, 559): centre (546, 379); half sizes 50 and 25.
    EXPECT_EQ(rect.left, 496);
    EXPECT_EQ(rect.top, 354);
    EXPECT_EQ(rect.right - rect.left, 101);
    EXPECT_EQ(rect.bottom - rect.top, 51);
    DestroyWindow(window);
    DestroyWindow(owner);
}

}  // namespace
