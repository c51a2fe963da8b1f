// The program's arguments as UTF-8 text, whatever the platform hands over.
#pragma once

#include <string>
#include <vector>

// The arguments after the program name. On Windows they are read again as
// UTF-16 from the command line, so that no character is lost to the ANSI
// code page on the way.
std::vector<std::string> Utf8Arguments(int argc, char** argv);
