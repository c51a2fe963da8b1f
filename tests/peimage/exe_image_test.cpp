// ExeImage on real executables built by the card's toolchain: copies are
// written to real files, read back, and run under the real loader, where
// each greets with the message it was given.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "card/exe_image.h"
#include "card/safe_write.h"
#include "peimage/exe_rewriter.h"
#include "tests/peimage/pe_builder.h"

namespace {

// The resource type and id that hold the greeting each fixture prints.
const char kMessage[] = "MSGTEXT";
const char* const kGreetingId = MAKEINTRESOURCEA(101);
// The greeting the fixtures ship with, 36 bytes long; the size tests below start from that length.
const std::string kGreeting = "Joyeux No\xebl\r\n---------------------\r\n";

struct Fixture {
    const char* label;
    std::string path;
    // Only fixtures that print their greeting are run and have their output compared.
    bool greets;      // prints its greeting when run
    bool growsAPage;  // 216 more bytes cross a FileAlignment and a page step
};

// The card joins the list only when PEIMAGE_CARD is defined; it neither prints nor grows by a
// page.
std::vector<Fixture> Fixtures() {
    std::vector<Fixture> fixtures = {{"greeter", PEIMAGE_GREETER, true, true},
                                     {"stripped greeter", PEIMAGE_STRIPPED, true, true},
                                     {"level-order layout", PEIMAGE_PART_LAYOUT, true, true}};
#ifdef PEIMAGE_CARD
    fixtures.push_back({"card", PEIMAGE_CARD, false, false});
#endif
    return fixtures;
}

// Rounds up to a multiple: AlignUp(0x1234, 0x1000) gives 0x2000, and an exact multiple stays as it
// is.
uint32_t AlignUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// An unreadable file gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

// A failed ASSERT here returns only from this helper; the caller goes on, and write errors are not
// checked.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Little-endian read; the top byte is widened to uint32_t first so that shifting it by 24 cannot
// overflow an int. The caller must make sure at + 4 is within the vector.
uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The offset at byte 60 points to the PE signature; 4 bytes of signature plus the 20-byte COFF
// header lead to the optional header.
size_t OptionalHeader(const std::vector<uint8_t>& bytes) {
    return ReadU32(bytes, 60) + 24;
}

std::string CopyPath(const std::string& name) {
    return std::string(PEIMAGE_COPIES) + "\\" + name;
}

// For example "long" with "stripped greeter" gives "long-stripped-greeter.exe", and the card gives
// "long-card.exe" as CardCopiesStart expects.
std::string FileName(const char* kind, const Fixture& fixture) {
    std::string name = std::string(kind) + "-" + fixture.label + ".exe";
    for (char& c : name)
        if (c == ' ')
            c = '-';
    return name;
}

// Records a copy for the independent header check that runs after this test.
void NoteCopy(const std::string& name, const Fixture& fixture, const std::string& message) {
    // Opened for appending; SetUpTestSuite deletes the file first, so it lists only this run's
    // copies, one line each: copy name, original name, message in hex.
    FILE* manifest = std::fopen(CopyPath("manifest.txt").c_str(), "ab");
    ASSERT_NE(manifest, nullptr);
    // A path with no separator makes find_last_of return npos, and npos + 1 wraps to 0, keeping
    // the whole path.
    std::string original = fixture.path.substr(fixture.path.find_last_of("\\/") + 1);
    std::fprintf(manifest, "%s %s ", name.c_str(), original.c_str());
    // Bytes are taken as unsigned char, so ones at 0x80 and above, as in the greeting, print as
    // two hex digits.
    for (unsigned char c : message)
        std::fprintf(manifest, "%02x", c);
    std::fprintf(manifest, "\n");
    std::fclose(manifest);
}

// Writes a copy of `input` through ExeImage and the card's safe writer, with
// `message` as its greeting when given.
bool SaveCopy(const std::string& input, const std::string& output, const std::string* message) {
    ExeImage image;
    // A file that fails to open yields false before anything is written.
    if (!image.Open(input.c_str()))
        return false;
    if (message)
        image.ReplaceResourceData(kMessage, kGreetingId, message->data(), static_cast<int>(message->size()));
    MemorySink copy;
    // The copy is built in memory first and counts as saved only when the safe writer reports it
    // replaced the output.
    return image.Save(copy) &&
           WriteFileSafely(output.c_str(), copy.Bytes().data(), copy.Bytes().size()) == SafeWriteResult::Replaced;
}

// Runs the program and returns what it printed.
std::string RunAndRead(const std::string& program) {
    // The handles are inheritable so the child receives the write end as its standard output.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return "<no pipe>";
    // The read end is kept out of the child; otherwise a handle to it would stay open in the child
    // process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + program + "\"";
    BOOL started = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process);
    // The parent's write end is closed at once, so ReadFile fails or returns 0 once the child has
    // closed its output, ending the loop.
    CloseHandle(writeEnd);
    std::string output;
    char block[512];
    DWORD got;
    while (started && ReadFile(readEnd, block, sizeof block, &got, nullptr) && got > 0)
        output.append(block, got);
    CloseHandle(readEnd);
    if (!started)
        return "<not started>";
    // After at most 10 s the exit code is read; a program still running reports STILL_ACTIVE, and
    // any nonzero code replaces the output.
    WaitForSingleObject(process.hProcess, 10000);
    // Starts at 1 so that a failed GetExitCodeProcess still counts as failure.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code == 0 ? output : "<exit code " + std::to_string(code) + ">";
}

