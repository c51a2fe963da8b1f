// The card holds paths and command-line text as UTF-8, so that a name in any
// script passes through it whatever the system's ANSI code page; they become
// UTF-16 only where they meet the system. Fixed buffers, not strings: the
// runtime's string classes would bring its exception machinery into the card.
#pragma once

#include <stddef.h>

// Holds any path the system takes (MAX_PATH UTF-16 units) as UTF-8.
constexpr size_t kUtf8PathSize = 260 * 3;

// The UTF-16 form of NUL-terminated UTF-8 text in `wide` (`size` units with
// the terminator); false when the bytes are not UTF-8 or don't fit.
bool WideFromUtf8(const char* text, wchar_t* wide, size_t size);

// The UTF-8 form of NUL-terminated UTF-16 text in `utf8` (`size` bytes with
// the terminator); false when it doesn't fit or holds an unpaired surrogate,
// which no UTF-8 path could name again.
bool Utf8FromWide(const wchar_t* text, char* utf8, size_t size);

// The running program's own path in UTF-8; false when the system's answer
// doesn't fit a path buffer (a cut path would name another file).
bool GetOwnProgramPath(char* path, size_t size);
