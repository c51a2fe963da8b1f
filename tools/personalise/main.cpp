// cardling-personalise: writes a copy of the card with a new greeting, or
// prints the greeting of a card, without Windows and without the card's UI.
// `cardling-personalise --help` tells how. OUTPUT appears only once the whole
// copy is written and read back; INPUT is never written. Errors: one line on
// stderr, exit code 2 (usage errors: 1).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "card/safe_write.h"
#include "peimage/message_text.h"
#include "tools/personalise/arguments.h"
#include "tools/personalise/command_line.h"
#include "tools/personalise/file_system.h"
#include "tools/personalise/personalise.h"
#include "tools/personalise/utf8_text.h"

namespace {

constexpr int kUsageError = 1;
constexpr int kFailure = 2;

constexpr char kStandardInput[] = "standard input";
constexpr char kStandardOutput[] = "standard output";
// A message holds at most 255 UTF-16 units, 768 bytes of UTF-8 at most;
// anything much longer is a mistake, such as a large file named by accident,
// and is not read to its end.
constexpr size_t kMaxMessageFileBytes = 1 << 16;
// Far above any card: a device or a huge file is refused before it fills
// memory.
constexpr size_t kMaxInputBytes = size_t{32} << 20;

int UsageError(const std::string& problem) {
    WriteText(stderr, "cardling-personalise: " + problem + "; see cardling-personalise --help\n");
    return kUsageError;
}

int Failure(const std::string& path, const std::string& reason) {
    WriteText(stderr, "cardling-personalise: " + path + ": " + reason + "\n");
    return kFailure;
}

// Reads up to `limit` bytes; false, with the system's reason, when reading fails.
bool ReadStream(FILE* file, size_t limit, std::vector<uint8_t>* bytes, std::string* reason) {
    bytes->clear();
    uint8_t block[1 << 16];
    size_t count;
    while (bytes->size() < limit && (count = std::fread(block, 1, sizeof block, file)) > 0)
        bytes->insert(bytes->end(), block, block + count);
    if (!std::ferror(file))
        return true;
    *reason = std::strerror(errno);
    return false;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason, size_t limit = SIZE_MAX) {
    FILE* file = OpenFile(path, "rb");
    if (!file) {
        *reason = std::strerror(errno);
        return false;
    }
    bool read = ReadStream(file, limit, bytes, reason);
    std::fclose(file);
    return read;
}

// Reads an executable, refusing one larger than any card.
bool ReadExecutable(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
    if (!ReadWholeFile(path, bytes, reason, kMaxInputBytes + 1))
        return false;
    if (bytes->size() <= kMaxInputBytes)
        return true;
    *reason = "the file is larger than 32 MB, more than any card";
    return false;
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
        *error = "the copy could not be moved into place: " + LastWriteError();
        return false;
    default:
        *error = "the copy could not be written: " + LastWriteError();
        return false;
    }
}

// `text` is UTF-8 text, or with `bytes` the stored bytes as they are.
bool WriteStandardOutput(const std::string& text, bool bytes = false) {
    if (bytes ? std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0
              : WriteText(stdout, text))
        return true;
    Failure(kStandardOutput, std::strerror(errno));
    return false;
}

// The new greeting, from the argument, a file or standard input. On failure
// `source` names where the text came from.
bool ReadNewMessage(const CommandLine& line, NewMessage* message, std::string* source, std::string* error) {
    *source = "--message";
    std::string text = line.message;
    if (line.haveMessageFile) {
        bool fromInput = line.messageFile == "-";
        *source = fromInput ? kStandardInput : line.messageFile;
        if (fromInput)
            SetBinaryMode(stdin);
        std::vector<uint8_t> bytes;
        bool read = fromInput ? ReadStream(stdin, kMaxMessageFileBytes + 1, &bytes, error)
                              : ReadWholeFile(line.messageFile, &bytes, error, kMaxMessageFileBytes + 1);
        if (!read)
            return false;
        if (bytes.size() > kMaxMessageFileBytes) {
            *error = "over 64 KB, far more than a message stores";
            return false;
        }
        text = WithoutFinalLineEnd(std::string(bytes.begin(), bytes.end()));
        // Editors on Windows begin UTF-8 files with the byte-order mark; it
        // marks the file, not the message. Bytes as they are keep it.
        if (line.encoding == Encoding::kUtf8 &&
            IsUtf8Message(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
            text.erase(0, sizeof kUtf8Mark);
    }
    text = WithLineBreaks(text, "\r\n");
    return line.encoding == Encoding::kUtf8 ? MessageFromUtf8(text, message, error)
                                            : MessageFromStoredBytes(text, message, error);
}

int PrintMessage(const CommandLine& line) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadExecutable(line.input, &bytes, &reason))
        return Failure(line.input, reason);
    std::string message, error;
    if (!ReadMessage({bytes.data(), bytes.size()}, &message, &error))
        return Failure(line.input, error);
    if (line.encoding == Encoding::kWindows1252) {
        SetBinaryMode(stdout);
        return WriteStandardOutput(message, true) ? 0 : kFailure;
    }
    if (!CheckStoredText(message, &error))
        return Failure(line.input, "the greeting at " + error);
    // Lines end as text lines end where this runs: stdout stays in text
    // mode, which on Windows writes each LF as CR LF.
    const uint8_t* stored = reinterpret_cast<const uint8_t*>(message.data());
    std::string text = Utf16ToUtf8(DecodeMessage(stored, message.size()));
    return WriteStandardOutput(WithLineBreaks(text, "\n") + "\n") ? 0 : kFailure;
}

int WriteCopy(const CommandLine& line) {
    NewMessage message;
    std::string source, error;
    if (!ReadNewMessage(line, &message, &source, &error))
        return Failure(source, error);
    std::vector<uint8_t> bytes;
    if (!ReadExecutable(line.input, &bytes, &error))
        return Failure(line.input, error);
    if (IsSameFile(line.input.c_str(), line.output.c_str()))
        return Failure(line.output, "is the input file, which is never overwritten");
    MemorySink copy;
    if (!PersonaliseCopy({bytes.data(), bytes.size()}, message, &copy, &error))
        return Failure(line.input, error);
    if (!StoreCheckedCopy(line.input, line.output, copy.Bytes(), &error))
        return Failure(line.output, error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    std::string problem;
    if (!ParseCommandLine(Utf8Arguments(argc, argv), &line, &problem))
        return UsageError(problem);
    switch (line.action) {
    case Action::kHelp:
        return WriteStandardOutput(kHelpText) ? 0 : kFailure;
    case Action::kVersion:
        return WriteStandardOutput("cardling-personalise " CARDLING_VERSION "\n") ? 0 : kFailure;
    case Action::kPrint:
        return PrintMessage(line);
    case Action::kWrite:
        return WriteCopy(line);
    }
    return kFailure;
}
