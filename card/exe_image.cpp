#include "card/exe_image.h"

#include <cstring>
#include <vector>

namespace {

// Collects the copy in large blocks so that the many small pieces of the
// resource section don't each cost a system call.
class FileSink : public ByteSink {
public:
    explicit FileSink(HANDLE target) : file(target) {}

    bool Write(const void* bytes, size_t count) override {
        const BYTE* start = static_cast<const BYTE*>(bytes);
        buffer.insert(buffer.end(), start, start + count);
        return buffer.size() < kBlockSize || Flush();
    }

    bool Flush() {
        size_t done = 0;
        while (done < buffer.size()) {
            DWORD written = 0;
            DWORD chunk = static_cast<DWORD>(buffer.size() - done);
            if (!WriteFile(file, buffer.data() + done, chunk, &written, nullptr) || written == 0)
                return false;
            done += written;
        }
        buffer.clear();
        return true;
    }

private:
    static constexpr size_t kBlockSize = 1 << 16;
    HANDLE file;
    std::vector<BYTE> buffer;
};

}  // namespace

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
    file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

BOOL ExeImage::Save(HANDLE target) {
    BOOL saved = FALSE;
    if (rewriter && target != INVALID_HANDLE_VALUE && target != nullptr) {
        FileSink sink(target);
        saved = rewriter->Write(sink) && sink.Flush();
    }
    Release();
    return saved;
}

BOOL ExeFileHoldsResource(const char* path, LPCSTR type, LPCSTR name, const void* data, DWORD size) {
    ExeImage image;
    DWORD storedSize = 0;
    const void* stored = image.Open(path) ? image.FindResourceData(type, name, &storedSize) : nullptr;
    return stored && storedSize == size && std::memcmp(stored, data, size) == 0;
}
