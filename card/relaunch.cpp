#include "card/relaunch.h"

#include <windows.h>
#include <strsafe.h>

#include "card/utf8_paths.h"

bool FormatRelaunchCommand(wchar_t* command, size_t size, const char* program, char mode, const char* operand) {
    wchar_t wideProgram[kRelaunchCommandSize];
    wchar_t wideOperand[kRelaunchCommandSize];
    return WideFromUtf8(program, wideProgram, kRelaunchCommandSize) &&
           WideFromUtf8(operand, wideOperand, kRelaunchCommandSize) &&
           SUCCEEDED(
               StringCchPrintfW(command, size, L"\"%s\" -%c %s", wideProgram, static_cast<wchar_t>(mode), wideOperand));
}

bool StartHidden(const char* program, char mode, const char* operand) {
    // CreateProcessW may write into the command it is given.
    wchar_t command[kRelaunchCommandSize];
    if (!FormatRelaunchCommand(command, kRelaunchCommandSize, program, mode, operand))
        return false;
    // Not WinExec: it waits for the new process to go idle, and a process in
    // a copy mode never does while it waits for this one to end.
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
