#include "card/relaunch.h"

#include <windows.h>

#include "card/utf8_paths.h"

std::wstring RelaunchCommand(const char* program, char mode, const char* operand) {
    std::wstring wideProgram = WideFromUtf8(program);
    std::wstring wideOperand = WideFromUtf8(operand);
    if (wideProgram.empty() || wideOperand.empty())
        return {};
    std::wstring command = L"\"" + wideProgram + L"\" -" + static_cast<wchar_t>(mode) + L" " + wideOperand;
    if (command.size() >= kRelaunchCommandSize)
        return {};
    return command;
}

bool StartHidden(const char* program, char mode, const char* operand) {
    std::wstring command = RelaunchCommand(program, mode, operand);
    if (command.empty())
        return false;
    // Not WinExec: it waits for the new process to go idle, and a process in
    // a copy mode never does while it waits for this one to end.
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command it is given.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
