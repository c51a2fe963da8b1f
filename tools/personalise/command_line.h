// The personaliser's command line: what the user asked for, or why the
// arguments make no sense.
#pragma once

#include <string>
#include <vector>

enum class Action { kWrite, kPrint, kHelp, kVersion };

// How message text is read and printed: UTF-8, converted to and from the
// card's stored form, or the stored bytes as they are.
enum class Encoding { kUtf8, kWindows1252 };

struct CommandLine {
    Action action = Action::kWrite;
    Encoding encoding = Encoding::kUtf8;
    std::string input;
    std::string output;
    bool haveMessage = false;
    std::string message;
    bool haveMessageFile = false;
    std::string messageFile;  // "-" is standard input
};

// Reads `arguments` (UTF-8, without the program name). False, with the
// problem in `problem`, for a usage error.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine* line, std::string* problem);

// The text --help prints.
extern const char kHelpText[];
