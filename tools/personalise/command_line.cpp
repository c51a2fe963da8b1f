/*
 * Turns the UTF-8 arguments into a CommandLine in one pass. Each argument is either an option,
 * which sets a field or the action at once, or a path collected for later. Help and version end
 * the pass as soon as they appear, so later arguments are never checked. After the loop, the
 * collected paths and message options are checked against the chosen action. A failure leaves a
 * one-line reason in problem and returns false; kHelpText is the text shown for --help.
 */
#include "tools/personalise/command_line.h"

const char kHelpText[] = "usage: cardling-personalise [--encoding ENC] INPUT OUTPUT --message TEXT\n"
                         "       cardling-personalise [--encoding ENC] INPUT OUTPUT --message-file FILE\n"
                         "       cardling-personalise [--encoding ENC] --print-message INPUT\n"
                         "\n"
                         "Writes OUTPUT, a copy of the card INPUT greeting with a new message, or\n"
                         "prints the message of INPUT. INPUT is never written; OUTPUT is written\n"
                         "beside its place and moved there only once the copy reads back as written.\n"
                         "\n"
                         "  --message TEXT       the new message\n"
                         "  --message-file FILE  the new message from FILE (- for standard input);\n"
                         "                       the file's final line end is not part of it\n"
                         "  --print-message      print the message of INPUT and a line end\n"
                         "  --encoding ENC       utf-8 (the default): text is read and printed as\n"
                         "                       UTF-8. It is stored in Windows-1252 when every\n"
                         "                       character has a Windows-1252 form, as every card\n"
                         "                       stores it, and otherwise as UTF-8 behind the mark\n"
                         "                       EF BB BF, which only a card that lists utf-8 under\n"
                         "                       MessageEncodings in its version resource reads\n"
                         "                       (from version 1.1.0 on); any other card refuses it.\n"
                         "                       cp1252: the message is the bytes to store, as they\n"
                         "                       are (Windows-1252, or the mark and UTF-8), and\n"
                         "                       --print-message prints the stored bytes exactly\n"
                         "  --                   end of options\n"
                         "  -h, --help           this text\n"
                         "  --version            the version\n"
                         "\n"
                         "Line ends (LF, CR LF or CR) are stored as CR LF. A message holds at most\n"
                         "255 UTF-16 units, as the card counts them: a line break counts two, as\n"
                         "does a character beyond U+FFFF.\n"
                         "\n"
                         "Exit status: 0 done, 1 usage error, 2 failure (one line on standard error).\n";

namespace {

// Names are matched exactly and case-sensitively, two spellings each; *encoding is left untouched
// when neither matches.
bool ParseEncoding(const std::string& name, Encoding* encoding) {
    if (name == "utf-8" || name == "utf8") {
        *encoding = Encoding::kUtf8;
        return true;
    }
    if (name == "cp1252" || name == "windows-1252") {
        *encoding = Encoding::kWindows1252;
        return true;
    }
    return false;
}

// "-" names no file here, and a copy can't go to standard output: it is
// written beside OUTPUT and moved there only once checked.
bool CheckPaths(const CommandLine& line, std::string* problem) {
    // The parser never sets output for printing, so in that action only this input check can fail.
    if (line.input == "-") {
        *problem = "INPUT must be a file, not - (standard input)";
        return false;
    }
    if (line.output == "-") {
        *problem = "OUTPUT must be a file, not - (standard output): the copy is written beside it and moved there "
                   "once checked";
        return false;
    }
    return true;
}

}  // namespace

// Options and paths may be mixed in any order: `in.exe --message hi out.exe` gives the paths
// in.exe and out.exe and the message hi.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine* line, std::string* problem) {
    std::vector<std::string> paths;
    bool printMessage = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone - is shorter than two characters, so it is kept as a path and refused later by
        // CheckPaths; everything after -- is a path too, even if it starts with -.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            paths.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Help and version return at once, so a usage error in the remaining arguments is not
        // reported.
        if (argument == "-h" || argument == "--help") {
            line->action = Action::kHelp;
            return true;
        }
        if (argument == "--version") {
            line->action = Action::kVersion;
            return true;
        }
        if (argument == "--print-message") {
            printMessage = true;
            continue;
        }
        // --name=value or --name value
        size_t equals = argument.find('=');
        // Without '=', equals is npos and substr takes the whole argument. --message=a=b splits at
        // the first '=', giving the value a=b.
        std::string name = argument.substr(0, equals);
        if (name != "--message" && name != "--message-file" && name != "--encoding") {
            *problem = "unknown option " + argument;
            return false;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value even when it starts with -, so `--message
            // --help` sets the message to --help.
            value = arguments[++i];
        } else {
            *problem = name + " needs a value";
            return false;
        }
        // --encoding may be repeated; the last one wins.
        if (name == "--encoding") {
            if (!ParseEncoding(value, &line->encoding)) {
                *problem = "unknown encoding " + value + " (utf-8 or cp1252)";
                return false;
            }
            continue;
        }
        // A reference picks which flag and field to fill. A second --message, or a second
        // --message-file, is refused here, while one of each passes and is refused after the loop.
        bool& seen = name == "--message" ? line->haveMessage : line->haveMessageFile;
        if (seen) {
            *problem = name + " is given twice";
            return false;
        }
        seen = true;
        (name == "--message" ? line->message : line->messageFile) = value;
    }

    if (printMessage) {
        // Printing reads one card and writes no copy, so a message option or a second path is an
        // error.
        if (line->haveMessage || line->haveMessageFile || paths.size() != 1) {
            *problem = "--print-message takes one INPUT and nothing else";
            return false;
        }
        line->action = Action::kPrint;
        line->input = paths[0];
        return CheckPaths(*line, problem);
    }
    if (paths.size() != 2) {
        *problem = "INPUT and OUTPUT are needed";
        return false;
    }
    // Equal flags mean that neither option or both were given.
    if (line->haveMessage == line->haveMessageFile) {
        *problem = "give exactly one of --message and --message-file";
        return false;
    }
    line->input = paths[0];
    line->output = paths[1];
    return CheckPaths(*line, problem);
}
