/*
 * Writes a minimal PE32 executable into a byte vector and reads its header fields back for checks.
 * BuildPe first groups the resources into a three-level tree of Table records (type, name,
 * language) and picks an order for the tables. It then moves one running offset through the
 * tables, name strings, data entries and 8-aligned data, which gives each a place relative to the
 * section start. Only after that does it size the headers and sections, fill the headers, and
 * write everything at the offsets already found; parents store their children's offsets, so every
 * offset must be known first. ReadPeFields walks the same header layout to return sizes,
 * directories and section headers.
 */
#include "tests/peimage/pe_builder.h"

#include <cstring>
#include <map>

namespace {

// Rounds up to a multiple of alignment: AlignUp(0x1F0, 0x200) is 0x200, and AlignUp(0x200, 0x200)
// stays 0x200. alignment must be nonzero.
uint32_t AlignUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Writes little-endian. out must already be long enough, because indexing does not grow the
// vector.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}

uint32_t Get32(const std::vector<uint8_t>& in, size_t at) {
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<uint32_t>(in[at + 3]) << 24;
}

// A key starting with '#' is a numeric id; an empty key counts as a name.
bool IsId(const std::string& key) {
    return !key.empty() && key[0] == '#';
}

// One directory table being laid out: its keys (named first, then ids, as
// the linker sorts them) and what each entry points to.
struct Table {
    std::vector<std::string> keys;
    std::vector<int> children;  // table index, or -1 for a data entry
    std::vector<int> data;      // resource index for data entries
    // Byte offset from the start of the resource section, set once the table order is known.
    uint32_t offset = 0;
    // 0 for the root (types), 1 for a name table, 2 for a language table.
    int level = 0;
};

}  // namespace

// Copies the characters with no terminating NUL.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

