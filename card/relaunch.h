// Starting this program again in one of its copy modes ("-1" copy over a
// target, "-2" delete a file): the save flow starts the temporary copy, the
// copy mode starts the replaced card.
#pragma once

#include <stddef.h>

// The longest command a copy mode is started with, terminator included, in
// UTF-16 units.
constexpr size_t kRelaunchCommandSize = 512;

// Builds `"program" -2 operand` (or -1) in UTF-16 from UTF-8 paths: the
// program path quoted so that spaces in it can't start another program, the
// operand verbatim since the copy modes take the rest of the line. False when
// it doesn't fit `size` units or a path is not UTF-8.
bool FormatRelaunchCommand(wchar_t* command, size_t size, const char* program, char mode, const char* operand);

// Starts that command with a hidden window, without waiting for it.
bool StartHidden(const char* program, char mode, const char* operand);
