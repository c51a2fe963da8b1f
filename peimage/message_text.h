// The greeting's stored form and its text. Stored bytes that begin with the
// UTF-8 byte-order mark (EF BB BF) are UTF-8; any others are Windows-1252,
// whatever the reading system's code page (every card made before UTF-8 was
// possible holds those). Text is UTF-16, as the card's wide text functions
// and its edit control take it; lines end in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The longest greeting, in UTF-16 code units as an edit control counts them
// (a line break is two, a character outside the Basic Multilingual Plane two).
constexpr size_t kMaxMessageUnits = 255;

// The byte-order mark that begins a greeting stored as UTF-8.
constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};

// True when stored greeting bytes begin with the UTF-8 mark.
bool IsUtf8Message(const uint8_t* data, size_t size);

// The text of stored greeting bytes: at most kMaxMessageUnits units (never
// half a surrogate pair), up to the first NUL. Undecodable UTF-8 and the five
// bytes Windows-1252 leaves undefined read as U+FFFD.
std::u16string DecodeMessage(const uint8_t* data, size_t size);

// True when every character of `text`, or the character `c`, has a
// Windows-1252 byte.
bool FitsWindows1252(const std::u16string& text);
bool HasWindows1252Byte(char32_t c);

// The character a Windows-1252 byte stands for; 0 for the five bytes it
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
char16_t Windows1252Character(uint8_t byte);

// Reads the UTF-8 character at `data[at]` into `c`; its length in bytes, or
// 0 when the bytes there are not UTF-8 (overlong, a surrogate, over
// U+10FFFF, cut short).
size_t ReadUtf8Character(const uint8_t* data, size_t size, size_t at, char32_t* c);

// Reads the character of `text` at `at` into `c`, a surrogate pair as one;
// returns the units it took. An unpaired surrogate reads as U+FFFD.
size_t ReadUtf16Character(const std::u16string& text, size_t at, char32_t* c);

// Appends `c` to `text`, as a surrogate pair beyond U+FFFF.
void AppendUtf16(char32_t c, std::u16string* text);

// `text` in UTF-8; an unpaired surrogate becomes U+FFFD.
std::vector<uint8_t> Utf8OfText(const std::u16string& text);

// The stored form of `text`: Windows-1252 bytes when it fits, so that such a
// greeting is stored as every earlier card stored it; otherwise the mark
// followed by UTF-8. A text that begins with "\u00EF\u00BB\u00BF", whose
// Windows-1252 bytes are the mark, is stored as UTF-8 too. An unpaired
// surrogate is stored as U+FFFD.
std::vector<uint8_t> EncodeMessage(const std::u16string& text);
