// Surrogate pairs in the UTF-16 text of the greeting.
#pragma once

#include <cstddef>

inline bool IsHighSurrogate(wchar_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool IsLowSurrogate(wchar_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// True when text[at] and text[at + 1] are one character beyond the first plane.
inline bool StartsSurrogatePair(const wchar_t* text, size_t length, size_t at) {
    return at + 1 < length && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]);
}

// The character that starts at text[at]: a pair read as one.
inline char32_t CodePointAt(const wchar_t* text, size_t length, size_t at) {
    if (StartsSurrogatePair(text, length, at)) {
        return 0x10000 + ((char32_t(text[at]) - 0xD800) << 10) + (char32_t(text[at + 1]) - 0xDC00);
    }
    return text[at];
}
