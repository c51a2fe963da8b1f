#include "card/save_flow.h"

#include <string.h>

#include "card/exe_image.h"
#include "card/message_dialog.h"
#include "card/personal_copy.h"
#include "card/save_file_dialog.h"

namespace {

// FALSE when the path doesn't fit: a cut path would name another file.
BOOL GetOwnPath(char* path, DWORD size) {
    DWORD length = GetModuleFileNameA(nullptr, path, size);
    return length > 0 && length < size;
}

// "Couldn't open file." only where the file could not be opened; a copy that
// failed after that was not written.
const char* FailureText(SafeWriteResult result) {
    if (result == SafeWriteResult::CantCreate || result == SafeWriteResult::CantReplace)
        return "Couldn't open file.";
    return "The copy could not be written. Your file was left as it was.";
}

}  // namespace

SaveOutcome SavePersonalisedCopy(HINSTANCE instance, HWND cardWindow) {
    MessageText text(ShowMessageDialog(instance, cardWindow));
    if (!text || !*text)
        return SaveOutcome::Cancelled;

    char ownPath[MAX_PATH];
    if (!GetOwnPath(ownPath, MAX_PATH - 1))
        return SaveOutcome::Cancelled;
    ExeImage image;
    if (!image.Open(ownPath) || !image.FindResourceData(kMessageResourceType, MAKEINTRESOURCEA(kMessageResourceId)))
        return SaveOutcome::Cancelled;

    char targetPath[MAX_PATH];
    strcpy(targetPath, ownPath);
    if (!AskSaveFileName(cardWindow, targetPath))
        return SaveOutcome::Cancelled;

    SetCopyMessage(image, text.get());
    SafeWriteResult stored = IsSamePathIgnoringAsciiCase(targetPath, ownPath)
                                 ? StoreCopyOverRunningExecutable(image, ownPath, text.get())
                                 : StoreCopy(image, targetPath, text.get());
    if (stored == SafeWriteResult::Replaced)
        return SaveOutcome::Saved;
    MessageBoxA(cardWindow, FailureText(stored), "Error", MB_OK);
    return SaveOutcome::Failed;
}
