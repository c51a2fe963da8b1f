// type_text FILE: types the UTF-8 text of FILE into whatever window has the
// keyboard, as an input method delivers it (one UTF-16 unit at a time, a line
// end as the Enter key), so that a script drives the card's own dialogs with
// text the X keyboard can't type.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/card/save_flow_driver.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: type_text FILE\n");
        return 2;
    }
    FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "type_text: can't read %s\n", argv[1]);
        return 2;
    }
    std::string utf8;
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof(block), file)) > 0;)
        utf8.append(block, got);
    std::fclose(file);
    int units =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (units <= 0 && !utf8.empty()) {
        std::fprintf(stderr, "type_text: %s is not UTF-8\n", argv[1]);
        return 2;
    }
    std::u16string text(static_cast<size_t>(units), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), reinterpret_cast<wchar_t*>(&text[0]),
                        units);
    TypeText(text);
    return 0;
}
