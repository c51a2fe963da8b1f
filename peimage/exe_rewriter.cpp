#include "peimage/exe_rewriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// PE32 offsets, from the PE signature, the optional header and a section header.
constexpr uint32_t kFileHeaderSectionCount = 6;
constexpr uint32_t kFileHeaderSymbolTable = 12;
constexpr uint32_t kFileHeaderSymbolCount = 16;
constexpr uint32_t kFileHeaderOptionalSize = 20;
constexpr uint32_t kOptionalHeaderOffset = 24;
constexpr uint32_t kOptionalHeaderSize = 224;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kOptInitializedData = 8;
constexpr uint32_t kOptEntryPoint = 16;
constexpr uint32_t kOptSectionAlignment = 32;
constexpr uint32_t kOptFileAlignment = 36;
constexpr uint32_t kMaxFileAlignment = 0x10000;
constexpr uint32_t kOptSizeOfImage = 56;
constexpr uint32_t kOptCheckSum = 64;
constexpr uint32_t kOptDirectoryCount = 92;
constexpr uint32_t kOptDirectories = 96;
constexpr uint32_t kMaxDirectories = 16;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kSecurityDirectoryIndex = 4;
constexpr uint32_t kRelocationDirectoryIndex = 5;
constexpr uint32_t kDebugDirectoryIndex = 6;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSectionVirtualSize = 8;
constexpr uint32_t kSectionVirtualAddress = 12;
constexpr uint32_t kSectionRawSize = 16;
constexpr uint32_t kSectionRawPointer = 20;
constexpr uint32_t kSymbolSize = 18;
constexpr uint32_t kDebugEntrySize = 28;
constexpr uint32_t kDebugEntryRawPointer = 24;

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t ReadU32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void AddU32(uint8_t* p, int64_t delta) {
    PutU32(p, ReadU32(p) + static_cast<uint32_t>(delta));
}

bool IsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// `alignment` is a power of two: a mask, not a 64-bit division, which the
// 32-bit build would take from the compiler's runtime.
uint64_t AlignUp(uint64_t value, uint32_t alignment) {
    return (value + alignment - 1) & ~(uint64_t{alignment} - 1);
}

// The loader's file checksum of a file whose checksum field holds 0: its
// 16-bit little-endian words added with the carries folded back in, plus the
// file's length.
uint32_t PeChecksum(const std::vector<uint8_t>& file) {
    uint32_t sum = 0;
    for (size_t i = 0; i < file.size(); i += 2) {
        sum += file[i] | (i + 1 < file.size() ? file[i + 1] << 8 : 0);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum + static_cast<uint32_t>(file.size());
}

struct Section {
    uint32_t virtualSize;
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawPointer;
};

Section ReadSection(ByteView file, uint32_t header) {
    const uint8_t* p = file.data + header;
    return {ReadU32(p + kSectionVirtualSize), ReadU32(p + kSectionVirtualAddress), ReadU32(p + kSectionRawSize),
            ReadU32(p + kSectionRawPointer)};
}

}  // namespace

struct ExeRewriter::Layout {
    uint64_t content = 0;  // directory area and aligned data
    uint32_t pad = 0;      // filler up to the next FileAlignment step
    int64_t dataGrowth = 0;
    int64_t sectionGrowth = 0;  // change of the resource section's raw size
    int64_t virtualShift = 0;   // change of its aligned virtual size
};

bool ExeRewriter::Fail(const char* reason) {
    error = reason;
    return false;
}

bool ExeRewriter::OpenForReading(ByteView input) {
    file = input;
    error = "";
    root.reset();
    if (!ReadHeaders() || !FindResourceSection())
        return false;
    ByteView directory{file.data + resourceFileOffset, resourceRawSize};
    root = ResourceDirectory::BuildRoot(directory, &error);
    return root != nullptr;
}

