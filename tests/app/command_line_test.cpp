#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "app/copy_modes.h"
#include "card/relaunch.h"

namespace {

struct ScanCase {
    const char* commandLine;
    CopyMode mode;
    const char* path;
};

const ScanCase kScanCases[] = {
    {"", CopyMode::None, ""},
    {"/s", CopyMode::None, ""},
    {"/c", CopyMode::None, ""},
    {"-s", CopyMode::None, ""},
    {"-c", CopyMode::None, ""},
    {"hello", CopyMode::None, ""},
    {"x-1 C:\\a.exe", CopyMode::None, ""},
    {"-1 C:\\card.exe", CopyMode::Copy, "C:\\card.exe"},
    {"-2 C:\\tmp\\92c.tmp", CopyMode::Delete, "C:\\tmp\\92c.tmp"},
    // The path is the rest of the line: spaces and quotes belong to it.
    {"-1 C:\\My Cards\\card one.exe", CopyMode::Copy, "C:\\My Cards\\card one.exe"},
    {"-1 \"C:\\q.exe\"", CopyMode::Copy, "\"C:\\q.exe\""},
    // Any number of dashes, or none, before the digit.
    {"--1 C:\\a.exe", CopyMode::Copy, "C:\\a.exe"},
    {"1 C:\\a.exe", CopyMode::Copy, "C:\\a.exe"},
    {"2x", CopyMode::Delete, ""},
    {"12C:\\a", CopyMode::Copy, "C:\\a"},
    // Only the first character of a token counts; later tokens are reached.
    {"name -2 C:\\t.tmp", CopyMode::Delete, "C:\\t.tmp"},
    {"/s -1 D:\\x.exe", CopyMode::Copy, "D:\\x.exe"},
    {"a  -2 E:\\y", CopyMode::Delete, "E:\\y"},
    // Named without a path: the line ends at the digit or its separator.
    {"-1", CopyMode::Copy, ""},
    {"-2", CopyMode::Delete, ""},
    {"-1 ", CopyMode::Copy, ""},
    {"-2 ", CopyMode::Delete, ""},
    {"-", CopyMode::None, ""},
    // Paths in any script, as UTF-8; the separator is one character, also
    // when it takes several bytes.
    {"-1 Z:\\\xD0\x9E\xD1\x82\xD0\xBA\xD1\x80\xD1\x8B\xD1\x82\xD0\xBA\xD0\xB0.exe", CopyMode::Copy,
     "Z:\\\xD0\x9E\xD1\x82\xD0\xBA\xD1\x80\xD1\x8B\xD1\x82\xD0\xBA\xD0\xB0.exe"},
    {"1\xE2\x82\xAC"
     "C:\\a",
     CopyMode::Copy, "C:\\a"},
    {"-2\xE2\x82\xAC", CopyMode::Delete, ""},
};

TEST(ScanCommandLine, RecognisesCopyModesAndTheirPaths) {
    for (const ScanCase& c : kScanCases) {
        CopyModeRequest request = ScanCommandLine(c.commandLine);
        EXPECT_EQ(request.mode, c.mode) << "command line: [" << c.commandLine << "]";
        EXPECT_STREQ(request.path, c.path) << "command line: [" << c.commandLine << "]";
    }
}

TEST(ScanCommandLine, NullIsAnEmptyLine) {
    EXPECT_EQ(ScanCommandLine(nullptr).mode, CopyMode::None);
}

TEST(HandleCopyModes, ModeWithoutPathEndsAtOnce) {
    for (const char* line : {"-1", "-2", "-1 ", "-2 "})
        EXPECT_EQ(HandleCopyModes(nullptr, line), 0) << line;
    EXPECT_EQ(HandleCopyModes(nullptr, "/s"), 1);
    EXPECT_EQ(HandleCopyModes(nullptr, ""), 1);
}

// The command FormatRelaunchCommand builds in a buffer of the relaunch's
// size; empty when it refuses.
std::wstring RelaunchCommand(const char* program, char mode, const char* operand) {
    wchar_t command[kRelaunchCommandSize];
    return FormatRelaunchCommand(command, kRelaunchCommandSize, program, mode, operand) ? command : L"";
}

TEST(FormatRelaunchCommand, QuotesTheProgramAndKeepsTheOperand) {
    EXPECT_EQ(RelaunchCommand("C:\\Documents and Settings\\card.exe", '2', "C:\\Temp\\a b.tmp"),
              L"\"C:\\Documents and Settings\\card.exe\" -2 C:\\Temp\\a b.tmp");
    // UTF-8 paths become the wide command: "Открытка" and "カード".
    EXPECT_EQ(RelaunchCommand("Z:\\\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89.tmp", '1',
                              "Z:\\\xD0\x9E\xD1\x82\xD0\xBA\xD1\x80\xD1\x8B\xD1\x82\xD0\xBA\xD0\xB0.exe"),
              L"\"Z:\\\u30AB\u30FC\u30C9.tmp\" -1 Z:\\\u041E\u0442\u043A\u0440\u044B\u0442\u043A\u0430.exe");
}

TEST(FormatRelaunchCommand, RefusesWhatDoesNotFitOrIsNotUtf8) {
    EXPECT_EQ(RelaunchCommand(std::string(500, 'p').c_str(), '2', "C:\\0123456789"), L"");
    // Exactly full: 511 units and the terminator; the limit counts units, not
    // bytes: a Japanese name takes three bytes a character.
    EXPECT_EQ(RelaunchCommand(std::string(511 - 6 - 1, 'q').c_str(), '1', "x").size(), 511u);
    std::string japanese;
    for (int i = 0; i < 150; ++i)
        japanese += "\xE3\x82\xAB";
    EXPECT_EQ(RelaunchCommand(japanese.c_str(), '1', japanese.c_str()).size(), 306u);
    EXPECT_EQ(RelaunchCommand("C:\\\xFF.exe", '1', "x"), L"");
    EXPECT_EQ(RelaunchCommand("C:\\a.exe", '1', "\xC3"), L"");
}

TEST(SkipProgramName, LeavesOutTheProgramNameAsTheSystemDoes) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"", L""},
        {L"card.exe", L""},
        {L"card.exe -1 C:\\a b.exe", L"-1 C:\\a b.exe"},
        {L"\"C:\\My Cards\\card.exe\" -2 C:\\t.tmp", L"-2 C:\\t.tmp"},
        {L"\"C:\\My Cards\\card.exe\"-2 x", L"-2 x"},
        {L"card.exe \t  -1  two  spaces ", L"-1  two  spaces "},
        {L"\"unclosed -1 x", L""},
        {L"\"Z:\\\u30AB\u30FC\u30C9.tmp\" -1 Z:\\No\u00EBl \u20AC\\\u041E.exe", L"-1 Z:\\No\u00EBl \u20AC\\\u041E.exe"},
    };
    for (const auto& [line, arguments] : cases)
        EXPECT_EQ(std::wstring(SkipProgramName(line)), arguments);
}

}  // namespace
