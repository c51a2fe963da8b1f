#include "app/command_line.h"

namespace {

// The character after the one at `text`, which in UTF-8 may take several
// bytes.
const char* NextCharacter(const char* text) {
    ++text;
    while ((*text & 0xC0) == 0x80)
        ++text;
    return text;
}

}  // namespace

CopyModeRequest ScanCommandLine(const char* commandLine) {
    CopyModeRequest request;
    const char* cursor = commandLine ? commandLine : "";
    while (*cursor) {
        if (*cursor == '-') {
            cursor++;
            continue;
        }
        if (*cursor == '1' || *cursor == '2') {
            request.mode = *cursor == '1' ? CopyMode::Copy : CopyMode::Delete;
            // The path starts after the digit and one separator; never step
            // past the terminator when the line ends at either.
            if (cursor[1] && *NextCharacter(cursor + 1))
                request.path = NextCharacter(cursor + 1);
            return request;
        }
        while (*cursor && *cursor != ' ')
            cursor++;
        if (*cursor == ' ')
            cursor++;
    }
    return request;
}

const wchar_t* SkipProgramName(const wchar_t* commandLine) {
    const wchar_t* cursor = commandLine ? commandLine : L"";
    if (*cursor == L'"') {
        ++cursor;
        while (*cursor && *cursor != L'"')
            ++cursor;
        if (*cursor == L'"')
            ++cursor;
    } else {
        while (*cursor > L' ')
            ++cursor;
    }
    while (*cursor && *cursor <= L' ')
        ++cursor;
    return cursor;
}
