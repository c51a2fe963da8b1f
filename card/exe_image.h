// The executable file from which a personalised copy is written: maps the
// file read-only, lets the caller give one resource new bytes and writes the
// complete new executable into memory. The input is never modified.
#pragma once

#include <windows.h>

#include <memory>

#include "peimage/exe_rewriter.h"

class ExeImage {
public:
    ExeImage() = default;
    ~ExeImage();
    ExeImage(const ExeImage&) = delete;
    ExeImage& operator=(const ExeImage&) = delete;

    // Maps the file at the UTF-8 `path` (others may read it meanwhile, nobody
    // may write it) and reads its resource tree. FALSE when the file can't be
    // opened or mapped, or is not an executable this rewriter can copy safely.
    BOOL Open(const char* path);

    // The stored bytes of the first matching resource (first language), or
    // null. Types and names are texts or MAKEINTRESOURCEA ids. `size`, when
    // given, receives the resource's stored size.
    const void* FindResourceData(LPCSTR type, LPCSTR name, DWORD* size = nullptr) const;

    // Gives the first matching resource new bytes; no match, or no bytes,
    // changes nothing.
    void ReplaceResourceData(LPCSTR type, LPCSTR name, const void* data, int size);

    // Writes the new executable into `copy`, then releases the input. FALSE
    // when nothing was open or the layout can't be written safely.
    BOOL Save(MemorySink& copy);

private:
    void Release();

    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    const BYTE* view = nullptr;
    std::unique_ptr<ExeRewriter> rewriter;
};

// Loads a written executable (UTF-8 `path`) as the system's loader maps it
// and checks that its first matching resource holds exactly `size` bytes
// equal to `data`: the last check before a save is reported as done.
BOOL ExeFileHoldsResource(const char* path, LPCSTR type, LPCSTR name, const void* data, DWORD size);
