// The processes a personalised copy uses to replace the running executable.
// Neither shows anything; both end the process with code 0.
#pragma once

#include <windows.h>

// Paths and the argument text are UTF-8.

// 1: no copy mode on the command line, start the card. 0: a copy mode ran (or
// was named without a path) and the process ends now.
int HandleCopyModes(HINSTANCE instance, const char* commandLine);

// Copies this executable over `target` once the process running `target` has
// let go of it, then starts `target` in delete mode on this executable.
void RunCopyMode(const char* target);

// Deletes `path` once the process running it has ended.
void RunDeleteMode(const char* path);
