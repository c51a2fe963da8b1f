// Fonts for the characters the tag's own font has no glyph for. Neither
// Wine nor Windows falls back by itself for every script when text is drawn
// with one font (Wine draws boxes for Chinese, Hebrew and Arabic in
// "Arial"), so the tag asks a short list of faces that Windows and Linux
// desktops commonly have, in order, for each character its font lacks.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

class FallbackFonts {
public:
    FallbackFonts() = default;
    ~FallbackFonts();
    FallbackFonts(const FallbackFonts&) = delete;
    FallbackFonts& operator=(const FallbackFonts&) = delete;

    // The first face of the list with a glyph for the character at `text`
    // (`units` 1, or 2 for a surrogate pair), made at the height of
    // `primary`; null when no face has one. Fonts are made on first need and
    // kept, with the answer for each character, until the primary font's
    // height changes.
    HFONT FontFor(HDC hdc, HFONT primary, const wchar_t* text, int units);

private:
    void Forget();

    LONG height = 0;
    std::vector<HFONT> fonts;  // one per face of the list, null until needed; owned
    // By character, sorted, null for none (a map type would bring the
    // runtime's hashing and exception code into the card).
    std::vector<std::pair<char32_t, HFONT>> found;
};

// True when `font` has a glyph for the character at `text` (`units` 1, or 2
// for a surrogate pair, which GetGlyphIndicesW cannot look up).
bool HasGlyph(HDC hdc, HFONT font, const wchar_t* text, int units);

// The glyph of `font` for the surrogate pair at `pair`; 0 when it has none.
WORD SupplementaryGlyph(HDC hdc, HFONT font, const wchar_t* pair);
