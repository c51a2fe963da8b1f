#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "tools/personalise/file_system.h"

namespace {

std::wstring Wide(const char* text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (size <= 1)
        return std::wstring();
    std::wstring result(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &result[0], size);
    result.resize(size - 1);
    return result;
}

bool ReadFileId(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE file = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BOOL read = GetFileInformationByHandle(file, info);
    CloseHandle(file);
    return read;
}

}  // namespace

bool IsSameFile(const char* first, const char* second) {
    BY_HANDLE_FILE_INFORMATION a, b;
    return ReadFileId(first, &a) && ReadFileId(second, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

void CopyFileMode(const char*, const char*) {}

FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(Wide(path.c_str()).c_str(), Wide(mode).c_str());
}

void SetBinaryMode(FILE* stream) {
    _setmode(_fileno(stream), _O_BINARY);
}
