// The rewriter core on PE files built in memory: a rewritten file must equal
// the file the linker would have built from the new resources (apart from
// the filler the rewriter writes), and anything unsafe is refused.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "peimage/exe_rewriter.h"
#include "peimage/version_info.h"
#include "tests/peimage/guard_cases.h"
#include "tests/peimage/pe_builder.h"
#include "tests/peimage/version_builder.h"
#include "tools/personalise/personalise.h"

namespace {

// The greeting's type is a named entry, matched by exact string.
const char* const kMessage = "MSGTEXT";

BuiltPe BuildCard(const std::string& greeting, const PeBuildOptions& options) {
    return BuildPe(CardResources(greeting), options);
}

// Runs the whole rewriter: Open, then, only when greeting is given, a replacement of MSGTEXT 101,
// then Write into memory. With greeting null this is a straight copy through the rewriter. Any
// failure returns an empty vector, and error gets the rewriter's message either way.
std::vector<uint8_t> Rewrite(const std::vector<uint8_t>& file, const std::string* greeting,
                             std::string* error = nullptr) {
    ExeRewriter image;
    MemorySink sink;
    bool ok = image.Open({file.data(), file.size()});
    if (ok && greeting)
        ok = image.ReplaceResourceData(kMessage, ResourceIdKey(101), greeting->data(),
                                       static_cast<uint32_t>(greeting->size()));
    ok = ok && image.Write(sink);
    if (error)
        *error = image.Error();
    return ok ? sink.Bytes() : std::vector<uint8_t>();
}

// Where the linker leaves zeros the rewriter writes "PADDINGPADDINGXX": after
// a replaced item up to its 8-byte step, and after the data up to the end of
// the section.
void FillLikeRewriter(BuiltPe* built, size_t greetingSize) {
    // The greeting starts on an 8-byte boundary, so padding runs from its end up to the next
    // multiple of 8. For example, a 3-byte greeting gets the 5 bytes "PADDI". The tail from
    // resourceInUse to the raw section end repeats the 16-byte pattern from its start.
    ExeRewriter image;
    ASSERT_TRUE(image.Open({built->bytes.data(), built->bytes.size()}));
    const uint8_t* greeting = image.FindResourceData(kMessage, ResourceIdKey(101), nullptr);
    size_t at = greeting - built->bytes.data() + greetingSize;
    for (size_t i = 0; at + i < (at + 7) / 8 * 8; ++i)
        built->bytes[at + i] = kResourcePadding[i];
    PeFields fields = ReadPeFields(built->bytes);
    const PeSection* resources = fields.Find(".rsrc");
    for (size_t i = built->resourceInUse; i < resources->rawSize; ++i)
        built->bytes[resources->rawPointer + i] = kResourcePadding[(i - built->resourceInUse) % 16];
}

struct LayoutCase {
    const char* label;
    PeBuildOptions options;
};

// Three layouts: windres-style depth-first tables with sections and a string table after .rsrc;
// level order with .rsrc as the last section; and level order with FileAlignment 0x1000.
std::vector<LayoutCase> Layouts() {
    PeBuildOptions windres;
    windres.depthFirst = true;
    windres.relocations = true;
    windres.stringTable = true;
    PeBuildOptions levelOrder;
    PeBuildOptions pageAligned;
    pageAligned.fileAlignment = 0x1000;
    return {{"windres layout, .reloc and string table after .rsrc", windres},
            {"level-order layout, .rsrc last", levelOrder},
            {"FileAlignment 0x1000", pageAligned}};
}

TEST(ExeRewriter, RewrittenFileEqualsTheLinkersFileForTheNewGreeting) {
    const std::string greetings[] = {
        kGreeting,              // the same text
        std::string(40, 'x'),   // the same aligned size
        std::string(255, 'y'),  // grows across a FileAlignment step
        "Hi!",                  // shrinks
        std::string(1, 'z'),
    };
    // The expected file is built from scratch with the new greeting and padded as the rewriter
    // pads. The whole copy must equal it byte for byte, headers, later sections and tail included.
    for (const LayoutCase& layout : Layouts()) {
        BuiltPe original = BuildCard(kGreeting, layout.options);
        for (const std::string& greeting : greetings) {
            SCOPED_TRACE(std::string(layout.label) + ", greeting of " + std::to_string(greeting.size()));
            BuiltPe expected = BuildCard(greeting, layout.options);
            FillLikeRewriter(&expected, greeting.size());
            std::string error;
            std::vector<uint8_t> copy = Rewrite(original.bytes, &greeting, &error);
            ASSERT_EQ(copy.size(), expected.bytes.size()) << error;
            EXPECT_TRUE(copy == expected.bytes);
            EXPECT_TRUE(ExeBytesHoldResource({copy.data(), copy.size()}, kMessage, ResourceIdKey(101), greeting.data(),
                                             static_cast<uint32_t>(greeting.size())));
        }
    }
}

// Rewriting a rewritten file changes nothing: a plain copy, the same greeting, and a detour
// through a 255-byte greeting all return the identical bytes, so the padding depends only on the
// layout.
TEST(ExeRewriter, OnePassMakesAFixedPoint) {
    for (const LayoutCase& layout : Layouts()) {
        SCOPED_TRACE(layout.label);
        std::vector<uint8_t> shipped = Rewrite(BuildCard(kGreeting, layout.options).bytes, &kGreeting);
        ASSERT_FALSE(shipped.empty());
        EXPECT_TRUE(Rewrite(shipped, nullptr) == shipped);
        EXPECT_TRUE(Rewrite(shipped, &kGreeting) == shipped);
        std::string longer(255, 'L');
        EXPECT_TRUE(Rewrite(Rewrite(shipped, &longer), &kGreeting) == shipped);
    }
}

// The 36-byte greeting fills 40 aligned bytes. 255 bytes align to 256, so later data moves by 216
// and one "P" follows. 40 bytes move nothing. 3 bytes align to 8 and move data by -32. 36 bytes
// keep 40, with four bytes of padding.
TEST(ExeRewriter, ReplacingMovesLaterItemsByTheChangeOfAlignedSize) {
    struct Case {
        size_t size;
        int64_t delta;
        const char* padding;
    } cases[] = {{255, 216, "P"}, {40, 0, ""}, {3, -32, "PADDI"}, {36, 0, "PADD"}};
    BuiltPe original = BuildCard(kGreeting, {});
    ExeRewriter before;
    ASSERT_TRUE(before.Open({original.bytes.data(), original.bytes.size()}));
    uint32_t paletteSize = 0;
    // IDB_PAL's data is laid out after the greeting's, so its position shows how far later items
    // move.
    const uint8_t* palette = before.FindResourceData(ResourceIdKey(2), "IDB_PAL", &paletteSize);
    ptrdiff_t paletteAt = palette - original.bytes.data();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string greeting(c.size, 'g');
        std::vector<uint8_t> copy = Rewrite(original.bytes, &greeting);
        ExeRewriter after;
        ASSERT_TRUE(after.Open({copy.data(), copy.size()}));
        uint32_t size = 0;
        const uint8_t* stored = after.FindResourceData(kMessage, ResourceIdKey(101), &size);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored) + size, std::strlen(c.padding)), c.padding);
        const uint8_t* moved = after.FindResourceData(ResourceIdKey(2), "IDB_PAL", &size);
        EXPECT_EQ(moved - copy.data(), paletteAt + c.delta);
        // The palette's bytes must arrive unchanged at the new place.
        EXPECT_EQ(0, std::memcmp(moved, palette, paletteSize));
    }
}

