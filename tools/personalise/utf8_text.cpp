/*
 * Converts between the personaliser's UTF-8 text and the card's UTF-16 greeting, and checks stored
 * greeting bytes, with errors that give line and column. A TextPosition follows the characters as
 * each routine reads them, so an error names the place of the character it stopped at. ReadUtf8
 * serves both Utf8ToUtf16 and the UTF-8 branch of CheckStoredText, which starts it just past the
 * mark so positions count from the text itself.
 */
#include "tools/personalise/utf8_text.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "peimage/message_text.h"

namespace {

// Appended only to errors about stored bytes.
constexpr char kStoredHint[] = " (--encoding cp1252 gives the stored bytes)";

const uint8_t* Bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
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
        // Columns are kept from 0 and shown from 1.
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

std::string NotUtf8(const TextPosition& position, uint8_t byte) {
    return position.Next() + ": byte " + Hex("0x%02X", byte) + " is not UTF-8";
}

// Reads `text` from `at` on as UTF-8; false, with where and which byte, at
// the first that is not.
bool ReadUtf8(const std::string& text, size_t at, std::u16string* converted, std::string* error) {
    std::u16string result;
    TextPosition position;
    while (at < text.size()) {
        char32_t c = 0;
        // On failure the error shows the byte at which the failed character starts, and converted
        // is left untouched.
        size_t length = ReadUtf8Character(Bytes(text), text.size(), at, &c);
        if (length == 0) {
            *error = NotUtf8(position, static_cast<uint8_t>(text[at]));
            return false;
        }
        AppendUtf16(c, &result);
        position.Pass(c);
        at += length;
    }
    *converted = std::move(result);
    return true;
}

}  // namespace

bool Utf8ToUtf16(const std::string& text, std::u16string* converted, std::string* error) {
    return ReadUtf8(text, 0, converted, error);
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::vector<uint8_t> bytes = Utf8OfText(text);
    return std::string(bytes.begin(), bytes.end());
}

std::string FirstCharacterBeyondWindows1252(const std::u16string& text) {
    TextPosition position;
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        // units is 2 for a surrogate pair, so the character quoted in the error is whole.
        size_t units = ReadUtf16Character(text, i, &c);
        if (!HasWindows1252Byte(c))
            return position.Next() + ": \"" + Utf16ToUtf8(text.substr(i, units)) + "\" (" + Hex("U+%04X", c) + ")";
        position.Pass(c);
        i += units;
    }
    return std::string();
}

bool CheckStoredText(const std::string& stored, std::string* error) {
    if (IsUtf8Message(Bytes(stored), stored.size())) {
        std::u16string text;
        if (ReadUtf8(stored, sizeof kUtf8Mark, &text, error))
            return true;
        *error += kStoredHint;
        return false;
    }
    TextPosition position;
    for (char byte : stored) {
        char32_t c = Windows1252Character(static_cast<uint8_t>(byte));
        // Zero marks an undefined byte, but byte 0 itself maps to U+0000, hence the second test.
        if (c == 0 && byte != 0) {
            *error = position.Next() + ": byte " + Hex("0x%02X", static_cast<uint8_t>(byte)) +
                     " is undefined in Windows-1252" + kStoredHint;
            return false;
        }
        position.Pass(c);
    }
    return true;
}