bool ExeRewriter::Open(ByteView input) {
    if (!OpenForReading(input))
        return false;
    if (!CheckUnsigned() || !CheckNeighbours() || !CheckDebugData() || !CheckTail() ||
        !root->CheckDataPacking(resourceRva, resourceRawSize, &error)) {
        root.reset();
        return false;
    }
    originalDataTotal = root->TotalAlignedSize();
    directorySize = root->LowestDataRva() - resourceRva;
    uint64_t content = directorySize + originalDataTotal;
    if (Directory(kResourceDirectoryIndex, 4) > content || resourceVirtualSize > content) {
        root.reset();
        return Fail("the resource section holds more than its directory and data");
    }
    // The loader maps only the virtual size: data beyond it would not be
    // there, and a grown greeting would lie outside the loaded image.
    if (resourceVirtualSize < content) {
        root.reset();
        return Fail("the resource section's virtual size is smaller than its directory and data");
    }
    return true;
}

uint32_t ExeRewriter::Directory(uint32_t index, uint32_t field) const {
    const uint8_t* opt = file.data + optionalHeader;
    return index < directoryCount ? ReadU32(opt + kOptDirectories + 8 * index + field) : 0;
}

bool ExeRewriter::ReadHeaders() {
    const ByteView& f = file;
    if (!f.Holds(0, 64) || f.data[0] != 'M' || f.data[1] != 'Z')
        return Fail("not an executable: no MZ header");
    peOffset = ReadU32(f.data + 60);
    if (!f.Holds(peOffset, kOptionalHeaderOffset) || std::memcmp(f.data + peOffset, "PE\0\0", 4) != 0)
        return Fail("not a PE executable: no PE signature");
    optionalHeader = peOffset + kOptionalHeaderOffset;
    if (!f.Holds(optionalHeader, 2))
        return Fail("the file is truncated in its headers");
    uint16_t magic = ReadU16(f.data + optionalHeader);
    if (magic == kPe32PlusMagic)
        return Fail("64-bit (PE32+) executables are not supported");
    if (magic != kPe32Magic)
        return Fail("not a PE32 executable");
    if (ReadU16(f.data + peOffset + kFileHeaderOptionalSize) != kOptionalHeaderSize ||
        !f.Holds(optionalHeader, kOptionalHeaderSize))
        return Fail("the optional header is not the 224 bytes of PE32");
    const uint8_t* opt = f.data + optionalHeader;
    sectionAlignment = ReadU32(opt + kOptSectionAlignment);
    fileAlignment = ReadU32(opt + kOptFileAlignment);
    if (!IsPowerOfTwo(sectionAlignment) || !IsPowerOfTwo(fileAlignment))
        return Fail("the section or file alignment is not a power of two");
    // The loader takes no file alignment above 64 KB; a larger one would only
    // make the padding of the copy huge.
    if (fileAlignment > kMaxFileAlignment)
        return Fail("the file alignment is over 64 KB");
    directoryCount = std::min(ReadU32(opt + kOptDirectoryCount), kMaxDirectories);

    sectionCount = ReadU16(f.data + peOffset + kFileHeaderSectionCount);
    sectionTable = optionalHeader + kOptionalHeaderSize;
    if (sectionCount == 0 || !f.Holds(sectionTable, uint64_t{kSectionHeaderSize} * sectionCount))
        return Fail("the section table is missing or truncated");
    for (int i = 0; i < sectionCount; ++i) {
        Section s = ReadSection(f, sectionTable + kSectionHeaderSize * i);
        if (s.rawSize != 0 && !f.Holds(s.rawPointer, s.rawSize))
            return Fail("a section's data lies outside the file");
    }
    return true;
}

bool ExeRewriter::CheckUnsigned() {
    if (Directory(kSecurityDirectoryIndex, 0) != 0 || Directory(kSecurityDirectoryIndex, 4) != 0)
        return Fail("the file is signed: a copy would carry a broken signature");
    return true;
}

