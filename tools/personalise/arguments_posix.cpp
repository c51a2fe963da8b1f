/*
 * Copies every argument after argv[0], as the bytes the platform gave.
 */
#include "tools/personalise/arguments.h"

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}