// An id type 101 sits beside the named type MSGTEXT. Lookups tell them apart and match names
// case-sensitively, and the string "101" is not the id 101. The 1036 copy of the greeting is never
// returned.
TEST(ExeRewriter, FindsTextTypesOnlyInNamedEntriesAndTheFirstLanguage) {
    std::vector<BuiltResource> resources = CardResources(kGreeting);
    resources.push_back({"#101", "#101", 1033, Bytes("id type 101")});
    BuiltPe built = BuildPe(resources);
    ExeRewriter image;
    ASSERT_TRUE(image.Open({built.bytes.data(), built.bytes.size()}));
    uint32_t size = 0;
    const uint8_t* found = image.FindResourceData(kMessage, ResourceIdKey(101), &size);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(found), size), kGreeting);
    found = image.FindResourceData(ResourceIdKey(101), ResourceIdKey(101), &size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(found), size), "id type 101");
    EXPECT_EQ(image.FindResourceData("msgtext", ResourceIdKey(101), &size), nullptr);
    EXPECT_EQ(image.FindResourceData(kMessage, "101", &size), nullptr);
    EXPECT_NE(image.FindResourceData("MIDI", "IDM_MUSIC", &size), nullptr);
    EXPECT_FALSE(image.ReplaceResourceData("MISSING", ResourceIdKey(1), "x", 1));
    // An empty item would share its address with the next one.
    EXPECT_FALSE(image.ReplaceResourceData(kMessage, ResourceIdKey(101), "", 0));
}