bool ExeRewriter::FindResourceSection() {
    resourceRva = Directory(kResourceDirectoryIndex, 0);
    if (resourceRva == 0)
        return Fail("the file has no resource directory");
    resourceSection = -1;
    for (int i = 0; i < sectionCount && resourceSection < 0; ++i) {
        Section s = ReadSection(file, sectionTable + kSectionHeaderSize * i);
        if (s.virtualAddress <= resourceRva && resourceRva - s.virtualAddress < s.rawSize)
            resourceSection = i;
    }
    if (resourceSection < 0)
        return Fail("the resource directory lies in no section");
    Section resource = ReadSection(file, sectionTable + kSectionHeaderSize * resourceSection);
    if (resource.virtualAddress != resourceRva)
        return Fail("the resource directory does not start its section");
    if (resource.virtualSize == 0)
        return Fail("the resource section has no virtual size");
    resourceFileOffset = resource.rawPointer;
    resourceRawSize = resource.rawSize;
    resourceVirtualSize = resource.virtualSize;
    if (resourceFileOffset < sectionTable + uint64_t{kSectionHeaderSize} * sectionCount)
        return Fail("the resource section overlaps the headers");
    return true;
}

// The resource section changes size: nothing else may share its bytes in the
// file or its pages in memory.
bool ExeRewriter::CheckNeighbours() {
    uint64_t rawEnd = uint64_t{resourceFileOffset} + resourceRawSize;
    uint64_t virtualEnd = AlignUp(uint64_t{resourceRva} + resourceVirtualSize, sectionAlignment);
    for (int i = 0; i < sectionCount; ++i) {
        if (i == resourceSection)
            continue;
        Section s = ReadSection(file, sectionTable + kSectionHeaderSize * i);
        if (s.rawSize != 0 && s.rawPointer < rawEnd && s.rawPointer + uint64_t{s.rawSize} > resourceFileOffset)
            return Fail("another section's data overlaps the resource section");
        bool startsInside = s.virtualAddress >= resourceRva && s.virtualAddress < virtualEnd;
        bool reachesInto = s.virtualAddress < resourceRva &&
                           uint64_t{s.virtualAddress} + std::max(s.virtualSize, s.rawSize) > resourceRva;
        if (startsInside || reachesInto)
            return Fail("another section overlaps the resource section in memory");
    }
    for (uint32_t i = 0; i < directoryCount; ++i) {
        uint32_t rva = Directory(i, 0);
        if (i != kResourceDirectoryIndex && rva >= resourceRva && rva < virtualEnd)
            return Fail("another data directory points into the resource section");
    }
    return true;
}

// Debug data is found by file offset, which would not follow a move.
bool ExeRewriter::CheckDebugData() {
    uint32_t debugRva = Directory(kDebugDirectoryIndex, 0);
    uint32_t debugSize = Directory(kDebugDirectoryIndex, 4);
    if (debugRva == 0)
        return true;
    for (int i = 0; i < sectionCount; ++i) {
        Section s = ReadSection(file, sectionTable + kSectionHeaderSize * i);
        if (s.virtualAddress > debugRva || debugRva - s.virtualAddress >= s.rawSize)
            continue;
        uint64_t debugOffset = uint64_t{s.rawPointer} + (debugRva - s.virtualAddress);
        if (!file.Holds(debugOffset, debugSize))
            break;
        for (uint32_t at = 0; at + kDebugEntrySize <= debugSize; at += kDebugEntrySize) {
            if (ReadU32(file.data + debugOffset + at + kDebugEntryRawPointer) >= resourceFileOffset)
                return Fail("debug data lies after the resource section");
        }
        return true;
    }
    return Fail("the debug directory lies outside the file");
}

