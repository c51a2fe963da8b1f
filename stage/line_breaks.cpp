#include "stage/line_breaks.h"

#include "gfx/utf16.h"

namespace {

// Characters that are each a word of their own: CJK punctuation, kana,
// ideographs, Hangul syllables, full-width forms, and the ideographs beyond
// the Basic Multilingual Plane.
bool IsIdeographic(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool IsIn(char32_t c, const wchar_t* set) {
    for (; *set; set++) {
        if (c == *set) {
            return true;
        }
    }
    return false;
}

// Closing punctuation, the prolonged sound mark and small kana stay with the
// character before them; opening brackets stay with the one after.
constexpr wchar_t kNoBreakBefore[] = L"、。，．・：；！？）］｝」』】〕〉》ー々ゝゞヽヾ"
                                     L"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ｣､｡";
constexpr wchar_t kNoBreakAfter[] = L"（［｛「『【〔〈《｢";

char32_t CodePointBefore(const wchar_t* text, size_t at) {
    if (at >= 2 && StartsSurrogatePair(text, at, at - 2)) {
        return CodePointAt(text, at, at - 2);
    }
    return text[at - 1];
}

}  // namespace

bool IsIdeographicBreak(const wchar_t* text, size_t length, size_t at) {
    // The halves of a surrogate pair are no ideographs, so no break falls
    // between them.
    if (at == 0 || at >= length) {
        return false;
    }
    char32_t before = CodePointBefore(text, at);
    char32_t after = CodePointAt(text, length, at);
    if (!IsIdeographic(before) && !IsIdeographic(after)) {
        return false;
    }
    return !IsIn(after, kNoBreakBefore) && !IsIn(before, kNoBreakAfter);
}
