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

// The text of stored greeting bytes: at most kMaxMessageUnits units (never
// half a surrogate pair), up to the first NUL. Undecodable UTF-8 and the five
// bytes Windows-1252 leaves undefined read as U+FFFD.
std::u16string DecodeMessage(const uint8_t* data, size_t size);

// True when every character of `text` has a Windows-1252 byte.
bool FitsWindows1252(const std::u16string& text);

// The stored form of `text`: Windows-1252 bytes when it fits, so that such a
// greeting is stored as every earlier card stored it; otherwise the mark
// followed by UTF-8. An unpaired surrogate is stored as U+FFFD.
std::vector<uint8_t> EncodeMessage(const std::u16string& text);
