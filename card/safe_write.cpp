#include "card/safe_write.h"

#include <windows.h>
#include <string.h>
#include <strsafe.h>

#include <vector>

#include "card/staging_name.h"
#include "card/utf8_paths.h"

namespace {

// Every staging file of a target matches this; ParseStagingName tells which
// are the writer's own.
constexpr wchar_t kStagingPattern[] = L"%s.*.partial";
constexpr unsigned kStagingAttempts = 64;
constexpr DWORD kBlockSize = 1 << 16;

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The path in UTF-16, so that the file calls take any name; false when the
// bytes are not UTF-8, too long or empty.
bool WidePath(const char* path, wchar_t (&wide)[MAX_PATH]) {
    return WideFromUtf8(path, wide, MAX_PATH) && wide[0];
}

// A path or name back in UTF-8.
bool NarrowPath(const wchar_t* path, char (&narrow)[kUtf8PathSize]) {
    return Utf8FromWide(path, narrow, sizeof(narrow)) && narrow[0];
}

// The folder part of `path` with its trailing separator; empty for a bare
// name.
size_t FolderLength(const wchar_t* path) {
    size_t length = wcslen(path);
    while (length > 0 && !IsSeparator(path[length - 1]) && path[length - 1] != L':')
        --length;
    return length;
}

bool IsRunning(DWORD processId) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (!process)
        return false;
    bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// Removes the staging files of `target` whose writer has ended: a write that
// was killed half way leaves nothing behind for longer than the next write.
void RemoveStaleStagingFiles(const wchar_t* target) {
    wchar_t pattern[MAX_PATH];
    if (FAILED(StringCchPrintfW(pattern, MAX_PATH, kStagingPattern, target)))
        return;
    size_t folderLength = FolderLength(target);
    // Names are compared in UTF-8, which the parser reads.
    char targetName[kUtf8PathSize];
    if (!NarrowPath(target + folderLength, targetName))
        return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        char name[kUtf8PathSize];
        uint32_t processId = 0;
        if (!NarrowPath(found.cFileName, name) || !ParseStagingName(name, targetName, &processId))
            continue;
        if (processId == GetCurrentProcessId() || IsRunning(processId))
            continue;
        wchar_t stale[MAX_PATH];
        if (SUCCEEDED(
                StringCchPrintfW(stale, MAX_PATH, L"%.*s%s", static_cast<int>(folderLength), target, found.cFileName)))
            DeleteFileW(stale);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Creates a new staging file beside `target`, never opening one that exists.
HANDLE CreateStagingFile(const wchar_t* target, wchar_t* path, size_t size) {
    static uint32_t counter = 0;
    for (unsigned attempt = 0; attempt < kStagingAttempts; ++attempt) {
        char suffix[kStagingSuffixSize];
        StagingSuffix(GetCurrentProcessId(), counter++, suffix);
        if (FAILED(StringCchPrintfW(path, size, L"%s%hs", target, suffix))) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        DWORD chunk = size < kBlockSize ? static_cast<DWORD>(size) : kBlockSize;
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// True when the file on disk holds exactly `bytes`.
bool ReadsBackAs(const wchar_t* path, const uint8_t* bytes, size_t size) {
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::vector<uint8_t> block(kBlockSize);
    size_t done = 0;
    bool same = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block.data(), kBlockSize, &got, nullptr)) {
            same = false;
            break;
        }
        if (got == 0)
            break;
        if (got > size - done || memcmp(block.data(), bytes + done, got) != 0) {
            same = false;
            break;
        }
        done += got;
    }
    CloseHandle(file);
    return same && done == size;
}

SafeWriteResult Abandon(const wchar_t* staging, SafeWriteResult result) {
    DWORD error = GetLastError();
    DeleteFileW(staging);
    SetLastError(error);
    return result;
}

}  // namespace

SafeWriteResult WriteFileSafely(const char* narrowTarget, const uint8_t* bytes, size_t size, StagedFileCheck check,
                                void* context) {
    wchar_t target[MAX_PATH];
    if (!WidePath(narrowTarget, target)) {
        SetLastError(ERROR_INVALID_NAME);
        return SafeWriteResult::CantCreate;
    }
    RemoveStaleStagingFiles(target);
    wchar_t staging[MAX_PATH];
    HANDLE file = CreateStagingFile(target, staging, MAX_PATH);
    if (file == INVALID_HANDLE_VALUE)
        return SafeWriteResult::CantCreate;
    bool written = WriteAll(file, bytes, size) && FlushFileBuffers(file);
    // A failed close can mean the last bytes never reached the disk.
    written = CloseHandle(file) && written;
    if (!written || !ReadsBackAs(staging, bytes, size))
        return Abandon(staging, SafeWriteResult::WriteFailed);
    char narrowStaging[kUtf8PathSize];
    if (check && (!NarrowPath(staging, narrowStaging) || !check(narrowStaging, context)))
        return Abandon(staging, SafeWriteResult::Refused);
    if (!MoveFileExW(staging, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Abandon(staging, SafeWriteResult::CantReplace);
    return SafeWriteResult::Replaced;
}
