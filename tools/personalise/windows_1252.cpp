/*
 * Converts text between UTF-8 and Windows-1252 one character at a time; each converter builds into
 * a local string and writes converted only on success, so converted may be the input and is left
 * as it was on error. Bytes 0x80 to 0x9F go through kHighControls in both directions, and every
 * other byte equals its code point. DecodeUtf8 and AppendUtf8 do the UTF-8 side, and TextPosition
 * tracks line and column so errors can name the failing place.
 */
#include "tools/personalise/windows_1252.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

// 0x80 to 0x9F; 0 where Windows-1252 defines no character. Every other byte
// is the Latin-1 character of the same number.
constexpr char32_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t CodePointOfByte(uint8_t byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

// The byte for `c`, or -1.
int ByteOfCodePoint(char32_t c) {
    // Code point 0 returns here, so the zeros in the table are never matched by the search below.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    // A linear search over the 32 entries; an entry's index plus 0x80 is its byte.
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c)
            return 0x80 + i;
    }
    return -1;
}

// Example: c = 0xE9 is below 0x800, giving 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void AppendUtf8(char32_t c, std::string* out) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | c >> 6);
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += static_cast<char>(0xE0 | c >> 12);
        *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | c >> 18);
        *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one character at `text[at]`; 0 when the bytes there are not
// UTF-8 (overlong forms, surrogates and values over U+10FFFF included).
size_t DecodeUtf8(const std::string& text, size_t at, char32_t* c) {
    uint8_t lead = static_cast<uint8_t>(text[at]);
    if (lead < 0x80) {
        *c = lead;
        return 1;
    }
    // A continuation byte (0x80 to 0xBF) as lead gives length 0 and is refused; leads above 0xF4
    // would start values beyond U+10FFFF.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // A sequence cut off by the end of the text is refused too.
    if (length == 0 || lead > 0xF4 || at + length > text.size())
        return 0;
    // Keeps the lead's payload bits: mask 0x1F for length 2, 0x0F for 3, 0x07 for 4. For C3 A9 the
    // value starts at 0x03 and becomes 0x03 << 6 | 0x29 = 0xE9.
    char32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        uint8_t next = static_cast<uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest holds the least value each length may carry, so overlong forms such as C0 80
    // (value 0, below 0x80) fail.
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *c = value;
    return length;
}

// Counts lines and columns as characters go by; a line ends at LF, CR LF or
// a lone CR.
class TextPosition {
public:
    void Pass(char32_t c) {
        if (c == '\n' && previous == '\r') {
            previous = c;
            return;
        }
        previous = c;
        if (c == '\n' || c == '\r') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    // Where the next character stands.
    std::string Next() const {
        char text[64];
        std::snprintf(text, sizeof text, "line %zu, column %zu", line, column + 1);
        return text;
    }

private:
    size_t line = 1;
    size_t column = 0;
    char32_t previous = 0;
};

std::string Hex(const char* format, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

bool Utf8ToWindows1252(const std::string& text, std::string* converted, std::string* error) {
    std::string result;
    TextPosition position;
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        size_t length = DecodeUtf8(text, at, &c);
        if (length == 0) {
            *error = position.Next() + ": byte " + Hex("0x%02X", static_cast<uint8_t>(text[at])) +
                     " is not UTF-8 (Windows-1252 text needs --encoding cp1252)";
            return false;
        }
        int byte = ByteOfCodePoint(c);
        if (byte < 0) {
            *error = position.Next() + ": \"" + text.substr(at, length) + "\" (" + Hex("U+%04X", c) +
                     ") has no Windows-1252 form, the card's text encoding";
            return false;
        }
        result += static_cast<char>(byte);
        position.Pass(c);
        at += length;
    }
    *converted = std::move(result);
    return true;
}

bool Windows1252ToUtf8(const std::string& text, std::string* converted, std::string* error) {
    std::string result;
    TextPosition position;
    for (char byte : text) {
        char32_t c = CodePointOfByte(static_cast<uint8_t>(byte));
        // Zero from the table marks an undefined byte; a real 0 byte passes through as U+0000.
        if (c == 0 && byte != 0) {
            *error = position.Next() + ": byte " + Hex("0x%02X", static_cast<uint8_t>(byte)) +
                     " is undefined in Windows-1252 (--encoding cp1252 gives the stored bytes)";
            return false;
        }
        AppendUtf8(c, &result);
        position.Pass(c);
    }
    *converted = std::move(result);
    return true;
}