BuiltPe BuildPe(const std::vector<BuiltResource>& resources, const PeBuildOptions& options) {
    // The tree: types, then names, then languages, keys in order of first use
    // with named keys before ids.
    std::vector<Table> tables(1);
    // Returns the subtable for key in the given table, creating it on first use. A new id key goes
    // at the end; a new named key goes before the first id key. Each group therefore keeps its
    // order of first use, so the card's root reads FIG, MSGTEXT, CONFIG, MIDI, #14, #2, with ids
    // not sorted by value.
    auto childFor = [&](int table, const std::string& key, int level) {
        Table& t = tables[table];
        for (size_t i = 0; i < t.keys.size(); ++i)
            if (t.keys[i] == key)
                return t.children[i];
        size_t at = 0;
        while (at < t.keys.size() && (IsId(key) || !IsId(t.keys[at])))
            ++at;
        // emplace_back can reallocate tables, so the reference t is not used after this point, and
        // the parent is reached again through tables[table].
        tables.emplace_back();
        tables.back().level = level;
        int child = static_cast<int>(tables.size() - 1);
        tables[table].keys.insert(tables[table].keys.begin() + at, key);
        tables[table].children.insert(tables[table].children.begin() + at, child);
        tables[table].data.insert(tables[table].data.begin() + at, -1);
        return child;
    };
    for (size_t r = 0; r < resources.size(); ++r) {
        int names = childFor(0, resources[r].type, 1);
        int languages = childFor(names, resources[r].name, 2);
        // Language keys are appended without a lookup, so a repeated type, name and language gives
        // two entries. Each language entry points straight at its resource through data.
        tables[languages].keys.push_back("#" + std::to_string(resources[r].language));
        tables[languages].children.push_back(-1);
        tables[languages].data.push_back(static_cast<int>(r));
    }

    // Table order: level order, or depth first as windres writes.
    std::vector<int> order;
    // tables[0].children are the name-level tables. Each is followed by its own language tables.
    if (options.depthFirst) {
        order.push_back(0);
        for (int type : tables[0].children) {
            order.push_back(type);
            for (int language : tables[type].children)
                order.push_back(language);
        }
    } else {
        // Root first, then every name table, then every language table, each level in creation
        // order.
        for (int level = 0; level <= 2; ++level)
            for (size_t t = 0; t < tables.size(); ++t)
                if (tables[t].level == level)
                    order.push_back(static_cast<int>(t));
    }
    uint32_t at = 0;
    for (int t : order) {
        tables[t].offset = at;
        // A table is a 16-byte header plus 8 bytes per entry, so a table of 3 keys takes 40 bytes.
        at += 16 + 8 * static_cast<uint32_t>(tables[t].keys.size());
    }
    std::vector<uint32_t> dataEntryOffset(resources.size());
    std::map<std::string, uint32_t> nameOffsets;
    // Gives each distinct type or name string one slot: a 2-byte length, then 2 bytes per
    // character, so "FIG" takes 8 bytes. Strings are not padded, so whatever follows them starts
    // only on a 2-byte boundary.
    auto layNames = [&] {
        for (int t : order)
            for (const std::string& key : tables[t].keys)
                if (!IsId(key) && !nameOffsets.count(key) && tables[t].level < 2) {
                    nameOffsets[key] = at;
                    at += 2 + 2 * static_cast<uint32_t>(key.size());
                }
    };
    // One 16-byte data entry per resource, in table order.
    auto layEntries = [&] {
        for (int t : order)
            for (int r : tables[t].data)
                if (r >= 0) {
                    dataEntryOffset[r] = at;
                    at += 16;
                }
    };
    // Depth-first layout puts the names before the data entries; level order puts the entries
    // first.
    if (options.depthFirst) {
        layNames();
        layEntries();
    } else {
        layEntries();
        layNames();
    }
    std::vector<uint32_t> dataOffset(resources.size());
    for (int t : order)
        for (int r : tables[t].data)
            if (r >= 0) {
                // Every item starts on an 8-byte boundary. For example, a 36-byte item at 0x98
                // ends at 0xBC, so the next item begins at 0xC0.
                dataOffset[r] = at = AlignUp(at, 8);
                at += static_cast<uint32_t>(resources[r].bytes.size());
            }
    // inUse becomes both the section's virtual size and the size in the resource data directory.
    uint32_t inUse = AlignUp(at, 8);

    // The file: headers, .text, .rsrc, optional .reloc.
    const uint32_t fa = options.fileAlignment, sa = options.sectionAlignment;
    uint16_t sectionCount = options.relocations ? 3 : 2;
    // 0x80 bytes of DOS header, 24 for the PE signature and file header, the 224-byte optional
    // header, and 40 per section header. For three sections that is 0x1F0, which rounds to 0x200
    // with FileAlignment 0x200.
    uint32_t headersSize = AlignUp(0x80 + 24 + 224 + 40 * sectionCount, fa);
    // .text takes one SectionAlignment at RVA sa and one FileAlignment of raw bytes straight after
    // the headers, so .rsrc starts at headersSize + codeRaw in the file.
    uint32_t codeRva = sa, codeRaw = fa;
    uint32_t resourceRva = AlignUp(codeRva + options.codeVirtualSize, sa);
    uint32_t resourceFile = headersSize + codeRaw;
    uint32_t resourceRaw = AlignUp(inUse, fa);
    // .reloc follows .rsrc both in memory and in the file. Its 12 bytes are one block header and
    // two 2-byte entries.
    uint32_t relocRva = AlignUp(resourceRva + inUse, sa);
    uint32_t relocFile = resourceFile + resourceRaw;
    const uint32_t relocVirtual = 12, relocRaw = AlignUp(relocVirtual, fa);
    uint32_t end = options.relocations ? relocFile + relocRaw : relocFile;
    uint32_t imageEnd = options.relocations ? AlignUp(relocRva + relocVirtual, sa) : AlignUp(resourceRva + inUse, sa);
    // A COFF string table: four bytes holding its own length, 14, then one NUL-terminated name.
    // The literal's extra trailing NUL is not copied.
    const char strings[] = "\x0e\0\0\0.eh_frame";
    uint32_t stringsSize = options.stringTable ? 14 : 0;

    // The vector starts zero-filled, so every header field not written below stays 0.
    std::vector<uint8_t> out(end + stringsSize);
    out[0] = 'M';
    out[1] = 'Z';
    // e_lfanew points the loader at the PE signature at 0x80.
    Put32(out, 60, 0x80);
    std::memcpy(&out[0x80], "PE\0\0", 4);
    size_t fh = 0x84, opt = 0x98, sections = opt + 224;
    // The i386 machine type, then the section count. With a string table, PointerToSymbolTable
    // points at the file end, where the string table begins because there are no symbols.
    Put16(out, fh, 0x14C);
    Put16(out, fh + 2, sectionCount);
    if (options.stringTable)
        Put32(out, fh + 8, end);
    Put16(out, fh + 16, 224);
    Put16(out, fh + 18, 0x102);
    // The PE32 magic. The fields after it are SizeOfCode, SizeOfInitializedData (the .rsrc and
    // .reloc raw sizes), the entry point at the start of .text, the image base, the alignments,
    // the versions, SizeOfImage, SizeOfHeaders, the subsystem and the count of 16 data
    // directories.
    Put16(out, opt, 0x10B);
    Put32(out, opt + 4, codeRaw);
    Put32(out, opt + 8, resourceRaw + (options.relocations ? relocRaw : 0));
    Put32(out, opt + 16, codeRva);
    Put32(out, opt + 28, 0x400000);
    Put32(out, opt + 32, sa);
    Put32(out, opt + 36, fa);
    Put16(out, opt + 40, 4);
    Put16(out, opt + 48, 4);
    Put32(out, opt + 56, imageEnd);
    Put32(out, opt + 60, headersSize);
    Put16(out, opt + 68, 2);
    Put32(out, opt + 92, 16);
    // Data directory 2 (resources) covers exactly inUse bytes from the section start. Directory 5
    // (base relocations) covers .reloc.
    Put32(out, opt + 96 + 16, resourceRva);
    Put32(out, opt + 96 + 20, inUse);
    if (options.relocations) {
        Put32(out, opt + 96 + 40, relocRva);
        Put32(out, opt + 96 + 44, relocVirtual);
    }
    // Fills section header index. An 8-character name gets no terminator, and the fields not set
    // here stay zero.
    auto section = [&](int index, const char* name, uint32_t vsize, uint32_t rva, uint32_t raw, uint32_t pointer) {
        size_t h = sections + 40 * index;
        std::memcpy(&out[h], name, std::strlen(name));
        Put32(out, h + 8, vsize);
        Put32(out, h + 12, rva);
        Put32(out, h + 16, raw);
        Put32(out, h + 20, pointer);
        Put32(out, h + 36, 0x40000040);
    };
    section(0, ".text", options.codeVirtualSize, codeRva, codeRaw, headersSize);
    // The entry point's single byte, a ret instruction.
    out[headersSize] = 0xC3;
    section(1, ".rsrc", inUse, resourceRva, resourceRaw, resourceFile);
    if (options.relocations) {
        section(2, ".reloc", relocVirtual, relocRva, relocRaw, relocFile);
        // One relocation block for the .text page: the page RVA, a block size of 12, and an entry
        // of type 3 at offset 0. The second entry stays zero.
        Put32(out, relocFile, codeRva);
        Put32(out, relocFile + 4, relocVirtual);
        Put16(out, relocFile + 8, 0x3000);
    }
    if (options.stringTable)
        std::memcpy(&out[end], strings, stringsSize);

    size_t base = resourceFile;
    // Tables are written in creation order, but each at its own offset, so the file shows the
    // layout order chosen above.
    for (const Table& t : tables) {
        size_t table = base + t.offset;
        uint16_t named = 0, ids = 0;
        for (size_t i = 0; i < t.keys.size(); ++i) {
            const std::string& key = t.keys[i];
            IsId(key) ? ++ids : ++named;
            // An id key stores its number, and a name stores its string offset with the high bit
            // set. A subtable target also carries the high bit; a data entry offset does not.
            uint32_t nameField = IsId(key) ? std::stoul(key.substr(1)) : (nameOffsets[key] | 0x80000000u);
            uint32_t target =
                t.children[i] >= 0 ? (tables[t.children[i]].offset | 0x80000000u) : dataEntryOffset[t.data[i]];
            Put32(out, table + 16 + 8 * i, nameField);
            Put32(out, table + 20 + 8 * i, target);
        }
        // The named and id entry counts. The table header's other fields stay zero.
        Put16(out, table + 12, named);
        Put16(out, table + 14, ids);
    }
    for (const auto& [key, offset] : nameOffsets) {
        // Characters are widened one byte at a time into UTF-16 units.
        Put16(out, base + offset, static_cast<uint32_t>(key.size()));
        for (size_t i = 0; i < key.size(); ++i)
            Put16(out, base + offset + 2 + 2 * i, key[i]);
    }
    for (size_t r = 0; r < resources.size(); ++r) {
        // A data entry holds the data's RVA rather than its offset in the section, then its size.
        Put32(out, base + dataEntryOffset[r], resourceRva + dataOffset[r]);
        Put32(out, base + dataEntryOffset[r] + 4, static_cast<uint32_t>(resources[r].bytes.size()));
        std::memcpy(&out[base + dataOffset[r]], resources[r].bytes.data(), resources[r].bytes.size());
    }
    // Any overlay goes after the string table, at the very end of the file.
    out.insert(out.end(), options.overlay.begin(), options.overlay.end());
    return {out, resourceRva, resourceFile, inUse};
}

