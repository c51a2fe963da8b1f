#include "card/safe_write.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <strsafe.h>

#include <vector>

namespace {

// Staging files are named TARGET.<process id>-<n>.partial, so that one left
// behind by a process that was killed can be recognised and removed later.
constexpr char kStagingFormat[] = "%s.%lx-%x.partial";
constexpr char kStagingPattern[] = "%s.*.partial";
constexpr unsigned kStagingAttempts = 64;
constexpr DWORD kBlockSize = 1 << 16;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The folder part of `path` with its trailing separator; empty for a bare
// name.
size_t FolderLength(const char* path) {
    size_t length = strlen(path);
    while (length > 0 && !IsSeparator(path[length - 1]) && path[length - 1] != ':')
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
void RemoveStaleStagingFiles(const char* target) {
    char pattern[MAX_PATH];
    if (FAILED(StringCchPrintfA(pattern, MAX_PATH, kStagingPattern, target)))
        return;
    size_t folderLength = FolderLength(target);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    size_t nameLength = strlen(target) - folderLength;
    do {
        unsigned long processId = 0;
        unsigned counter = 0;
        char end[16] = {};
        const char* suffix = found.cFileName + nameLength;
        if (strlen(found.cFileName) <= nameLength || sscanf(suffix, ".%lx-%x%15s", &processId, &counter, end) != 3 ||
            strcmp(end, ".partial") != 0)
            continue;
        if (processId == GetCurrentProcessId() || IsRunning(processId))
            continue;
        char stale[MAX_PATH];
        if (SUCCEEDED(
                StringCchPrintfA(stale, MAX_PATH, "%.*s%s", static_cast<int>(folderLength), target, found.cFileName)))
            DeleteFileA(stale);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Creates a new staging file beside `target`, never opening one that exists.
HANDLE CreateStagingFile(const char* target, char* path, size_t size) {
    static unsigned counter = 0;
    for (unsigned attempt = 0; attempt < kStagingAttempts; ++attempt) {
        if (FAILED(StringCchPrintfA(path, size, kStagingFormat, target, GetCurrentProcessId(), counter++))) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
bool ReadsBackAs(const char* path, const uint8_t* bytes, size_t size) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

SafeWriteResult Abandon(const char* staging, SafeWriteResult result) {
    DWORD error = GetLastError();
    DeleteFileA(staging);
    SetLastError(error);
    return result;
}

}  // namespace

SafeWriteResult WriteFileSafely(const char* target, const uint8_t* bytes, size_t size, StagedFileCheck check,
                                void* context) {
    RemoveStaleStagingFiles(target);
    char staging[MAX_PATH];
    HANDLE file = CreateStagingFile(target, staging, sizeof(staging));
    if (file == INVALID_HANDLE_VALUE)
        return SafeWriteResult::CantCreate;
    bool written = WriteAll(file, bytes, size) && FlushFileBuffers(file);
    // A failed close can mean the last bytes never reached the disk.
    written = CloseHandle(file) && written;
    if (!written || !ReadsBackAs(staging, bytes, size))
        return Abandon(staging, SafeWriteResult::WriteFailed);
    if (check && !check(staging, context))
        return Abandon(staging, SafeWriteResult::Refused);
    if (!MoveFileExA(staging, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Abandon(staging, SafeWriteResult::CantReplace);
    return SafeWriteResult::Replaced;
}
