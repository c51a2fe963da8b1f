/*
 * Builds the card's resource list and a set of crafted executables for the rewriter's refusals.
 * GuardCases starts from one valid level-order build that has a .reloc section after .rsrc, and
 * reads its section headers back. It then opens that file with an ExeRewriter to find data items,
 * and scans the resource directory for the data entry and the language entry that point at them.
 * Each case is a copy of that file in which Patched has changed one or two 32-bit fields, and it
 * carries the refusal text the rewriter should give. At and Patched read and write little-endian
 * dwords at file offsets.
 */
#include "tests/peimage/guard_cases.h"

#include <algorithm>

#include "peimage/exe_rewriter.h"

// These 36 bytes align up to 40, so any replacement of 33 to 40 bytes leaves every later data item
// where it was.
const std::string kGreeting = "Joyeux No\xebl\r\n---------------------\r\n";

std::vector<BuiltResource> CardResources(const std::string& greeting) {
    // The values run i * 7 modulo 256, so byte 40 holds 280 - 256 = 24.
    std::vector<uint8_t> palette(1064);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>(i * 7);
    // MSGTEXT 101 appears in two languages, 1033 before 1036. The types mix ids (#14, #2) with
    // names, so the builder's rule of putting named entries before id entries comes into play.
    return {
        {"#14", "#100", 1033, Bytes("icon group")},      {"FIG", "#201", 1033, std::vector<uint8_t>(517, 0x5A)},
        {"MSGTEXT", "#101", 1033, Bytes(greeting)},      {"MSGTEXT", "#101", 1036, Bytes("Deuxieme langue")},
        {"CONFIG", "#1200", 1033, Bytes("G")},           {"#2", "IDB_PAL", 1033, palette},
        {"MIDI", "IDM_MUSIC", 1033, Bytes("MThd tune")},
    };
}

// The top byte is widened to uint32_t before the shift, because a uint8_t promotes to int and a
// byte of 0x80 or more shifted by 24 does not fit a signed int.
uint32_t At(const std::vector<uint8_t>& file, size_t at) {
    return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
}

// The file is taken by value, so each call returns a changed copy and leaves the caller's vector,
// often the shared good file, as built.
std::vector<uint8_t> Patched(std::vector<uint8_t> file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return file;
}

namespace {

// A string starting with '#' becomes an integer key from its decimal digits, so "#14" gives 14.
// Any other string is passed as the name itself, pointing into text, so text must outlive the
// returned pointer.
const char* Key(const std::string& text) {
    return text[0] == '#' ? ResourceIdKey(static_cast<uint16_t>(std::stoi(text.substr(1)))) : text.c_str();
}

// The file offset of the data entry that points at `stored`, a resource's bytes.
uint32_t DataEntryOf(const BuiltPe& built, const uint8_t* stored) {
    // Turns the item's address in the vector into an RVA: its offset from the section's file
    // start, added to the section's RVA. The loop then scans the first 0x400 bytes of the section,
    // in 4-byte steps, for a dword equal to that RVA, which is the first field of a data entry. A
    // result of 0 means no such dword was found in that range.
    uint32_t rva = built.resourceRva + static_cast<uint32_t>(stored - built.bytes.data() - built.resourceFileOffset);
    for (size_t at = built.resourceFileOffset; at < built.resourceFileOffset + 0x400; at += 4)
        if (At(built.bytes, at) == rva)
            return static_cast<uint32_t>(at);
    return 0;
}

}  // namespace

