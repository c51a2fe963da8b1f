// The Linux side of the one safe way to write a file (see card/safe_write.h);
// the same steps and staging names as the Windows implementation.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "card/safe_write.h"
#include "card/staging_name.h"

namespace {

// After this many names already taken, CreateStagingFile gives up and returns -1.
constexpr unsigned kStagingAttempts = 64;
constexpr size_t kBlockSize = 1 << 16;

// Signal 0 only probes; any failure other than ESRCH, such as EPERM, counts as running, so that
// writer's staging file is left alone.
bool IsRunning(long processId) {
    return kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH;
}

// Removes the staging files of `target` whose writer has ended.
void RemoveStaleStagingFiles(const std::string& target) {
    // folder keeps its trailing slash so folder + name needs no separator; a target without a
    // slash is looked for in the current folder.
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string targetName = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        uint32_t processId = 0;
        if (!ParseStagingName(name.c_str(), targetName.c_str(), &processId))
            continue;
        // Files carrying this process's own id are never removed.
        if (processId != static_cast<uint32_t>(getpid()) && !IsRunning(static_cast<long>(processId)))
            unlink((slash == std::string::npos ? name : folder + name).c_str());
    }
    closedir(listing);
}

int CreateStagingFile(const std::string& target, std::string* path) {
    // Static, so every call and every attempt in this process tries a fresh suffix.
    static unsigned counter = 0;
    for (unsigned attempt = 0; attempt < kStagingAttempts; ++attempt) {
        char suffix[kStagingSuffixSize];
        StagingSuffix(static_cast<uint32_t>(getpid()), counter++, suffix);
        *path = target + suffix;
        // O_EXCL refuses an existing file and O_NOFOLLOW a symbolic link; only EEXIST moves on to
        // another name, other errors return at once.
        int file = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (file >= 0 || errno != EEXIST)
            return file;
    }
    return -1;
}

bool WriteAll(int file, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        ssize_t written = write(file, bytes, size < kBlockSize ? size : kBlockSize);
        // Zero bytes written counts as failure so the loop can't spin; only EINTR is retried.
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool ReadsBackAs(const std::string& path, const uint8_t* bytes, size_t size) {
    int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return false;
    std::vector<uint8_t> block(kBlockSize);
    size_t done = 0;
    bool same = true;
    for (;;) {
        ssize_t got = read(file, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            same = got == 0;
            break;
        }
        // Fails as soon as the file holds more than size bytes or a block differs; the final done
        // == size check also fails a shorter file.
        if (static_cast<size_t>(got) > size - done || std::memcmp(block.data(), bytes + done, got) != 0) {
            same = false;
            break;
        }
        done += static_cast<size_t>(got);
    }
    close(file);
    return same && done == size;
}

SafeWriteResult Abandon(const std::string& staging, SafeWriteResult result) {
    // errno is kept across unlink so the caller sees the failure, not the result of the removal.
    int error = errno;
    unlink(staging.c_str());
    errno = error;
    return result;
}

}  // namespace

SafeWriteResult WriteFileSafely(const char* target, const uint8_t* bytes, size_t size, StagedFileCheck check,
                                void* context) {
    RemoveStaleStagingFiles(target);
    std::string staging;
    int file = CreateStagingFile(target, &staging);
    if (file < 0)
        return SafeWriteResult::CantCreate;
    bool written = WriteAll(file, bytes, size) && fsync(file) == 0;
    // close is evaluated first, so the file is closed even after a failed write.
    written = close(file) == 0 && written;
    if (!written || !ReadsBackAs(staging, bytes, size))
        return Abandon(staging, SafeWriteResult::WriteFailed);
    if (check && !check(staging.c_str(), context))
        return Abandon(staging, SafeWriteResult::Refused);
    // rename swaps the target in one step, so it is either the old file or the whole checked copy.
    if (std::rename(staging.c_str(), target) != 0)
        return Abandon(staging, SafeWriteResult::CantReplace);
    return SafeWriteResult::Replaced;
}
