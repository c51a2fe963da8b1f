#include "card/exe_image.h"

#include <cstring>

#include "card/utf8_paths.h"

ExeImage::~ExeImage() {
    Release();
}

void ExeImage::Release() {
    rewriter.reset();
    if (view)
        UnmapViewOfFile(view);
    view = nullptr;
    if (mapping)
        CloseHandle(mapping);
    mapping = nullptr;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
}

BOOL ExeImage::Open(const char* path) {
    Release();
    wchar_t widePath[MAX_PATH];
    if (!WideFromUtf8(path, widePath, MAX_PATH))
        return FALSE;
    file = CreateFileW(widePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart == 0 || size.HighPart != 0)
        return FALSE;
    mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping)
        return FALSE;
    view = static_cast<const BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    if (!view)
        return FALSE;
    auto opened = std::make_unique<ExeRewriter>();
    if (!opened->Open({view, static_cast<size_t>(size.QuadPart)}))
        return FALSE;
    rewriter = std::move(opened);
    return TRUE;
}

const void* ExeImage::FindResourceData(LPCSTR type, LPCSTR name, DWORD* size) const {
    if (!rewriter)
        return nullptr;
    uint32_t storedSize = 0;
    const uint8_t* stored = rewriter->FindResourceData(type, name, &storedSize);
    if (stored && size)
        *size = storedSize;
    return stored;
}

void ExeImage::ReplaceResourceData(LPCSTR type, LPCSTR name, const void* data, int size) {
    if (rewriter && size >= 0)
        rewriter->ReplaceResourceData(type, name, data, static_cast<uint32_t>(size));
}

BOOL ExeImage::Save(MemorySink& copy) {
    BOOL saved = rewriter && rewriter->Write(copy);
    Release();
    return saved;
}

BOOL ExeFileHoldsResource(const char* path, LPCSTR type, LPCSTR name, const void* data, DWORD size) {
    // Mapped as an image, section by section as the loader maps it: bytes
    // that lie in the file but outside their section's pages don't count.
    wchar_t widePath[MAX_PATH];
    if (!WideFromUtf8(path, widePath, MAX_PATH))
        return FALSE;
    HMODULE module = LoadLibraryExW(widePath, nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return FALSE;
    HRSRC found = FindResourceA(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* stored = loaded ? LockResource(loaded) : nullptr;
    BOOL holds = stored && SizeofResource(module, found) == size && std::memcmp(stored, data, size) == 0;
    FreeLibrary(module);
    return holds;
}
