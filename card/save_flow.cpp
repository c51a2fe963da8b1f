#include "card/save_flow.h"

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
    std::vector<uint8_t> encoded = EncodeMessage(text);
    std::string stored(encoded.begin(), encoded.end());

    std::string ownPath = OwnProgramPath();
    ExeImage image;
    if (ownPath.empty() || !image.Open(ownPath.c_str()) ||
        !image.FindResourceData(kMessageResourceType, MAKEINTRESOURCEA(kMessageResourceId)))
        return SaveOutcome::Cancelled;

    std::string targetPath = ownPath;
    if (!AskSaveFileName(cardWindow, &targetPath))
        return SaveOutcome::Cancelled;

    SetCopyMessage(image, stored.c_str());
    SafeWriteResult result = IsSamePathIgnoringAsciiCase(targetPath.c_str(), ownPath.c_str())
                                 ? StoreCopyOverRunningExecutable(image, ownPath.c_str(), stored.c_str())
                                 : StoreCopy(image, targetPath.c_str(), stored.c_str());
    if (result == SafeWriteResult::Replaced)
        return SaveOutcome::Saved;
    MessageBoxA(cardWindow, FailureText(result), "Error", MB_OK);
    return SaveOutcome::Failed;
}