std::vector<GuardCase> GuardCases() {
    PeBuildOptions options;
    options.relocations = true;
    // The tables are laid out in level order, because depthFirst keeps its default. The .reloc
    // section after .rsrc gives the later-section cases something that would have to move.
    BuiltPe good = BuildPe(CardResources(kGreeting), options);
    const std::vector<uint8_t>& g = good.bytes;
    // Fixed offsets of the builder's layout: the file header at 0x84, the optional header at 0x98,
    // the data directories 96 bytes into it, and the section table after the 224-byte optional
    // header. The table holds one 40-byte header per section: .text, then .rsrc at sections + 40,
    // then .reloc at sections + 80.
    const size_t fileHeader = 0x84, opt = 0x98, directories = opt + 96, sections = opt + 224;
    const size_t resources = sections + 40, relocs = sections + 80;
    PeFields fields = ReadPeFields(g);
    const PeSection& text = *fields.Find(".text");
    const PeSection& rsrc = *fields.Find(".rsrc");
    const PeSection& reloc = *fields.Find(".reloc");

    ExeRewriter reader;
    reader.Open({g.data(), g.size()});
    // The data entry of the icon group (type 14, name 100), the first resource in the list.
    uint32_t iconEntry = DataEntryOf(good, reader.FindResourceData(ResourceIdKey(14), ResourceIdKey(100), nullptr));
    // The last item in the section: the one at the highest address.
    const uint8_t* last = nullptr;
    for (const BuiltResource& r : CardResources(kGreeting))
        last = std::max(last, reader.FindResourceData(Key(r.type), Key(r.name), nullptr));
    uint32_t lastEntry = DataEntryOf(good, last);
    // The language table's entry that leads to the icon's data entry.
    uint32_t languageEntry = 0;
    // A language entry's target holds the data entry's offset from the section start, without the
    // high bit. A dword equal to iconEntry minus the section's file offset therefore marks it. The
    // search starts past the root's 16-byte header and stops at the data entry itself.
    for (size_t at = good.resourceFileOffset + 16; at < iconEntry && !languageEntry; at += 4)
        if (At(g, at) == iconEntry - good.resourceFileOffset)
            languageEntry = static_cast<uint32_t>(at);

    // A debug directory at the start of .text whose one entry's data lies at
    // the resource section.
    std::vector<uint8_t> debugAfter = Patched(g, directories + 48, text.virtualAddress);
    debugAfter = Patched(debugAfter, directories + 52, 28);
    debugAfter = Patched(debugAfter, text.rawPointer + 24, good.resourceFileOffset);

    // Against the 36-byte greeting, a 0x1800-byte greeting grows the in-use size by more than
    // SectionAlignment 0x1000, so .reloc's RVA would have to change.
    const uint32_t grows = 0x1800;  // more than a page: later sections move
    // The free bytes after the data hold a stray, empty table.
    const uint32_t strayTable = 0x80000000u | good.resourceInUse;
    // Section header offsets 8, 12 and 20 are VirtualSize, VirtualAddress and PointerToRawData.
    // directories + 8 * n is data directory n's RVA, and 4 bytes further is its size. opt + 16 is
    // the entry point, opt + 56 is SizeOfImage, and fileHeader + 8 is PointerToSymbolTable. A
    // greetingSize of 0 means Open refuses the file; grows means the refusal comes only on writing
    // a greeting that long.
    return {
        {"the resource directory does not start its section", Patched(g, directories + 16, good.resourceRva + 8), 0},
        {"the resource section overlaps the headers", Patched(g, resources + 20, 0x100), 0},
        {"another section's data overlaps the resource section", Patched(g, relocs + 20, rsrc.rawPointer + 0x10), 0},
        {"another section overlaps the resource section in memory", Patched(g, relocs + 12, good.resourceRva + 0x10),
         0},
        {"another data directory points into the resource section",
         Patched(g, directories + 24, good.resourceRva + 0x10), 0},
        {"debug data lies after the resource section", debugAfter, 0},
        {"the debug directory lies outside the file", Patched(g, directories + 48, 0x7FFF0000), 0},
        {"the COFF symbol table lies inside the sections", Patched(g, fileHeader + 8, good.resourceFileOffset), 0},
        {"the resource section holds more than its directory and data",
         Patched(g, resources + 8, good.resourceInUse + 8), 0},
        {"the resource section's virtual size is smaller than its directory and data",
         Patched(g, resources + 8, good.resourceInUse - 8), 0},
        {"the resource directory has more than three levels", Patched(g, languageEntry, strayTable), 0},
        {"resource tables, names or data entries overlap", Patched(g, good.resourceFileOffset + 20, 0x80000000u), 0},
        {"resource data overlaps the resource directory", Patched(g, iconEntry, good.resourceRva), 0},
        {"a resource data item is empty", Patched(g, iconEntry + 4, 0), 0},
        {"resource data lies outside the resource section", Patched(g, lastEntry + 4, rsrc.rawSize), 0},
        {"a section after the resource section can't move in memory", Patched(g, directories + 40, 0), grows},
        {"a data directory after the resource section can't move in memory",
         Patched(g, directories + 24, reloc.virtualAddress), grows},
        {"the entry point lies after the resource section", Patched(g, opt + 16, reloc.virtualAddress), grows},
        {"the new resource section would not fit a PE32 file", Patched(g, opt + 56, 0xFFFFF000u), grows},
    };
}
