// Starting this program again in one of its copy modes ("-1" copy over a
// target, "-2" delete a file): the save flow starts the temporary copy, the
// copy mode starts the replaced card.
#pragma once

#include <windows.h>

// Builds `"program" -2 operand` (or -1): the program path quoted so that
// spaces in it can't start another program, the operand verbatim since the
// copy modes take the rest of the line. FALSE when it doesn't fit.
BOOL FormatRelaunchCommand(char* buffer, size_t size, const char* program, char mode, const char* operand);

// Starts that command with a hidden window, without waiting for it.
BOOL StartHidden(const char* program, char mode, const char* operand);