// FileAlignment and SectionAlignment 0x1000, raw size 0x24000 of which
// 0x23F68 in use, SizeOfImage 0x3D000; the 36-byte greeting becomes 255 bytes.
TEST(ExeRewriter, GrowsAPageAlignedSectionByOneStep) {
    // The directory is 0x98 bytes, so the greeting sits at 0x98 and takes 40 bytes, and the second
    // item ends at exactly 0x23F68. At 255 bytes the greeting takes 256, adding 0xD8: 0x23F68 +
    // 0xD8 = 0x24040, past 0x24000. The raw size therefore grows one step to 0x25000, and
    // SizeOfImage grows from 0x3D000 to 0x3E000.
    PeBuildOptions options;
    options.fileAlignment = 0x1000;
    options.sectionAlignment = 0x1000;
    options.codeVirtualSize = 0x18000;
    const uint32_t directory = 0x98;  // two tables of one entry, two of two, entries, one name
    std::vector<BuiltResource> resources = {
        {kMessage, "#101", 1033, Bytes(kGreeting)},
        {kMessage, "#102", 1033, std::vector<uint8_t>(0x23F68 - directory - 40, 0x11)}};
    BuiltPe original = BuildPe(resources, options);
    PeFields before = ReadPeFields(original.bytes);
    ASSERT_EQ(before.Find(".rsrc")->rawSize, 0x24000u);
    ASSERT_EQ(before.Find(".rsrc")->virtualSize, 0x23F68u);
    ASSERT_EQ(before.sizeOfImage, 0x3D000u);

    std::string greeting(255, 'w');
    std::vector<uint8_t> copy = Rewrite(original.bytes, &greeting);
    PeFields after = ReadPeFields(copy);
    const PeSection* resourceSection = after.Find(".rsrc");
    EXPECT_EQ(resourceSection->rawSize, 0x25000u);
    EXPECT_EQ(resourceSection->virtualSize, 0x24040u);
    EXPECT_EQ(after.directorySize[2], 0x24040u);
    EXPECT_EQ(after.sizeOfInitializedData, before.sizeOfInitializedData + 0x1000);
    EXPECT_EQ(after.sizeOfImage, 0x3E000u);
    EXPECT_EQ(copy.size(), resourceSection->rawPointer + 0x25000u);
    // The padding starts at section offset 0x24040, which is 0x25000 - 0x24040 = 0xFC0 bytes
    // before the file end, and begins the pattern afresh.
    EXPECT_EQ(std::string(copy.end() - 0xFC0, copy.end() - 0xFC0 + 20), "PADDINGPADDINGXXPADD");
}