struct HostSearch {
    DWORD processId;
    HWND host;
};

// Stops the enumeration at the first top-level window of class "trail" owned by the process; a
// longer class name is cut to 15 characters and so never matches.
BOOL CALLBACK FindHostWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<HostSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (owner != search->processId || strcmp(name, "trail") != 0)
        return TRUE;
    search->host = window;
    return FALSE;
}

// Asks a running card to end as closing its card would: WM_CLOSE to its
// host window, so that it removes its tune's temporary file.
void CloseCard(DWORD processId) {
    HostSearch search{processId, nullptr};
    EnumWindows(FindHostWindow, reinterpret_cast<LPARAM>(&search));
    // With no host window nothing is posted, and KeepsRunning terminates the process after its
    // wait.
    if (search.host)
        PostMessageA(search.host, WM_CLOSE, 0, 0);
}

// Starts a GUI program and tells whether it was still running after a while
// (it loaded and started its show); it is ended either way.
bool KeepsRunning(const std::string& program) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + program + "\"";
    if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    // Still running after 1.5 s counts as having loaded and started.
    bool running = WaitForSingleObject(process.hProcess, 1500) == WAIT_TIMEOUT;
    if (running)
        CloseCard(process.dwProcessId);
    // A program that does not end within 5 s of WM_CLOSE, or that already ended, is terminated
    // here if still alive.
    if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return running;
}

class ExeImageTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The directory may already exist; only the manifest is cleared.
        CreateDirectoryA(PEIMAGE_COPIES, nullptr);
        DeleteFileA(CopyPath("manifest.txt").c_str());
    }

    // A copy with a new greeting that must run and say it.
    std::vector<uint8_t> Greeted(const Fixture& fixture, const std::string& name, const std::string& message) {
        std::string path = CopyPath(name);
        // EXPECT rather than ASSERT lets the check go on, so the bytes are returned even when
        // saving or running failed.
        EXPECT_TRUE(SaveCopy(fixture.path, path, &message));
        EXPECT_TRUE(ExeFileHoldsResource(path.c_str(), kMessage, kGreetingId, message.data(),
                                         static_cast<DWORD>(message.size())));
        if (fixture.greets) {
            EXPECT_EQ(RunAndRead(path), message);
        }
        NoteCopy(name, fixture, message);
        return ReadBytes(path);
    }
};

// Saving without a change, and saving with the greeting it already holds, must both reproduce the
// original byte for byte.
TEST_F(ExeImageTest, TheShippedFileIsAFixedPoint) {
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.label);
        std::vector<uint8_t> original = ReadBytes(fixture.path);
        ASSERT_FALSE(original.empty());
        if (fixture.greets) {
            EXPECT_EQ(RunAndRead(fixture.path), kGreeting);
        }
        std::string unchanged = CopyPath(FileName("unchanged", fixture));
        ASSERT_TRUE(SaveCopy(fixture.path, unchanged, nullptr));
        EXPECT_TRUE(ReadBytes(unchanged) == original);
        EXPECT_TRUE(Greeted(fixture, FileName("same", fixture), kGreeting) == original);
    }
}

