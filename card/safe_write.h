// The one way a file is written safely: the new bytes go to a staging file
// created exclusively beside the target (a unique name, never an existing
// file or link), are flushed to disk and read back, and only then replace the
// target in one step. On any failure the target is left exactly as it was and
// the staging file is removed. A target that is a symbolic link is replaced
// by the file; what the link pointed to is untouched.
//
// No Windows types: the card and the Windows console tool use the Windows
// implementation, the personaliser's Linux build a POSIX one.
#pragma once

#include <cstddef>
#include <cstdint>

enum class SafeWriteResult {
    Replaced,
    CantCreate,   // no staging file could be made beside the target
    WriteFailed,  // writing, flushing or reading back the staging file failed
    Refused,      // the caller's check refused the staging file
    CantReplace,  // the staging file could not be moved over the target
};

// Called with the staging file's path once it holds exactly the new bytes,
// before it replaces the target; false abandons the write.
using StagedFileCheck = bool (*)(const char* stagingPath, void* context);

// Paths are UTF-8 on Windows too (converted to UTF-16 at the system, so any
// name works there); POSIX paths are bytes.
SafeWriteResult WriteFileSafely(const char* target, const uint8_t* bytes, size_t size, StagedFileCheck check = nullptr,
                                void* context = nullptr);
