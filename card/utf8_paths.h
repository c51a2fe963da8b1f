// The card holds paths and command-line text as UTF-8, so that a name in any
// script passes through it whatever the system's ANSI code page; they become
// UTF-16 only where they meet the system.
#pragma once

#include <string>

// The UTF-16 form of UTF-8 text; empty when the bytes are not UTF-8.
std::wstring WideFromUtf8(const std::string& text);

// The UTF-8 form of UTF-16 text; empty when it holds an unpaired surrogate,
// which no UTF-8 path could name again.
std::string Utf8FromWide(const wchar_t* text);

// The running program's own path; empty when the system's answer doesn't fit
// a path buffer (a cut path would name another file).
std::string OwnProgramPath();
