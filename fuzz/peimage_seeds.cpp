// Writes the peimage fuzzer's seed files: small executables in the layouts
// the rewriter accepts and the files crafted for each of its guards, each
// followed by the two length bytes.

#include <cstdio>
#include <string>

#include "tests/peimage/guard_cases.h"
#include "tests/peimage/pe_builder.h"
#include "tests/peimage/version_builder.h"

namespace {

bool WriteSeed(const char* folder, int index, std::vector<uint8_t> bytes, uint8_t length) {
    bytes.push_back(0);
    bytes.push_back(length);
    std::string path = std::string(folder) + "/seed" + std::to_string(index) + ".exe";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 1;
    std::vector<BuiltResource> resources = {
        {"MSGTEXT", "#101", 1033, Bytes("Joyeux No\xebl\r\n---------------------\r\n")},
        {"MSGTEXT", "#101", 1036, Bytes("Bonne annee")},
        {"FIG", "#201", 1033, std::vector<uint8_t>(300, 0x11)},
        {"#2", "IDB_PAL", 1033, std::vector<uint8_t>(41, 0x22)},
        {"CONFIG", "#1200", 1033, Bytes("G")},
        {"#16", "#1", 1033,
         VersionInfo({VersionTable(u"040904B0", {VersionString(u"ProductName", u"Cardling"),
                                                 VersionString(u"MessageEncodings", u"windows-1252 utf-8")})})}};
    PeBuildOptions windres;
    windres.depthFirst = windres.relocations = windres.stringTable = true;
    PeBuildOptions levelOrder;
    PeBuildOptions pages;
    pages.fileAlignment = 0x1000;
    pages.relocations = true;
    const PeBuildOptions* layouts[] = {&windres, &levelOrder, &pages};
    int index = 0;
    for (const PeBuildOptions* options : layouts) {
        if (!WriteSeed(argv[1], index, BuildPe(resources, *options).bytes, static_cast<uint8_t>(200 + index)))
            return 1;
        ++index;
    }
    // Files each one step from a guard's refusal.
    for (const GuardCase& c : GuardCases()) {
        if (!WriteSeed(argv[1], index++, c.file, 255))
            return 1;
    }
    return 0;
}
