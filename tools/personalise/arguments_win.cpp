/*
 * Rebuilds the arguments from the UTF-16 command line, ignoring argc and argv, and converts each
 * one after the program name to UTF-8.
 */
#include <windows.h>
#include <shellapi.h>

#include "tools/personalise/arguments.h"

namespace {

std::string Utf8(const wchar_t* text) {
    // With length -1 the size counts the terminating NUL, so 1 means an empty string; the NUL is
    // trimmed after conversion.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string result(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], size, nullptr, nullptr);
    result.resize(size - 1);
    return result;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf8(wide[i]));
    // The array from CommandLineToArgvW is freed with LocalFree.
    LocalFree(wide);
    return arguments;
}
