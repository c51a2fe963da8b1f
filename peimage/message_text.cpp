/*
 * Converts greetings between their stored bytes and UTF-16 text. DecodeMessage picks the encoding
 * from the leading mark, reads one character at a time through ReadUtf8Character or
 * Windows1252Character, and appends each with AppendUtf16. EncodeMessage prefers one Windows-1252
 * byte per unit and otherwise writes the mark followed by Utf8OfText, which pairs
 * ReadUtf16Character with AppendUtf8. Decoding reads kHighControls by index, and encoding searches
 * it.
 */
#include "peimage/message_text.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// 0x80 to 0x9F; 0 where Windows-1252 defines no character. Every other byte
// is the Latin-1 character of the same number.
constexpr char16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Windows-1252 byte of `c`, or -1.
int Windows1252ByteOf(char32_t c) {
    // Bytes below 0x80 and from 0xA0 to 0xFF are their own code point, so only the 32 values in
    // between need the table. A zero slot is never matched, because a c of 0 has already returned
    // here.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c)
            return 0x80 + i;
    }
    return -1;
}

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The only caller passes characters from ReadUtf16Character, which are at most U+10FFFF. For
// U+00E9, 0xC0 | 0x03 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(char32_t c, std::vector<uint8_t>* out) {
    if (c < 0x80) {
        out->push_back(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<uint8_t>(0xC0 | c >> 6));
        out->push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<uint8_t>(0xE0 | c >> 12));
        out->push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<uint8_t>(0xF0 | c >> 18));
        out->push_back(static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F)));
        out->push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    }
}

// True when the Windows-1252 bytes of `text` would begin with the mark.
bool LooksLikeTheMark(const std::u16string& text) {
    // Comparing UTF-16 units with the mark's byte values works because those three bytes lie in
    // the range where Windows-1252 maps a byte to the same code point.
    return text.size() >= sizeof kUtf8Mark && text[0] == kUtf8Mark[0] && text[1] == kUtf8Mark[1] &&
           text[2] == kUtf8Mark[2];
}

}  // namespace

bool IsUtf8Message(const uint8_t* data, size_t size) {
    return size >= sizeof kUtf8Mark && data[0] == kUtf8Mark[0] && data[1] == kUtf8Mark[1] && data[2] == kUtf8Mark[2];
}

char16_t Windows1252Character(uint8_t byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

bool HasWindows1252Byte(char32_t c) {
    return Windows1252ByteOf(c) >= 0;
}

size_t ReadUtf8Character(const uint8_t* data, size_t size, size_t at, char32_t* c) {
    uint8_t lead = data[at];
    if (lead < 0x80) {
        *c = lead;
        return 1;
    }
    // Lead bytes 0x80 to 0xBF are continuation bytes and get length 0. Leads above 0xF4 could only
    // start values over U+10FFFF. The check against size - at rejects a sequence that is cut off
    // by the end.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || length > size - at)
        return 0;
    // This keeps the lead's payload bits, and 0x7F >> 2 is 0x1F for a two-byte lead. For C3 A9,
    // 0xC3 & 0x1F is 0x03, and (0x03 << 6) | 0x29 gives U+00E9.
    char32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        uint8_t next = data[at + i];
        if ((next & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (next & 0x3F);
    }
    // These are the smallest values each length may encode. C0 80 decodes to 0, which is below
    // 0x80, so it is rejected as overlong.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *c = value;
    return length;
}

std::u16string DecodeMessage(const uint8_t* data, size_t size) {
    std::u16string text;
    bool utf8 = IsUtf8Message(data, size);
    size_t at = utf8 ? sizeof kUtf8Mark : 0;
    while (at < size && data[at] != 0) {
        char32_t c;
        if (utf8) {
            // A malformed sequence reads as one U+FFFD for its first byte.
            size_t length = ReadUtf8Character(data, size, at, &c);
            if (length == 0) {
                c = kReplacement;
                length = 1;
            }
            at += length;
        } else {
            c = Windows1252Character(data[at++]);
            // Only an undefined table slot yields 0 here, because a NUL byte has already ended the
            // loop.
            if (c == 0)
                c = kReplacement;
        }
        // Testing the character's full unit count before appending keeps a pair whole. At 254
        // units, a two-unit character stops the loop.
        size_t units = c >= 0x10000 ? 2 : 1;
        if (text.size() + units > kMaxMessageUnits)
            break;
        AppendUtf16(c, &text);
    }
    return text;
}

bool FitsWindows1252(const std::u16string& text) {
    for (char16_t c : text) {
        if (Windows1252ByteOf(c) < 0)
            return false;
    }
    return true;
}

size_t ReadUtf16Character(const std::u16string& text, size_t at, char32_t* c) {
    char32_t unit = text[at];
    if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
        *c = 0x10000 + ((unit - 0xD800) << 10) + (text[at + 1] - 0xDC00);
        return 2;
    }
    *c = IsHighSurrogate(unit) || IsLowSurrogate(unit) ? kReplacement : unit;
    return 1;
}

void AppendUtf16(char32_t c, std::u16string* text) {
    if (c < 0x10000) {
        *text += static_cast<char16_t>(c);
        return;
    }
    *text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    *text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

std::vector<uint8_t> Utf8OfText(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        i += ReadUtf16Character(text, i, &c);
        AppendUtf8(c, &bytes);
    }
    return bytes;
}

std::vector<uint8_t> EncodeMessage(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    // A surrogate has no Windows-1252 byte, so any text holding one takes the UTF-8 path.
    if (FitsWindows1252(text) && !LooksLikeTheMark(text)) {
        for (char16_t c : text)
            bytes.push_back(static_cast<uint8_t>(Windows1252ByteOf(c)));
        return bytes;
    }
    bytes.assign(kUtf8Mark, kUtf8Mark + sizeof kUtf8Mark);
    std::vector<uint8_t> utf8 = Utf8OfText(text);
    bytes.insert(bytes.end(), utf8.begin(), utf8.end());
    return bytes;
}
