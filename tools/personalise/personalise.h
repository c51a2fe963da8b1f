// What the command-line personaliser does to bytes: reads a card's greeting
// and writes a copy with a new one. The file handling lives in main.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peimage/byte_sink.h"

// The text with every line end (LF, CR LF or a lone CR) written as
// `lineBreak`: "\r\n" is how the card stores lines.
std::string WithLineBreaks(const std::string& text, const char* lineBreak);

// The text without its one final line end, if it has one: a file's last line
// ends with one, but the greeting ends with its last character.
std::string WithoutFinalLineEnd(const std::string& text);

// A new greeting: the text the card will show and the bytes it is stored as.
struct NewMessage {
    std::u16string text;
    std::vector<uint8_t> stored;
};

// The greeting from UTF-8 text with CR LF line breaks, stored by the card's
// rule (Windows-1252 when it fits, else UTF-8 behind the mark). False, with
// the reason in `error`, for text that is not UTF-8 or that the card can't
// hold: empty, with a NUL, or over kMaxMessageUnits.
bool MessageFromUtf8(const std::string& text, NewMessage* message, std::string* error);

// The greeting from the bytes to store, exactly as given: Windows-1252, or
// the UTF-8 mark followed by UTF-8. False, with the reason, as above.
bool MessageFromStoredBytes(const std::string& bytes, NewMessage* message, std::string* error);

// The stored greeting of the executable `file`, up to its first NUL. Any
// PE32 file with the greeting will do, also one that can't be rewritten.
bool ReadMessage(ByteView file, std::string* message, std::string* error);

// Writes into `copy` the executable `file` with `message` as its greeting,
// and checks that the copy reads back with exactly that greeting. A greeting
// stored as UTF-8 is refused for a card whose version resource does not
// promise to read it.
bool PersonaliseCopy(ByteView file, const NewMessage& message, MemorySink* copy, std::string* error);
