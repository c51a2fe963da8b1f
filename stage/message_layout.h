// The greeting on the gift tag: the largest of a few Arial sizes at which the
// whole message fits its box, and the word-wrapped layout that both tests a
// size and draws the text. UTF-16 text; lines end in CR LF. Characters Arial
// lacks are drawn with a fallback font of the same size.
#pragma once

#include <windows.h>

#include "gfx/fallback_fonts.h"

struct MessageFont {
    HFONT font = nullptr;       // owned; null until FitMessageFont has run
    BOOL smallestSize = FALSE;  // the last size of the table: words may be cut
    FallbackFonts fallbacks;    // at the size of `font`, for what it lacks

    MessageFont() = default;
    ~MessageFont();
    MessageFont(const MessageFont&) = delete;
    MessageFont& operator=(const MessageFont&) = delete;
};

// Point sizes tried, largest first.
constexpr int kMessagePointSizes[] = {36, 24, 16, 12, 8};

// Picks the largest size at which `text` fits a box of the given size on
// the screen; the smallest size when none does (an empty text included).
// Points are set at 96 DPI times `scale`, the scale the box was enlarged by,
// so a message breaks into the same lines at every scale.
void FitMessageFont(MessageFont* holder, const wchar_t* text, int boxWidth, int boxHeight, int scale);

// Lays `text` out in `box` with the holder's font, drawing it in `colour`
// on a transparent background when `draw` is TRUE. TRUE when every line was
// placed; FALSE when a line ran out of height or, above the smallest size,
// a word was wider than the box; FALSE for a null or empty text. Lines break
// at spaces and between the characters of Chinese, Japanese and Korean. Tabs
// count as spaces; a lone LF is an ordinary character.
BOOL DrawWrappedText(MessageFont* holder, const wchar_t* text, COLORREF colour, HDC hdc, const RECT* box, BOOL draw);

// The recursive layout behind DrawWrappedText: `area->top` is the top of the
// current line and moves down as lines are placed. `text` is changed in place.
// The DC holds the holder's font and aligns text on its baseline.
BOOL WrapLines(MessageFont* holder, HDC hdc, RECT* area, wchar_t* text, BOOL draw);
