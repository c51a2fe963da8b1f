#include "card/relaunch.h"

#include <strsafe.h>

namespace {

// The longest command a copy mode is started with.
constexpr size_t kCommandSize = 512;

}  // namespace

BOOL FormatRelaunchCommand(char* buffer, size_t size, const char* program, char mode, const char* operand) {
    return SUCCEEDED(StringCchPrintfA(buffer, size, "\"%s\" -%c %s", program, mode, operand));
}

BOOL StartHidden(const char* program, char mode, const char* operand) {
    char command[kCommandSize];
    if (!FormatRelaunchCommand(command, sizeof(command), program, mode, operand))
        return FALSE;
    // Not WinExec: it waits for the new process to go idle, and a process in
    // a copy mode never does while it waits for this one to end.
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return FALSE;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return TRUE;
}
