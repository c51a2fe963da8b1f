// The personaliser's work on a card-sized executable (read, rewrite, check,
// write) next to a plain copy of the same file, in one run.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/peimage_timing.h"
#include "tests/peimage/pe_builder.h"
#include "tools/personalise/personalise.h"

namespace {

// Sizes the vector from the end offset found by seeking, rewinds, then reads everything in one
// call; it returns true only when the count read equals that size, and a failed open leaves bytes
// untouched.
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fseek(file, 0, SEEK_END);
    bytes->resize(static_cast<size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    bool read = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    std::fclose(file);
    return read;
}

// The result of fclose is checked too, because buffered bytes may fail to reach the file only when
// it is closed.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Nine frame sheets, a palette, a tune and the greeting: about the card's size.
std::vector<uint8_t> CardSizedExecutable() {
    // Each FIG sheet gets 45000 + id bytes, e.g. id 201 gives 45201 bytes of 0x42, so no two
    // sheets share a size.
    std::vector<BuiltResource> resources;
    for (int id : {201, 202, 203, 204, 205, 206, 207, 1200, 1201})
        resources.push_back({"FIG", "#" + std::to_string(id), 1033, std::vector<uint8_t>(45000 + id, 0x42)});
    resources.push_back({"DIB", "IDB_PAL", 1033, std::vector<uint8_t>(1064, 0x10)});
    resources.push_back({"MIDI", "IDM_MUSIC", 1033, std::vector<uint8_t>(9000, 0x90)});
    resources.push_back({"MSGTEXT", "#101", 1033, Bytes("Joyeux No\xebl\r\n---------------------\r\n")});
    PeBuildOptions options;
    options.depthFirst = options.relocations = options.stringTable = true;
    return BuildPe(resources, options).bytes;
}

}  // namespace

int main() {
    std::string folder = "/tmp";
    std::string input = folder + "/bench_peimage_input.exe";
    std::string plain = folder + "/bench_peimage_plain.exe";
    std::string personalised = folder + "/bench_peimage_personalised.exe";
    // The built image is kept in memory so its size can still be reported after every file is
    // removed.
    std::vector<uint8_t> card = CardSizedExecutable();
    if (!WriteFile(input, card))
        return 1;
    NewMessage greeting;
    std::string error;
    // The greeting is converted once, before any timed run, so both timings cover only file and
    // image work.
    if (!MessageFromUtf8("Merry Christmas and a happy new year\r\nfrom all of us", &greeting, &error))
        return 1;
    const int runs = 50;
    // Baseline: the same bytes read and written back unchanged.
    double plainTime = MedianMilliseconds(runs, [&] {
        std::vector<uint8_t> bytes;
        return ReadFile(input, &bytes) && WriteFile(plain, bytes);
    });
    // Read, personalise into memory, write, read back and compare; any failing step makes the
    // lambda return false, which ends the timing with -1.
    double personalisedTime = MedianMilliseconds(runs, [&] {
        std::vector<uint8_t> bytes, reread;
        MemorySink copy;
        return ReadFile(input, &bytes) && PersonaliseCopy({bytes.data(), bytes.size()}, greeting, &copy, &error) &&
               WriteFile(personalised, copy.Bytes()) && ReadFile(personalised, &reread) && reread == copy.Bytes();
    });
    // Files are removed before the failure check, so a failed run leaves none behind either.
    std::remove(input.c_str());
    std::remove(plain.c_str());
    std::remove(personalised.c_str());
    if (plainTime < 0 || personalisedTime < 0) {
        std::fprintf(stderr, "bench_peimage: a copy failed\n");
        return 1;
    }
    PrintCopyTimes("peimage_native", card.size(), plainTime, personalisedTime);
    return 0;
}
