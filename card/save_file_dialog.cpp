#include "card/save_file_dialog.h"

#include <commdlg.h>

#include "card/utf8_paths.h"

BOOL AskSaveFileName(HWND owner, char* path, size_t size) {
    // A proposal that is no path the dialog takes is left out, not cut.
    wchar_t name[MAX_PATH] = {};
    if (!WideFromUtf8(path, name, MAX_PATH - 1))
        name[0] = L'\0';

    OPENFILENAMEW request = {};
    request.lStructSize = sizeof(request);
    request.hwndOwner = owner;
    request.hInstance = GetModuleHandleW(nullptr);
    request.lpstrFilter = L"Applications\0*.exe\0";
    request.nFilterIndex = 1;
    request.lpstrFile = name;
    request.nMaxFile = MAX_PATH - 1;
    request.Flags = OFN_OVERWRITEPROMPT;
    return GetSaveFileNameW(&request) && Utf8FromWide(name, path, size);
}
