/*
 * Checks the rule that tells a writer's staging file apart from every other name in a folder, and
 * that names built by StagingSuffix parse back to the same process id. ParseStagingName takes a
 * candidate name and a target name and returns whether the name is exactly the target followed by
 * a suffix. The suffix is a dot, a lower-case hexadecimal process id, a dash, a second hexadecimal
 * number and ".partial". On success it writes the first number through its pointer. The second
 * test joins the two halves: StagingSuffix writes the suffix into a caller's buffer of
 * kStagingSuffixSize chars, and the parser must accept the joined name.
 */
#include "card/staging_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One expectation for ParseStagingName; processId is only compared when staging is true, so the
// rejected cases leave it zero.
struct NameCase {
    const char* name;
    const char* target;
    bool staging;
    uint32_t processId;
};

// Both safe writers take exactly these names for staging files of "out.exe".
TEST(StagingName, TellsAWritersStagingFilesFromEveryOtherName) {
    // The accepted names cover the full 32-bit range, spaces and non-ASCII text in the target.
    // They also cover a target that itself ends like a staging name, where only the last suffix
    // counts, so 3 is read and not 1. Target matching is case-sensitive and must cover the whole
    // name before the suffix.
    const NameCase cases[] = {
        {"out.exe.1f-0.partial", "out.exe", true, 0x1f},
        {"out.exe.7ffffff0-2a.partial", "out.exe", true, 0x7ffffff0},
        {"out.exe.ffffffff-ffffffff.partial", "out.exe", true, 0xffffffff},
        {"my card.exe.4d2-0.partial", "my card.exe", true, 0x4d2},
        {"карта €.exe.9-1.partial", "карта €.exe", true, 9},
        {"out.exe.1-2.partial.3-4.partial", "out.exe.1-2.partial", true, 3},
        // A copy or a renamed leftover is somebody's file, not ours.
        {"out.exe.1f-0.partial copy", "out.exe", false, 0},
        {"out.exe.1f-0.partial.bak", "out.exe", false, 0},
        {"out.exe.1f-0.partia", "out.exe", false, 0},
        {"out.exe.1f-0.PARTIAL", "out.exe", false, 0},
        {"out.exe.1f-0.tmp", "out.exe", false, 0},
        {"out.exe.partial", "out.exe", false, 0},
        {"out.exe..partial", "out.exe", false, 0},
        // The numbers: lower-case hexadecimal as printed, neither empty nor
        // longer than 32 bits, nothing else around them.
        {"out.exe.1g-0.partial", "out.exe", false, 0},
        {"out.exe.1F-0.partial", "out.exe", false, 0},
        {"out.exe.0x1f-0.partial", "out.exe", false, 0},
        {"out.exe. 1f-0.partial", "out.exe", false, 0},
        {"out.exe.+1f-0.partial", "out.exe", false, 0},
        {"out.exe.-1f-0.partial", "out.exe", false, 0},
        {"out.exe.-0.partial", "out.exe", false, 0},
        {"out.exe.1f-.partial", "out.exe", false, 0},
        {"out.exe.1f.partial", "out.exe", false, 0},
        {"out.exe.1f-0-1.partial", "out.exe", false, 0},
        {"out.exe.123456789-0.partial", "out.exe", false, 0},
        {"out.exe.1f-123456789.partial", "out.exe", false, 0},
        // Another target's staging files.
        {"other.exe.1f-0.partial", "out.exe", false, 0},
        {"Out.exe.1f-0.partial", "out.exe", false, 0},
        {"out.exe.1f-0.partial", "out", false, 0},
        {"out.exe.1f-0.partial", "ut.exe", false, 0},
        {"out.exe.1f-0.partial", "", false, 0},
        {"out.exe", "out.exe", false, 0},
        {"", "out.exe", false, 0},
    };
    for (const NameCase& c : cases) {
        // Names the failing case in the report, since every case shares the same two EXPECT lines.
        SCOPED_TRACE(c.name + std::string(" of ") + c.target);
        // Reset per case so a value left by an earlier accepted name cannot pass for this one.
        uint32_t processId = 0;
        EXPECT_EQ(ParseStagingName(c.name, c.target, &processId), c.staging);
        if (c.staging) {
            EXPECT_EQ(processId, c.processId);
        }
    }
}

// Round trip: the suffix the writer produces must be one the parser accepts for the same target,
// with the first id read back unchanged.
TEST(StagingName, ReadsBackWhatAWriterNames) {
    // The second number is never read back, so 63 only has to parse, as "3f". The all-ones pair
    // gives the longest suffix, eight digits on each side.
    const uint32_t ids[][2] = {{0, 0}, {0x4d2, 63}, {0xffffffff, 0xffffffff}};
    for (const auto& id : ids) {
        char suffix[kStagingSuffixSize];
        StagingSuffix(id[0], id[1], suffix);
        // Starts at 1, not 0, so the {0, 0} case shows the parser really wrote the zero.
        uint32_t processId = 1;
        EXPECT_TRUE(ParseStagingName(("copy.exe" + std::string(suffix)).c_str(), "copy.exe", &processId)) << suffix;
        EXPECT_EQ(processId, id[0]);
    }
    // Pins the exact spelling, so both writers and the parser agree on it: 0x1f and 0 become
    // ".1f-0.partial", with no padding or leading zeros.
    char suffix[kStagingSuffixSize];
    StagingSuffix(0x1f, 0, suffix);
    EXPECT_STREQ(suffix, ".1f-0.partial");
}

}  // namespace
