// Writing a personalised copy of the program: the executable image with its
// greeting replaced, stored to a file and checked before it counts as saved.
#pragma once

#include <windows.h>

#include "card/safe_write.h"
#include "peimage/message_resource.h"

class ExeImage;

// Paths are UTF-8. A greeting `text` is its stored form (EncodeMessage),
// which holds no NUL, given with a terminator that is not stored.

// Gives the image's greeting the new text.
void SetCopyMessage(ExeImage& image, const char* text);

// Writes the image beside `path`, checks that the written file loads with
// `text` as its greeting and only then puts it in place of `path`. Anything
// but Replaced leaves `path` exactly as it was and no file behind; Refused
// also when the image can't be rewritten safely.
SafeWriteResult StoreCopy(ExeImage& image, const char* path, const char* text);

// The running executable can't be overwritten: the copy goes to a new
// temporary file, which is started in copy mode to replace `ownPath` once
// this process has ended. Replaced once it was started; no temporary file
// is left otherwise (CantReplace when it could not be started).
SafeWriteResult StoreCopyOverRunningExecutable(ExeImage& image, const char* ownPath, const char* text);

// Paths equal when only the case of the ASCII letters differs; other bytes
// must match exactly.
bool IsSamePathIgnoringAsciiCase(const char* first, const char* second);