TEST(ExeRewriter, RefusesWhatItCantCopySafely) {
    PeBuildOptions windres;
    windres.depthFirst = true;
    windres.relocations = true;
    BuiltPe good = BuildCard(kGreeting, windres);
    // Every case below is a broken copy of this windres-layout file.
    const size_t opt = 0x98, root = good.resourceFileOffset;
    PeBuildOptions withOverlay = windres;
    withOverlay.overlay = Bytes("appended data or a signature");
    std::vector<uint8_t> random(4096);
    // A fixed seed makes the random cases the same on every run.
    std::mt19937 generator(7);
    for (uint8_t& byte : random)
        byte = static_cast<uint8_t>(generator());
    std::vector<uint8_t> randomWithMz = random;
    randomWithMz[0] = 'M';
    randomWithMz[1] = 'Z';
    // e_lfanew is 0x40, so the signature check reads random bytes there.
    randomWithMz[60] = 0x40;
    randomWithMz[61] = randomWithMz[62] = randomWithMz[63] = 0;
    std::vector<uint8_t> pe32Plus = good.bytes;
    // 0x20B is the PE32+ magic.
    pe32Plus[opt] = 0x0B;
    pe32Plus[opt + 1] = 0x02;
    // The data entry of the first resource, found by the RVA it holds.
    uint32_t firstDataEntry = 0;
    {
        ExeRewriter image;
        image.Open({good.bytes.data(), good.bytes.size()});
        const uint8_t* icon = image.FindResourceData(ResourceIdKey(14), ResourceIdKey(100), nullptr);
        uint32_t rva = good.resourceRva + static_cast<uint32_t>(icon - good.bytes.data() - root);
        // Scans the first 0x400 bytes of the section for the dword equal to the icon data's RVA,
        // which is the first field of its data entry.
        for (size_t at = root; at < root + 0x400 && !firstDataEntry; at += 4)
            if (At(good.bytes, at) == rva)
                firstDataEntry = static_cast<uint32_t>(at);
        ASSERT_NE(firstDataEntry, 0u);
    }
    // The language table entry that leads to that data entry.
    uint32_t languageEntry = 0;
    // The language entry's target is the data entry's offset from the section start, with no high
    // bit.
    for (size_t at = root + 16; at < firstDataEntry && !languageEntry; at += 4)
        if (At(good.bytes, at) == firstDataEntry - root)
            languageEntry = static_cast<uint32_t>(at);
    ASSERT_NE(languageEntry, 0u);

    struct Case {
        const char* label;
        std::vector<uint8_t> file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "no MZ"},
        {"truncated in the DOS header", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 40), "no MZ"},
        {"truncated in the PE headers", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 0x100),
         "224 bytes"},
        {"truncated in the section table", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 0x1A0),
         "section table"},
        {"truncated in the resource section",
         std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + root + 0x100), "outside the file"},
        {"one byte short", std::vector<uint8_t>(good.bytes.begin(), good.bytes.end() - 1), "outside the file"},
        {"random bytes", random, "no MZ"},
        {"random bytes after an MZ header", randomWithMz, "PE signature"},
        {"PE32+", pe32Plus, "PE32+"},
        {"a file alignment of 2 GB", Patched(good.bytes, opt + 36, 0x80000000u), "over 64 KB"},
        {"an overlay", BuildCard(kGreeting, withOverlay).bytes, "overlay"},
        {"a signature", Patched(good.bytes, opt + 96 + 32, 0x200), "signed"},
        {"no resource directory", Patched(good.bytes, opt + 96 + 16, 0), "no resource directory"},
        {"a resource table outside the section", Patched(good.bytes, root + 20, 0x80000000u | 0x7FFF0000u),
         "outside the resource section"},
        {"a subtable pointing back at the root", Patched(good.bytes, root + 20, 0x80000000u), "overlap"},
        {"a data entry on the root table", Patched(good.bytes, languageEntry, 0), "overlap"},
        {"a name outside the section", Patched(good.bytes, root + 16, 0x80000000u | 0x00FFFFF0u),
         "outside the resource section"},
        {"a data entry outside the section", Patched(good.bytes, root + 20, 0x7FFFFFF0u),
         "outside the resource section"},
        {"data not packed on 8-byte steps", Patched(good.bytes, firstDataEntry, At(good.bytes, firstDataEntry) + 8),
         "packed"},
        {"a data item larger than its place", Patched(good.bytes, firstDataEntry + 4, 0x10000), "packed"},
    };
    // A failed Open must leave the rewriter unable to write, and nothing may reach the sink.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExeRewriter image;
        EXPECT_FALSE(image.Open({c.file.data(), c.file.size()}));
        EXPECT_NE(std::strstr(image.Error(), c.reason), nullptr) << image.Error();
        MemorySink sink;
        EXPECT_FALSE(image.Write(sink));
        EXPECT_TRUE(sink.Bytes().empty());
    }
}

