#include "card/save_file_dialog.h"

#include <commdlg.h>

#include "card/utf8_paths.h"

BOOL AskSaveFileName(HWND owner, std::string* path) {
    // The dialog takes names of at most MAX_PATH - 1 units with the
    // terminator; a longer proposal is left out rather than cut.
    wchar_t name[MAX_PATH] = {};
    std::wstring proposed = WideFromUtf8(*path);
    if (proposed.size() < MAX_PATH - 1)
        proposed.copy(name, proposed.size());

    OPENFILENAMEW request = {};
    request.lStructSize = sizeof(request);
    request.hwndOwner = owner;
    request.hInstance = GetModuleHandleW(nullptr);
    request.lpstrFilter = L"Applications\0*.exe\0";
    request.nFilterIndex = 1;
    request.lpstrFile = name;
    request.nMaxFile = MAX_PATH - 1;
    request.Flags = OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameW(&request))
        return FALSE;
    std::string chosen = Utf8FromWide(name);
    if (chosen.empty())
        return FALSE;
    *path = chosen;
    return TRUE;
}