bool ExeRewriter::CheckTail() {
    uint64_t sectionsEnd = 0;
    for (int i = 0; i < sectionCount; ++i) {
        Section s = ReadSection(file, sectionTable + kSectionHeaderSize * i);
        if (s.rawSize != 0)
            sectionsEnd = std::max(sectionsEnd, uint64_t{s.rawPointer} + s.rawSize);
    }
    uint64_t end = sectionsEnd;
    uint32_t symbolTable = ReadU32(file.data + peOffset + kFileHeaderSymbolTable);
    if (symbolTable != 0) {
        if (symbolTable < sectionsEnd)
            return Fail("the COFF symbol table lies inside the sections");
        uint64_t strings = symbolTable + uint64_t{kSymbolSize} * ReadU32(file.data + peOffset + kFileHeaderSymbolCount);
        if (!file.Holds(strings, 4))
            return Fail("the COFF symbol table is truncated");
        end = strings + ReadU32(file.data + strings);
        if (end < strings + 4 || end > file.size)
            return Fail("the COFF string table is truncated");
    }
    if (end != file.size)
        return Fail("data follows the last section (an overlay or a signature)");
    return true;
}

bool ExeRewriter::ComputeLayout(Layout* layout) {
    uint64_t newTotal = root->TotalAlignedSize();
    layout->dataGrowth = static_cast<int64_t>(newTotal) - static_cast<int64_t>(originalDataTotal);
    layout->content = directorySize + newTotal;
    layout->pad =
        static_cast<uint32_t>((fileAlignment - (layout->content & (fileAlignment - 1))) & (fileAlignment - 1));
    uint64_t newRawSize = layout->content + layout->pad;
    layout->sectionGrowth = static_cast<int64_t>(newRawSize) - resourceRawSize;
    int64_t newVirtualSize = int64_t{resourceVirtualSize} + layout->dataGrowth;
    layout->virtualShift = static_cast<int64_t>(AlignUp(newVirtualSize, sectionAlignment)) -
                           static_cast<int64_t>(AlignUp(resourceVirtualSize, sectionAlignment));

    const uint8_t* opt = file.data + optionalHeader;
    // A recorded size too small for what the section holds would wrap round.
    if (newVirtualSize <= 0 || int64_t{Directory(kResourceDirectoryIndex, 4)} + layout->dataGrowth < 0)
        return Fail("the resource section's recorded sizes are smaller than what it holds");
    if (static_cast<int64_t>(file.size) + layout->sectionGrowth > UINT32_MAX ||
        resourceRva + AlignUp(newVirtualSize, sectionAlignment) > UINT32_MAX ||
        ReadU32(opt + kOptSizeOfImage) + layout->virtualShift > UINT32_MAX)
        return Fail("the new resource section would not fit a PE32 file");
    if (layout->virtualShift == 0)
        return true;

    // Sections behind the resource section change address: only the base
    // relocations, which nothing else refers to, can move that way.
    uint32_t relocations = Directory(kRelocationDirectoryIndex, 0);
    for (int i = 0; i < sectionCount; ++i) {
        Section s = ReadSection(file, sectionTable + kSectionHeaderSize * i);
        if (i == resourceSection || s.virtualAddress < resourceRva)
            continue;
        bool holdsRelocations =
            relocations >= s.virtualAddress && relocations - s.virtualAddress < std::max(s.virtualSize, s.rawSize);
        if (!holdsRelocations)
            return Fail("a section after the resource section can't move in memory");
    }
    for (uint32_t i = 0; i < directoryCount; ++i) {
        uint32_t rva = Directory(i, 0);
        if (i != kRelocationDirectoryIndex && i != kResourceDirectoryIndex && rva > resourceRva)
            return Fail("a data directory after the resource section can't move in memory");
    }
    if (ReadU32(opt + kOptEntryPoint) > resourceRva)
        return Fail("the entry point lies after the resource section");
    return true;
}

