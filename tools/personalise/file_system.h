// The few file operations of the personaliser that differ between Linux and
// Windows. Paths are UTF-8.
#pragma once

#include <cstdio>
#include <string>

// std::fopen for a UTF-8 path.
FILE* OpenFile(const std::string& path, const char* mode);

// True when both paths name one existing file.
bool IsSameFile(const char* first, const char* second);

// Gives `to` the access mode of `from` (on Linux: an executable copy stays
// executable).
void CopyFileMode(const char* from, const char* to);

// The stream passes bytes through unchanged (Windows text mode would turn
// LF into CR LF, and CR LF into LF).
void SetBinaryMode(FILE* stream);

// Writes UTF-8 text to `stream` and flushes it. A Windows console gets it as
// UTF-16, which it shows whatever its code page; files and pipes get the
// UTF-8 bytes. False, with errno set, when not all was written.
bool WriteText(FILE* stream, const std::string& text);

// The system's words for why the last safe write failed (errno on Linux,
// GetLastError on Windows), without a final full stop.
std::string LastWriteError();
