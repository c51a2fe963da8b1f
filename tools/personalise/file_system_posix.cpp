/*
 * POSIX forms of the file helpers: paths and text pass through as bytes, stdio has no text mode,
 * and a file's identity is its device and inode.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tools/personalise/file_system.h"

bool IsSameFile(const char* first, const char* second) {
    struct stat a, b;
    // Both files must exist; two hard links to one file count as the same file.
    return stat(first, &a) == 0 && stat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void CopyFileMode(const char* from, const char* to) {
    struct stat source;
    // Only the permission and special bits are copied. A failed stat leaves the target as it is,
    // and chmod's result is ignored.
    if (stat(from, &source) == 0)
        chmod(to, source.st_mode & 07777);
}

FILE* OpenFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

void SetBinaryMode(FILE*) {}

bool WriteText(FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

std::string LastWriteError() {
    return std::strerror(errno);
}