bool ExeRewriter::WriteHeaders(ByteSink& sink, const Layout& layout) const {
    std::vector<uint8_t> head(file.data, file.data + resourceFileOffset);
    uint8_t* fileHeader = head.data() + peOffset;
    uint8_t* opt = head.data() + optionalHeader;
    uint64_t resourceRawEnd = uint64_t{resourceFileOffset} + resourceRawSize;

    uint32_t symbolTable = ReadU32(fileHeader + kFileHeaderSymbolTable);
    if (symbolTable != 0 && symbolTable >= resourceRawEnd)
        AddU32(fileHeader + kFileHeaderSymbolTable, layout.sectionGrowth);
    AddU32(opt + kOptInitializedData, layout.sectionGrowth);
    AddU32(opt + kOptSizeOfImage, layout.virtualShift);
    for (uint32_t i = 0; i < directoryCount; ++i) {
        uint8_t* entry = opt + kOptDirectories + 8 * i;
        if (i == kResourceDirectoryIndex)
            AddU32(entry + 4, layout.dataGrowth);
        else if (ReadU32(entry) > resourceRva)
            AddU32(entry, layout.virtualShift);
    }
    for (int i = 0; i < sectionCount; ++i) {
        uint8_t* header = head.data() + sectionTable + kSectionHeaderSize * i;
        if (i == resourceSection) {
            AddU32(header + kSectionRawSize, layout.sectionGrowth);
            AddU32(header + kSectionVirtualSize, layout.dataGrowth);
            continue;
        }
        if (ReadU32(header + kSectionRawSize) != 0 && ReadU32(header + kSectionRawPointer) >= resourceRawEnd)
            AddU32(header + kSectionRawPointer, layout.sectionGrowth);
        if (ReadU32(header + kSectionVirtualAddress) > resourceRva)
            AddU32(header + kSectionVirtualAddress, layout.virtualShift);
    }
    return sink.Write(head.data(), head.size());
}

bool ExeRewriter::Write(ByteSink& sink) {
    if (!root)
        return Fail("no executable is open");
    Layout layout;
    if (!ComputeLayout(&layout))
        return false;
    // The checksum covers the whole file: the copy is assembled first.
    MemorySink copy;
    ByteView directory{file.data + resourceFileOffset, resourceRawSize};
    uint64_t tail = uint64_t{resourceFileOffset} + resourceRawSize;
    bool assembled = WriteHeaders(copy, layout) && root->WriteDirectoryTables(copy, directory, directorySize) &&
                     root->WriteDataItems(copy, file, resourceRva, resourceFileOffset) &&
                     WriteResourcePadding(copy, layout.pad) && copy.Write(file.data + tail, file.size - tail);
    if (!assembled)
        return Fail("the copy could not be written");
    std::vector<uint8_t> bytes = copy.TakeBytes();
    // A file without a checksum keeps none; any other gets the right one.
    uint32_t checksumAt = optionalHeader + kOptCheckSum;
    if (ReadU32(file.data + checksumAt) != 0) {
        PutU32(bytes.data() + checksumAt, 0);
        PutU32(bytes.data() + checksumAt, PeChecksum(bytes));
    }
    return sink.Write(bytes.data(), bytes.size()) || Fail("the copy could not be written");
}

const uint8_t* ExeRewriter::FindResourceData(const char* type, const char* name, uint32_t* size) const {
    if (!root)
        return nullptr;
    const ResourceData* item = root->FindData(type, name);
    if (!item)
        return nullptr;
    // Open has checked that every item lies in the section; OpenForReading
    // has not.
    uint32_t rva = item->stored[ResourceData::kRva];
    uint32_t storedSize = item->stored[ResourceData::kSize];
    if (rva < resourceRva || rva - resourceRva > resourceRawSize || storedSize > resourceRawSize - (rva - resourceRva))
        return nullptr;
    if (size)
        *size = storedSize;
    return root->StoredBytes(type, name, file, resourceRva, resourceFileOffset);
}

bool ExeRewriter::ReplaceResourceData(const char* type, const char* name, const void* data, uint32_t size) {
    // An empty item would share its address with the next one.
    if (size == 0)
        return false;
    int64_t delta = 0;
    return root && root->ReplaceData(type, name, data, size, &delta);
}

bool ExeBytesHoldResource(ByteView file, const char* type, const char* name, const void* data, uint32_t size) {
    ExeRewriter image;
    uint32_t storedSize = 0;
    const uint8_t* stored = image.Open(file) ? image.FindResourceData(type, name, &storedSize) : nullptr;
    return stored && storedSize == size && std::memcmp(stored, data, size) == 0;
}
