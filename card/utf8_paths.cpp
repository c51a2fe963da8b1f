#include "card/utf8_paths.h"

#include <windows.h>

bool WideFromUtf8(const char* text, wchar_t* wide, size_t size) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, static_cast<int>(size)) > 0;
}

bool Utf8FromWide(const wchar_t* text, char* utf8, size_t size) {
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, utf8, static_cast<int>(size), nullptr,
                               nullptr) > 0;
}

bool GetOwnProgramPath(char* path, size_t size) {
    wchar_t wide[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, wide, MAX_PATH);
    return length > 0 && length < MAX_PATH - 1 && Utf8FromWide(wide, path, size);
}