// Each guard of the rewriter on a file crafted to meet it alone: the refusal
// names that guard's reason exactly.
TEST(ExeRewriter, EachGuardRefusesWithItsOwnReason) {
    // A case with greetingSize 0 must be refused by Open itself. Any other case must open and
    // accept the greeting, then fail in Write, and the error must match the case's reason exactly.
    for (const GuardCase& c : GuardCases()) {
        SCOPED_TRACE(c.reason);
        ExeRewriter image;
        MemorySink sink;
        if (c.greetingSize == 0) {
            EXPECT_FALSE(image.Open({c.file.data(), c.file.size()}));
        } else {
            ASSERT_TRUE(image.Open({c.file.data(), c.file.size()})) << image.Error();
            std::string greeting(c.greetingSize, 'h');
            ASSERT_TRUE(image.ReplaceResourceData(kMessage, ResourceIdKey(101), greeting.data(), c.greetingSize));
            EXPECT_FALSE(image.Write(sink));
        }
        EXPECT_STREQ(image.Error(), c.reason);
        EXPECT_TRUE(sink.Bytes().empty());
    }
}

// Found by the fuzzer: a resource directory recorded with size 0 would wrap
// round to 4 GB when the greeting shrinks.
TEST(ExeRewriter, RefusesToShrinkBelowTheRecordedSizes) {
    PeBuildOptions windres;
    windres.depthFirst = true;
    windres.relocations = true;
    // opt + 96 + 16 + 4 is the resource directory's size field. Open still accepts the zero; the
    // refusal comes only on writing.
    std::vector<uint8_t> file = Patched(BuildCard(kGreeting, windres).bytes, 0x98 + 96 + 16 + 4, 0);
    ExeRewriter image;
    ASSERT_TRUE(image.Open({file.data(), file.size()}));
    ASSERT_TRUE(image.ReplaceResourceData(kMessage, ResourceIdKey(101), "Hi", 2));
    MemorySink sink;
    EXPECT_FALSE(image.Write(sink));
    EXPECT_NE(std::strstr(image.Error(), "recorded sizes"), nullptr) << image.Error();
}

TEST(ExeRewriter, RefusesToMoveSectionsOtherThanTheRelocations) {
    PeBuildOptions options;
    options.relocations = true;
    BuiltPe built = BuildCard(kGreeting, options);
    // The base relocation directory now claims to be elsewhere: the section
    // after .rsrc holds something unknown, which can't change address.
    std::vector<uint8_t> file = Patched(built.bytes, 0x98 + 96 + 40, 0);
    ExeRewriter image;
    ASSERT_TRUE(image.Open({file.data(), file.size()}));
    std::string small = "short";
    ASSERT_TRUE(image.ReplaceResourceData(kMessage, ResourceIdKey(101), small.data(), 5));
    MemorySink kept;
    // A 5-byte greeting keeps the in-use size within the same page, so .reloc keeps its RVA and
    // the write succeeds.
    EXPECT_TRUE(image.Write(kept));  // same page: nothing moves in memory

    // 0x1800 bytes push .rsrc's end past a page boundary, so .reloc would need a new RVA.
    std::string huge(0x1800, 'h');
    ASSERT_TRUE(image.ReplaceResourceData(kMessage, ResourceIdKey(101), huge.data(), 0x1800));
    MemorySink sink;
    EXPECT_FALSE(image.Write(sink));
    EXPECT_NE(std::strstr(image.Error(), "can't move"), nullptr) << image.Error();
    EXPECT_TRUE(sink.Bytes().empty());
}

class FailingSink : public ByteSink {
public:
    explicit FailingSink(size_t limit) : room(limit) {}
    // A write that does not fit in full fails without using any room; room counts down over all
    // successful writes.
    bool Write(const void*, size_t count) override {
        if (count > room)
            return false;
        room -= count;
        return true;
    }

private:
    size_t room;
};

TEST(ExeRewriter, ReportsWriteErrors) {
    BuiltPe built = BuildCard(kGreeting, {});
    // Room of 0 fails the first write, 0x300 fails partway through, and one byte less than the
    // original file fails at the very end.
    for (size_t room : {size_t{0}, size_t{0x300}, built.bytes.size() - 1}) {
        SCOPED_TRACE(room);
        ExeRewriter image;
        ASSERT_TRUE(image.Open({built.bytes.data(), built.bytes.size()}));
        FailingSink sink(room);
        EXPECT_FALSE(image.Write(sink));
    }
}