// Returns the first section whose name matches exactly, or nullptr.
const PeSection* PeFields::Find(const char* name) const {
    for (const PeSection& s : sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

PeFields ReadPeFields(const std::vector<uint8_t>& file) {
    PeFields f{};
    // Follows e_lfanew. The section headers are taken to start right after a 224-byte optional
    // header, as BuildPe writes it.
    size_t pe = Get32(file, 60), opt = pe + 24;
    f.symbolTable = Get32(file, pe + 12);
    f.sizeOfInitializedData = Get32(file, opt + 8);
    f.sizeOfImage = Get32(file, opt + 56);
    for (int i = 0; i < 16; ++i) {
        f.directoryRva[i] = Get32(file, opt + 96 + 8 * i);
        f.directorySize[i] = Get32(file, opt + 100 + 8 * i);
    }
    uint16_t count = static_cast<uint16_t>(file[pe + 6] | file[pe + 7] << 8);
    for (uint16_t i = 0; i < count; ++i) {
        size_t h = opt + 224 + 40 * i;
        PeSection s;
        // A section name has up to 8 bytes and is cut at the first NUL if shorter.
        s.name.assign(reinterpret_cast<const char*>(&file[h]), strnlen(reinterpret_cast<const char*>(&file[h]), 8));
        s.virtualSize = Get32(file, h + 8);
        s.virtualAddress = Get32(file, h + 12);
        s.rawSize = Get32(file, h + 16);
        s.rawPointer = Get32(file, h + 20);
        f.sections.push_back(s);
    }
    return f;
}