// Forty bytes round to the same stored size as the 36 of the greeting, so the file keeps its size
// and only the data, the checksum and the entry's Size may change.
TEST_F(ExeImageTest, SameAlignedSizeChangesOnlyTheEntrySizeAndTheData) {
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.label);
        std::vector<uint8_t> original = ReadBytes(fixture.path);
        std::vector<uint8_t> copy = Greeted(fixture, FileName("forty", fixture), std::string(40, '*'));
        ASSERT_EQ(copy.size(), original.size());
        ExeRewriter reader;
        ASSERT_TRUE(reader.Open({original.data(), original.size()}));
        // The greeting's offset in the file, from the pointer into the original bytes.
        size_t messageAt = reader.FindResourceData(kMessage, kGreetingId, nullptr) - original.data();
        // The checksum follows the content; the cross-check with pefile
        // confirms its value.
        size_t checksumAt = OptionalHeader(original) + 64;
        std::vector<size_t> elsewhere;
        for (size_t i = 0; i < copy.size(); ++i)
            if (copy[i] != original[i] && (i < messageAt || i >= messageAt + 40) &&
                (i < checksumAt || i >= checksumAt + 4))
                elsewhere.push_back(i);
        // Any difference outside the data and the checksum must be this one byte, Size going from
        // 36 to 40.
        ASSERT_EQ(elsewhere.size(), 1u);  // the low byte of the data entry's Size
        EXPECT_EQ(original[elsewhere[0]], 36);
        EXPECT_EQ(copy[elsewhere[0]], 40);
    }
}

TEST_F(ExeImageTest, LongGreetingGrowsTheSectionAndEveryFieldFollows) {
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.label);
        std::vector<uint8_t> original = ReadBytes(fixture.path);
        std::vector<uint8_t> copy = Greeted(fixture, FileName("long", fixture), std::string(255, 'L'));
        PeFields before = ReadPeFields(original), after = ReadPeFields(copy);
        const PeSection* resources = before.Find(".rsrc");
        // FileAlignment and SectionAlignment, at 36 and 32 bytes into the optional header.
        uint32_t fa = ReadU32(original, OptionalHeader(original) + 36);
        uint32_t sa = ReadU32(original, OptionalHeader(original) + 32);
        // By hand: the 36-byte greeting took 40 bytes, 255 bytes take 256.
        const PeSection* grown = after.Find(".rsrc");
        // 255 bytes round to 256 and the 36-byte greeting took 40, so the section grows by 256 -
        // 40 = 216.
        EXPECT_EQ(grown->virtualSize, resources->virtualSize + 216);
        // The sizes the copy itself records, held to the loader's rules: raw
        // data in whole FileAlignment steps, the image ending with the last
        // section's pages.
        uint32_t growth = grown->rawSize - resources->rawSize;
        EXPECT_EQ(grown->rawSize % fa, 0u);
        // The raw size may exceed the virtual size by less than one FileAlignment step.
        EXPECT_LT(grown->rawSize - grown->virtualSize, fa);
        const PeSection& lastAfter = after.sections.back();
        uint32_t shift = after.sizeOfImage - before.sizeOfImage;
        EXPECT_EQ(after.sizeOfImage, AlignUp(lastAfter.virtualAddress + lastAfter.virtualSize, sa));
        // For these fixtures the 216 bytes cross a FileAlignment boundary and a page, so the file
        // grows one step and the image one 0x1000 page.
        if (fixture.growsAPage) {
            EXPECT_EQ(growth, fa);
            EXPECT_EQ(shift, 0x1000u);
        }
        EXPECT_EQ(copy.size(), original.size() + growth);
        // Directory entry 2 is the resource table and entry 5 the base relocations, which move
        // along with .reloc.
        EXPECT_EQ(after.directorySize[2], before.directorySize[2] + 216);
        EXPECT_EQ(after.sizeOfInitializedData, before.sizeOfInitializedData + growth);
        if (const PeSection* relocations = before.Find(".reloc")) {
            EXPECT_EQ(after.Find(".reloc")->rawPointer, relocations->rawPointer + growth);
            EXPECT_EQ(after.Find(".reloc")->virtualAddress, relocations->virtualAddress + shift);
            EXPECT_EQ(after.directoryRva[5], before.directoryRva[5] + shift);
        }
        // A COFF symbol table lies after the sections, so its file offset moves by the same
        // growth.
        if (before.symbolTable != 0) {
            EXPECT_EQ(after.symbolTable, before.symbolTable + growth);
        }

        // And back: the original greeting gives the original file.
        std::string back = CopyPath(FileName("back", fixture));
        // Starting from the long copy, putting back the original greeting must give the original
        // file again.
        ASSERT_TRUE(SaveCopy(CopyPath(FileName("long", fixture)), back, &kGreeting));
        EXPECT_TRUE(ReadBytes(back) == original);
    }
}

