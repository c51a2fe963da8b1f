#include "card/save_flow.h"

#include <string.h>

#include <string>
#include <vector>

#include "card/exe_image.h"
#include "card/message_dialog.h"
#include "card/personal_copy.h"
#include "card/save_file_dialog.h"
#include "card/utf8_paths.h"
#include "peimage/message_text.h"

namespace {

// "Couldn't open file." only where the file could not be opened; a copy that
// failed after that was not written.
const char* FailureText(SafeWriteResult result) {
    if (result == SafeWriteResult::CantCreate || result == SafeWriteResult::CantReplace)
        return "Couldn't open file.";
    return "The copy could not be written. Your file was left as it was.";
}

}  // namespace

SaveOutcome SavePersonalisedCopy(HINSTANCE instance, HWND cardWindow) {
    std::u16string text;
    if (!ShowMessageDialog(instance, cardWindow, &text) || text.empty())
        return SaveOutcome::Cancelled;
    // The stored form holds no NUL: with one after it, it is the text the
    // copy's writers take.
    std::vector<uint8_t> stored = EncodeMessage(text);
    stored.push_back(0);
    const char* storedText = reinterpret_cast<const char*>(stored.data());

    char ownPath[kUtf8PathSize];
    ExeImage image;
    if (!GetOwnProgramPath(ownPath, kUtf8PathSize) || !image.Open(ownPath) ||
        !image.FindResourceData(kMessageResourceType, MAKEINTRESOURCEA(kMessageResourceId)))
        return SaveOutcome::Cancelled;

    char targetPath[kUtf8PathSize];
    memcpy(targetPath, ownPath, kUtf8PathSize);
    if (!AskSaveFileName(cardWindow, targetPath, kUtf8PathSize))
        return SaveOutcome::Cancelled;

    SetCopyMessage(image, storedText);
    SafeWriteResult result = IsSamePathIgnoringAsciiCase(targetPath, ownPath)
                                 ? StoreCopyOverRunningExecutable(image, ownPath, storedText)
                                 : StoreCopy(image, targetPath, storedText);
    if (result == SafeWriteResult::Replaced)
        return SaveOutcome::Saved;
    MessageBoxA(cardWindow, FailureText(result), "Error", MB_OK);
    return SaveOutcome::Failed;
}
