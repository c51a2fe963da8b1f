// Fonts for the characters a window's own font has no glyph for. Neither
// Wine nor Windows falls back by itself for every script when text is drawn
// with one font (Wine draws boxes for Chinese, Hebrew and Arabic in
// "Arial"), so the tag and the message field ask a short list of faces that
// Windows and Linux desktops commonly have, in order, for what theirs lacks.
#pragma once

#include <windows.h>

#include <climits>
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

    // The first face of the list with glyphs for all characters of `text`
    // (`length` units) or, when none has all, the one that lacks the fewest,
    // made at the height of `primary`; null when none lacks fewer than
    // `primary` does. A face that showed all is asked first the next time,
    // so that a field's font stays put while the user types on.
    HFONT FontForAll(HDC hdc, HFONT primary, const wchar_t* text, int length);

private:
    void Forget();
    void UseHeightOf(HFONT primary);
    HFONT Face(size_t index);

    LONG height = 0;
    std::vector<HFONT> fonts;  // one per face of the list, null until needed; owned
    // By character, sorted, null for none (a map type would bring the
    // runtime's hashing and exception code into the card).
    std::vector<std::pair<char32_t, HFONT>> found;
    HFONT allShown = nullptr;  // the face FontForAll last found with every glyph
};

// The glyphs of `text` (`length` units) in `font`, 0xFFFF where it has none.
std::vector<WORD> GlyphsOf(HDC hdc, HFONT font, const wchar_t* text, int length);

// How many characters of `text` (`length` units) `font` has no glyph for;
// line breaks and other control characters, which no font draws, don't count.
// Stops counting at `enough`.
int MissingGlyphs(HDC hdc, HFONT font, const wchar_t* text, int length, int enough = INT_MAX);

// True when `font` has a glyph for the character at `text` (`units` 1, or 2
// for a surrogate pair, which GetGlyphIndicesW cannot look up).
bool HasGlyph(HDC hdc, HFONT font, const wchar_t* text, int units);

// The glyph of `font` for the surrogate pair at `pair`; 0 when it has none.
WORD SupplementaryGlyph(HDC hdc, HFONT font, const wchar_t* pair);