TEST_F(ExeImageTest, ShortGreetingShrinksTheData) {
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.label);
        std::vector<uint8_t> original = ReadBytes(fixture.path);
        std::vector<uint8_t> copy = Greeted(fixture, FileName("short", fixture), "Hi!");
        PeFields before = ReadPeFields(original), after = ReadPeFields(copy);
        // "Hi!" takes 8 bytes against the 40 of the greeting, 32 fewer, while the image keeps its
        // pages.
        EXPECT_EQ(after.Find(".rsrc")->virtualSize, before.Find(".rsrc")->virtualSize - 32);
        EXPECT_EQ(after.directorySize[2], before.directorySize[2] - 32);
        EXPECT_EQ(after.sizeOfImage, before.sizeOfImage);
    }
}

#ifdef PEIMAGE_CARD
// The card shows its greeting on the desktop rather than printing it: its
// copies must at least load and start as the original does.
TEST_F(ExeImageTest, CardCopiesStart) {
    // The original is checked first so that a failing copy shows a fault in the copy. The copies
    // are the ones the earlier tests of this suite wrote, so this test needs them to have run
    // first.
    ASSERT_TRUE(KeepsRunning(PEIMAGE_CARD)) << "the card itself does not start";
    for (const char* kind : {"long", "short", "forty"}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(KeepsRunning(CopyPath(std::string(kind) + "-card.exe")));
    }
}
#endif

TEST_F(ExeImageTest, RefusesFilesItCantCopySafely) {
    // The cases: nothing at all, the first half of a good file, a fixed pseudo-random pattern
    // computed from the index, and a good file with 64 extra bytes after its end.
    std::vector<uint8_t> good = ReadBytes(PEIMAGE_GREETER);
    std::vector<uint8_t> overlay = good;
    overlay.insert(overlay.end(), 64, 0x5A);
    std::vector<uint8_t> random(8192);
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"random bytes", random},
        {"an overlay", overlay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = CopyPath("bad.bin");
        WriteBytes(path, c.bytes);
        ExeImage image;
        EXPECT_FALSE(image.Open(path.c_str()));
        EXPECT_EQ(image.FindResourceData(kMessage, kGreetingId), nullptr);
        std::string output = CopyPath("refused.exe");
        // The output is deleted first so that its absence afterwards shows SaveCopy wrote nothing.
        DeleteFileA(output.c_str());
        EXPECT_FALSE(SaveCopy(path, output, &kGreeting));
        EXPECT_EQ(GetFileAttributesA(output.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    ExeImage missing;
    EXPECT_FALSE(missing.Open(CopyPath("no such file.exe").c_str()));
    MemorySink nothing;
    // A failed Open leaves Save to fail without writing any bytes.
    EXPECT_FALSE(missing.Save(nothing));
    EXPECT_TRUE(nothing.Bytes().empty());
}

TEST_F(ExeImageTest, KeepsTheInputReadOnlyAndUnchanged) {
    std::string input = CopyPath("input.exe");
    WriteBytes(input, ReadBytes(PEIMAGE_GREETER));
    std::vector<uint8_t> before = ReadBytes(input);
    {
        ExeImage image;
        ASSERT_TRUE(image.Open(input.c_str()));
        // While the image is open, write access that shares reading is refused.
        HANDLE writer = CreateFileA(input.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
        std::string message(200, 'q');
        image.ReplaceResourceData(kMessage, kGreetingId, message.data(), 200);
        // A resource type the file does not hold must leave everything as it was.
        image.ReplaceResourceData("NOSUCHTYPE", kGreetingId, message.data(), 200);
    }
    // Changes made in memory never reach the input, even after the image is destroyed.
    EXPECT_TRUE(ReadBytes(input) == before);
    // A 6-byte prefix of the greeting does not count as the resource, so the full data is
    // compared.
    EXPECT_FALSE(ExeFileHoldsResource(input.c_str(), kMessage, kGreetingId, "Joyeux", 6));
    EXPECT_TRUE(ExeFileHoldsResource(input.c_str(), kMessage, kGreetingId, kGreeting.data(),
                                     static_cast<DWORD>(kGreeting.size())));
}

}  // namespace
