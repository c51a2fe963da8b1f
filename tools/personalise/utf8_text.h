// The personaliser's text is UTF-8; the card's greeting is UTF-16 text in a
// stored form (peimage/message_text.h). Errors name the offending character
// or byte by line and column (in characters, from 1).
#pragma once

#include <string>

// False, with the reason in `error`, when `text` is not UTF-8.
bool Utf8ToUtf16(const std::string& text, std::u16string* converted, std::string* error);

// `text` in UTF-8.
std::string Utf16ToUtf8(const std::u16string& text);

// Where the first character of `text` that Windows-1252 can't hold stands,
// and which it is: `line 1, column 5: "ł" (U+0142)`. Empty when there is none.
std::string FirstCharacterBeyondWindows1252(const std::u16string& text);

// False, with the reason in `error`, when stored greeting bytes hold what the
// card can't show as it was written: a byte Windows-1252 leaves undefined, or
// bytes after the UTF-8 mark that are not UTF-8.
bool CheckStoredText(const std::string& stored, std::string* error);
