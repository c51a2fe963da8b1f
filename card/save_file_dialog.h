// The save-file dialog in which the user names the personalised copy.
#pragma once

#include <windows.h>

// The save-file dialog for applications (*.exe), owned by `owner`, asking
// before it overwrites a file; no extension is added to a typed name.
// `path` (UTF-8, `size` bytes) holds the proposed name and receives the
// chosen one. TRUE when the user confirmed a name that fits `path`.
BOOL AskSaveFileName(HWND owner, char* path, size_t size);
