// Windows-1252, the card's text encoding, to and from UTF-8. Errors name the
// offending character or byte by line and column (in characters, from 1).
#pragma once

#include <string>

// `converted` may be `text` itself.

// False, with the reason in `error`, when `text` is not UTF-8 or holds a
// character Windows-1252 has no byte for.
bool Utf8ToWindows1252(const std::string& text, std::string* converted, std::string* error);

// False, with the reason in `error`, when `text` holds one of the five bytes
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
bool Windows1252ToUtf8(const std::string& text, std::string* converted, std::string* error);
