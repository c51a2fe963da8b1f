// What the command-line personaliser does to bytes: reads a card's greeting
// and writes a copy with a new one. The file handling lives in main.cpp.
#pragma once

#include <string>

#include "peimage/byte_sink.h"
#include "peimage/message_resource.h"

// The text with every line end (LF, CR LF or a lone CR) written as
// `lineBreak`: "\r\n" is how the card stores lines.
std::string WithLineBreaks(const std::string& text, const char* lineBreak);

// The text without its one final line end, if it has one: a file's last line
// ends with one, but the greeting ends with its last character.
std::string WithoutFinalLineEnd(const std::string& text);

// False, with the reason in `error`, for a message the card can't hold as
// stored: empty, with a NUL, or over kMaxMessageBytes.
bool CheckMessage(const std::string& message, std::string* error);

// The stored greeting of the executable `file`, up to its first NUL. Any
// PE32 file with the greeting will do, also one that can't be rewritten.
bool ReadMessage(ByteView file, std::string* message, std::string* error);

// Writes into `copy` the executable `file` with `message` as its greeting,
// and checks that the copy reads back with exactly that greeting.
bool PersonaliseCopy(ByteView file, const std::string& message, MemorySink* copy, std::string* error);
