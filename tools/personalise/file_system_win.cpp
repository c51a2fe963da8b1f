/*
 * Windows forms of the file helpers. UTF-8 paths and modes become UTF-16 for the wide CRT and
 * Win32 calls. A file's identity is its volume serial number and file index. Text bound for a
 * console goes through WriteConsoleW, while files and pipes get the UTF-8 bytes. Error text is
 * built from GetLastError through FormatMessageW.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "tools/personalise/file_system.h"

namespace {

std::wstring Wide(const char* text) {
    // With length -1 the count includes the NUL, so the buffer is sized with it and trimmed after.
    // A result of 0 or 1 gives an empty string.
    int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (size <= 1)
        return std::wstring();
    std::wstring result(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &result[0], size);
    result.resize(size - 1);
    return result;
}

bool ReadFileId(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    // Access 0 asks for metadata only, and full sharing lets the open succeed while other handles
    // hold the file.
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
    // Both files must open, and all three identity fields must match.
    return ReadFileId(first, &a) && ReadFileId(second, &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Windows has no Unix mode bits, so nothing is copied.
void CopyFileMode(const char*, const char*) {}

FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(Wide(path.c_str()).c_str(), Wide(mode).c_str());
}

void SetBinaryMode(FILE* stream) {
    _setmode(_fileno(stream), _O_BINARY);
}

bool WriteText(FILE* stream, const std::string& text) {
    HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // A handle that is not a console fails GetConsoleMode, so redirected output takes the plain
    // byte path.
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
    // Whatever the stream holds goes first.
    std::fflush(stream);
    std::wstring wide = Wide(text.c_str());
    // WriteConsoleW may write fewer units than asked, so the loop resumes from done. A call that
    // writes nothing counts as a failure, so the loop cannot spin forever.
    for (size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written, nullptr) ||
            written == 0) {
            // WriteConsoleW reports its failures through GetLastError, so errno is set here for
            // callers that read errno.
            errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

std::string LastWriteError() {
    DWORD code = GetLastError();
    wchar_t* text = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // System messages end with a full stop and CR LF. All of these are stripped from the end so
    // that the reason can sit inside a sentence.
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L'.'))
        --length;
    // The bare code is the reason when FormatMessageW gives no text.
    std::string reason = "error " + std::to_string(code);
    if (length > 0) {
        // A counted length is passed here, so the result holds no terminating NUL to trim.
        int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        reason.assign(size, '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &reason[0], size, nullptr, nullptr);
    }
    LocalFree(text);
    return reason;
}