TEST(Personalise, WritesEveryLineEndAsOneLineBreak) {
    struct Case {
        const char* in;
        const char* crLf;
    } cases[] = {{"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"\n", "\r\n"},           {"\n\n", "\r\n\r\n"},
                 {"a\r", "a\r\n"},   {"a\rb", "a\r\nb"},   {"a\r\r\n", "a\r\n\r\n"}, {"plain", "plain"}};
    for (const Case& c : cases) {
        // Each of "\n", "\r\n" and a lone "\r" becomes one break, so "a\r\r\n" has two. Converting
        // the CRLF form to "\n" must give the same result as converting the input.
        EXPECT_EQ(WithLineBreaks(c.in, "\r\n"), c.crLf) << c.in;
        EXPECT_EQ(WithLineBreaks(c.crLf, "\n"), WithLineBreaks(c.in, "\n")) << c.in;
    }
}

TEST(Personalise, ChecksTheMessageAndReadsItBack) {
    BuiltPe built = BuildCard(kGreeting, {});
    ByteView file{built.bytes.data(), built.bytes.size()};
    std::string message, error;
    ASSERT_TRUE(ReadMessage(file, &message, &error));
    EXPECT_EQ(message, kGreeting);
    NewMessage checked;
    // An empty message, 256 bytes, and an embedded NUL are each rejected, both as UTF-8 and as
    // stored bytes; 255 bytes are accepted.
    for (const std::string& bad : {std::string(), std::string(256, 'x'), std::string("a\0b", 3)}) {
        EXPECT_FALSE(MessageFromUtf8(bad, &checked, &error)) << bad;
        EXPECT_FALSE(MessageFromStoredBytes(bad, &checked, &error)) << bad;
    }
    ASSERT_TRUE(MessageFromUtf8(std::string(255, 'm'), &checked, &error)) << error;
    MemorySink copy;
    ASSERT_TRUE(PersonaliseCopy(file, checked, &copy, &error)) << error;
    ASSERT_TRUE(ReadMessage(copy.View(), &message, &error));
    EXPECT_EQ(message, std::string(255, 'm'));
}

// A greeting stored as UTF-8 goes only into a card whose version resource
// lists utf-8; every other card keeps its file unwritten.
TEST(Personalise, WritesUtf8OnlyIntoACardThatReadsIt) {
    std::vector<uint8_t> promise =
        VersionInfo({VersionTable(u"040904B0", {VersionString(kMessageEncodingsKey, u"windows-1252 utf-8")})});
    std::vector<uint8_t> older = VersionInfo({VersionTable(u"040904E4", {VersionString(u"ProductName", u"Card")})});
    // The three cards differ only in their version resource (type 16, name 1): one lists utf-8
    // under the encodings key, one has only a product name, and one has no version resource at
    // all.
    std::vector<BuiltResource> reading = CardResources(kGreeting), before = reading, bare = reading;
    reading.push_back({"#16", "#1", 1033, promise});
    before.push_back({"#16", "#1", 1033, older});
    NewMessage cyrillic, latin;
    std::string error;
    ASSERT_TRUE(MessageFromUtf8("\xD0\xA1 \xD0\xA0\xD0\xBE\xD0\xB6", &cyrillic, &error)) << error;
    ASSERT_TRUE(MessageFromUtf8("No\xC3\xABl", &latin, &error)) << error;
    struct Case {
        const char* name;
        std::vector<BuiltResource> resources;
        bool takesUtf8;
    } cases[] = {{"reads utf-8", reading, true}, {"made before", before, false}, {"no version", bare, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltPe built = BuildPe(c.resources, {});
        ByteView file{built.bytes.data(), built.bytes.size()};
        MemorySink copy;
        // The Cyrillic text fits no Windows-1252 byte, so it can be written only into a card that
        // promises utf-8. A refused card gets no bytes, and the error names the first character
        // that does not fit by line, column and code point, along with the key the card lacks.
        EXPECT_EQ(PersonaliseCopy(file, cyrillic, &copy, &error), c.takesUtf8);
        if (!c.takesUtf8) {
            EXPECT_TRUE(copy.Bytes().empty());
            EXPECT_NE(error.find("line 1, column 1: \"\xD0\xA1\" (U+0421)"), std::string::npos) << error;
            EXPECT_NE(error.find("MessageEncodings"), std::string::npos) << error;
        }
        MemorySink latinCopy;
        // The Latin greeting fits Windows-1252, so every card takes it.
        EXPECT_TRUE(PersonaliseCopy(file, latin, &latinCopy, &error)) << error;
    }
}

}  // namespace
