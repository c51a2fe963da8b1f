// cardling-personalise: writes a copy of the card with a new greeting, or
// prints the greeting of a card, without Windows and without the card's UI.
//   cardling-personalise INPUT OUTPUT --message TEXT
//   cardling-personalise INPUT OUTPUT --message-file FILE
//   cardling-personalise --print-message INPUT
// OUTPUT appears only once the whole copy is written and read back; INPUT is
// never written. Errors: one line on stderr, exit code 2 (usage errors: 1).

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "card/safe_write.h"
#include "tools/personalise/file_system.h"
#include "tools/personalise/personalise.h"

namespace {

constexpr int kUsageError = 1;
constexpr int kFailure = 2;

constexpr char kUsage[] = "usage: cardling-personalise INPUT OUTPUT (--message TEXT | --message-file FILE)"
                          " | --print-message INPUT";

int UsageError(const char* problem) {
    std::fprintf(stderr, "cardling-personalise: %s; %s\n", problem, kUsage);
    return kUsageError;
}

int Failure(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "cardling-personalise: %s: %s\n", path.c_str(), reason.c_str());
    return kFailure;
}

// Far above any card: a device or a huge file is refused before it fills
// memory.
constexpr size_t kMaxInputBytes = size_t{32} << 20;

// Reads the whole file; false, with the reason in `problem`, when it can't be
// read or is over the limit.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* problem) {
    *problem = "can't read the file";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes->clear();
    uint8_t block[1 << 16];
    size_t count;
    while (bytes->size() <= kMaxInputBytes && (count = std::fread(block, 1, sizeof block, file)) > 0)
        bytes->insert(bytes->end(), block, block + count);
    bool read = !std::ferror(file);
    std::fclose(file);
    if (read && bytes->size() > kMaxInputBytes) {
        *problem = "the file is larger than 32 MB, more than any card";
        return false;
    }
    return read;
}

// Gives the checked copy INPUT's access mode before it replaces OUTPUT.
bool TakeInputMode(const char* staging, void* input) {
    CopyFileMode(static_cast<const std::string*>(input)->c_str(), staging);
    return true;
}

// OUTPUT becomes the copy, written and read back beside it first, or is left
// as it was.
bool StoreCheckedCopy(const std::string& input, const std::string& output, const std::vector<uint8_t>& copy,
                      std::string* error) {
    std::string source = input;
    switch (WriteFileSafely(output.c_str(), copy.data(), copy.size(), TakeInputMode, &source)) {
    case SafeWriteResult::Replaced:
        return true;
    case SafeWriteResult::CantReplace:
        *error = "the copy could not be moved into place";
        return false;
    default:
        *error = "the copy could not be written";
        return false;
    }
}

int PrintMessage(const std::string& input) {
    std::vector<uint8_t> bytes;
    std::string problem;
    if (!ReadWholeFile(input, &bytes, &problem))
        return Failure(input, problem);
    std::string message, error;
    if (!ReadMessage({bytes.data(), bytes.size()}, &message, &error))
        return Failure(input, error);
    SetBinaryStandardOutput();
    if (std::fwrite(message.data(), 1, message.size(), stdout) != message.size() || std::fflush(stdout) != 0)
        return Failure("standard output", "write failed");
    return 0;
}

int WriteCopy(const std::string& input, const std::string& output, std::string message) {
    std::vector<uint8_t> bytes;
    std::string problem;
    if (!ReadWholeFile(input, &bytes, &problem))
        return Failure(input, problem);
    if (IsSameFile(input.c_str(), output.c_str()))
        return Failure(output, "is the input file, which is never overwritten");
    message = WithCrLf(message);
    MemorySink copy;
    std::string error;
    if (!PersonaliseCopy({bytes.data(), bytes.size()}, message, &copy, &error))
        return Failure(input, error);
    if (!StoreCheckedCopy(input, output, copy.Bytes(), &error))
        return Failure(output, error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> paths;
    std::string message, messageFile;
    bool haveMessage = false, haveMessageFile = false, printMessage = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--message" || argument == "--message-file") {
            if (i + 1 >= argc)
                return UsageError((argument + " needs a value").c_str());
            bool& seen = argument == "--message" ? haveMessage : haveMessageFile;
            if (seen)
                return UsageError((argument + " is given twice").c_str());
            seen = true;
            (argument == "--message" ? message : messageFile) = argv[++i];
        } else if (argument == "--print-message") {
            printMessage = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return UsageError(("unknown option " + argument).c_str());
        } else {
            paths.push_back(argument);
        }
    }

    if (printMessage) {
        if (haveMessage || haveMessageFile || paths.size() != 1)
            return UsageError("--print-message takes one INPUT and nothing else");
        return PrintMessage(paths[0]);
    }
    if (paths.size() != 2)
        return UsageError("INPUT and OUTPUT are needed");
    if (haveMessage == haveMessageFile)
        return UsageError("give exactly one of --message and --message-file");
    if (haveMessageFile) {
        std::vector<uint8_t> text;
        std::string problem;
        if (!ReadWholeFile(messageFile, &text, &problem))
            return Failure(messageFile, problem);
        message.assign(text.begin(), text.end());
    }
    return WriteCopy(paths[0], paths[1], message);
}
